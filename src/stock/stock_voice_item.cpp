/*
 * Reads stock lines out of free text and brings typed quantities into one form.
 * readStockVoiceItems() cuts the text into pieces, matches each against the line pattern and
 * passes its number through stockQuantityText(). Camera scans use the stricter
 * stockScanQuantity(), which also refuses zero and negative numbers.
 */
#include "stock_voice_item.h"

#include <QRegularExpression>

#include <cmath>

QString _StockVoiceItem::label() const
{
    return rest.trimmed().isEmpty() ? reference : reference + QStringLiteral(" · ") + rest;
}

QString stockQuantityText(const QString &text, const QString &fallback)
{
    const QString normalized = text.trimmed().replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    return ok && std::isfinite(value) ? normalized : fallback;
}

QString stockScanQuantity(const QString &text)
{
    const QString normalized = text.trimmed().replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return QStringLiteral("1");
    // Below 1e15 a double holds whole numbers exactly and the cast to qint64 fits. Larger ones
    // keep their typed digits.
    if (value == std::floor(value) && value < 1e15)
        return QString::number(qint64(value));
    return normalized;
}

QList<_StockVoiceItem> readStockVoiceItems(const QString &text, std::chrono::microseconds now)
{
    // Line feeds become ";" first, so one split serves both separators. "45 do L50 azul" then
    // gives quantity "45", reference "L50" and rest "azul".
    static const QRegularExpression separators(QStringLiteral("\\s*[;\\n]\\s*"));
    static const QRegularExpression line(QStringLiteral("^([0-9]+(?:[.,][0-9]+)?)\\s+(?:do|da|de|dos|das|d)\\s+(.+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));

    QList<_StockVoiceItem> items;
    const QString joined = QString(text).replace(separators, QStringLiteral(";")).trimmed();
    if (joined.isEmpty())
        return items;
    for (const QString &rawPiece : joined.split(u';')) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty())
            continue;
        const auto match = line.match(piece);
        if (!match.hasMatch())
            continue;
        const QStringList words = match.captured(2).trimmed().split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        _StockVoiceItem item;
        // The position counts accepted items, so skipped pieces leave no gap in the ids.
        item.id = QStringLiteral("%1-%2").arg(now.count()).arg(items.size());
        item.quantity = stockQuantityText(match.captured(1), QStringLiteral("1"));
        item.reference = words.first();
        item.rest = words.mid(1).join(u' ');
        items.append(item);
    }
    return items;
}
