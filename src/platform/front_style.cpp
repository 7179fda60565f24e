/*
 * Builds a front's look from two resources: a JSON palette of named colours and a style sheet that
 * refers to them as "@role". The first call of of() for a front reads both, fromText substitutes
 * the colours, and the result is kept for later calls. Problems in either resource are logged and
 * not thrown, so a damaged look still yields a usable object with whatever could be resolved.
 */
#include "front_style.h"

#include "platform_logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <map>

namespace {

QByteArray readResource(const QString &path)
{
    // A missing resource gives empty bytes, which fromText then takes as an unreadable palette or
    // an empty sheet.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform) << "front look not found:" << path;
        return {};
    }
    return file.readAll();
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isLetter(c) || isDigit(c) || c == u'-'; }

} // namespace

QString FrontStyle::sheetText(const QColor &colour)
{
    // "#80ff0000" has alpha 128 and gives "rgba(255, 0, 0, 128)"; an opaque "#ffff0000" gives
    // "#ff0000".
    if (colour.alpha() == 255)
        return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

FrontStyle FrontStyle::fromText(const QString &front, const QByteArray &palette, const QString &sheet)
{
    FrontStyle style;
    style._front = front;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(palette, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qCWarning(lcPlatform) << "palette of" << front << "unreadable:" << error.errorString();
    // Empty when the palette was unreadable, so every role in the sheet then counts as unknown.
    const QJsonObject roles = document.object();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        const QString written = it.value().toString().trimmed();
        const QColor colour = QColor::fromString(written);
        if (!colour.isValid()) {
            qCWarning(lcPlatform) << "palette of" << front << "has no colour for" << it.key();
            continue;
        }
        style._colours.insert(it.key(), colour);
        // The sheet gets the colour as the palette writes it, except "#aarrggbb", which sheets do not read.
        style._sheetTexts.insert(it.key(), written.startsWith(u'#') && written.size() == 9 ? sheetText(colour) : written);
    }

    // Every "@role" (a letter, then letters, digits and dashes) takes the role's colour; the longest name counts.
    QString text;
    text.reserve(sheet.size());
    // Start of the text not yet copied; everything before it is already in the result.
    qsizetype from = 0;
    for (qsizetype at = sheet.indexOf(u'@'); at >= 0; at = sheet.indexOf(u'@', at + 1)) {
        if (at + 1 >= sheet.size() || !isLetter(sheet.at(at + 1)))
            continue;
        // In "color: @text-dim;" the "@" is at 7 and end stops at 16, giving the role "text-dim".
        // If the palette has only "text", the role is unknown; the shorter name is not tried.
        qsizetype end = at + 2;
        while (end < sheet.size() && isNameChar(sheet.at(end)))
            ++end;
        text += QStringView(sheet).mid(from, at - from);
        const QString role = sheet.mid(at + 1, end - at - 1);
        const auto colour = style._sheetTexts.constFind(role);
        if (colour == style._sheetTexts.cend()) {
            if (!style._unknownRoles.contains(role))
                style._unknownRoles << role;
            // An unknown role stays in the sheet as written and is listed once, however often it
            // occurs.
            text += QStringView(sheet).mid(at, end - at);
        } else {
            text += *colour;
        }
        from = end;
        // The loop searches from at + 1, which is end, so a role directly after this one is still
        // found.
        at = end - 1;
    }
    text += QStringView(sheet).mid(from);
    style._sheet = text;
    if (!style._unknownRoles.isEmpty())
        qCWarning(lcPlatform) << "style sheet of" << front << "names roles its palette lacks:" << style._unknownRoles;
    return style;
}

const FrontStyle &FrontStyle::of(const QString &front)
{
    // Kept for the program's life; a std::map keeps each look where it was put while others are added.
    static std::map<QString, FrontStyle> kept;
    const auto found = kept.find(front);
    if (found != kept.end())
        return found->second;
    const QString base = QStringLiteral(":/assets/styles/") + front;
    const QByteArray palette = readResource(base + QStringLiteral(".json"));
    const QString sheet = QString::fromUtf8(readResource(base + QStringLiteral(".qss")));
    // A look that failed to load is kept as well, so its resources are not read again.
    return kept.emplace(front, fromText(front, palette, sheet)).first->second;
}

QColor FrontStyle::colour(const QString &role) const
{
    const auto found = _colours.constFind(role);
    if (found != _colours.cend())
        return *found;
    qCWarning(lcPlatform) << "palette of" << _front << "has no role" << role;
    // An invalid QColor, which the caller can detect with isValid.
    return {};
}

void FrontStyle::applyTo(QWidget *root) const
{
    root->setStyleSheet(_sheet);
}
