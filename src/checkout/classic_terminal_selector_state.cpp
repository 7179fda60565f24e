/*
 * Holds the typed number and loads the tables in two reads, first the table list and then the open
 * tickets, publishing both results together in one step at the end. While a load runs, press and
 * select do nothing, whereas setNumber still takes effect. A choice is checked against the loaded
 * list before it goes to onSelected, so select refuses every number until a load has filled that
 * list. After each read the load checks that the object still exists and is not disposed before it
 * touches a member again.
 */
#include "classic_terminal_selector_state.h"

#include "checkout_logging.h"
#include "classic_pos_repository.h"
#include "pos_service.h"

#include <QPointer>

#include <algorithm>

ClassicTerminalSelectorState::ClassicTerminalSelectorState(GlobalData data, PosTerminal terminal, QString initialNumber,
                                                           QString documentType, int tableCount, PosText text,
                                                           QObject *parent)
    : QObject(parent), number(std::move(initialNumber)), _data(std::move(data)), _terminal(terminal),
      _documentType(std::move(documentType)), _tableCount(tableCount), _text(std::move(text))
{
}

QString ClassicTerminalSelectorState::title() const
{
    const QString terminal = _terminal == PosTerminal::restaurante2 ? QStringLiteral("POS 2") : QStringLiteral("POS 1");
    return terminal + QStringLiteral(" · ") + _text.ui(QStringLiteral("table"));
}

QString ClassicTerminalSelectorState::padded(const QString &table)
{
    return table.rightJustified(2, u'0');
}

QString ClassicTerminalSelectorState::tableCaption(const QString &table) const
{
    const auto open = openTables.constFind(table);
    // A ticket whose total is zero still makes isOpen true, yet its caption reads as free because
    // only a positive total is shown.
    if (open != openTables.constEnd() && open->total.isPositive())
        return open->total.text() + QStringLiteral(" €");
    return _text.ui(QStringLiteral("free"));
}

QString ClassicTerminalSelectorState::tableAccessibleLabel(const QString &table) const
{
    return _text.ui(QStringLiteral("table")) + u' ' + padded(table) + QStringLiteral(", ") + tableCaption(table);
}

void ClassicTerminalSelectorState::start()
{
    load();
}

QStringList ClassicTerminalSelectorState::fallbackTables() const
{
    // A count of 0 or less gives tables 0 and 1, a count of 12 gives the 13 entries 0 to 12, and
    // 5000 stops at 999.
    const int last = std::clamp(_tableCount, 1, maxFallbackTables);
    QStringList out;
    out.reserve(last + 1);
    for (int table = 0; table <= last; ++table)
        out << QString::number(table);
    return out;
}

QCoro::Task<void> ClassicTerminalSelectorState::load()
{
    // start() does not keep the task, so the object may be deleted while a read is pending. The
    // checks test this pointer first because _disposed can only be read while the object exists.
    QPointer<ClassicTerminalSelectorState> alive(this);
    loading = true;
    readFailed = false;
    message.reset();
    emit changed();

    const GlobalData data = _data;
    const QString documentType = _documentType;
    QStringList found;
    QHash<QString, ClassicTableStatus> open;
    bool failed = false;
    try {
        const std::optional<QString> tablesReply = co_await PosService::getPosTables(data);
        if (!alive || _disposed)
            co_return;
        // An absent or blank reply does not count as a failure: the fallback list is used and the
        // open tickets are still read. An exception also leads to the fallback list, but skips
        // that second read.
        if (tablesReply && !tablesReply->trimmed().isEmpty())
            found = classicTableNumbers(*tablesReply);
    } catch (const std::exception &error) {
        // A session that ended is the transport's to handle; this page only says the tables were not read.
        qCDebug(lcCheckout) << "table list unavailable:" << error.what();
        found.clear();
        failed = true;
    }
    if (!alive || _disposed)
        co_return;
    if (found.isEmpty())
        found = fallbackTables();
    if (!failed) {
        // The company's tables stand whatever becomes of the open tickets, so that a typed number is still checked
        // against them; without the open tickets no table can be shown free or taken: the page says the read
        // failed.
        try {
            const std::optional<QString> openReply = co_await PosService::getMesasAbertas(data);
            if (!alive || _disposed)
                co_return;
            ClassicPosRepository::requireNoFault(openReply);
            open = classicOpenTableStatuses(*openReply, documentType);
        } catch (const std::exception &error) {
            qCDebug(lcCheckout) << "open tables unavailable:" << error.what();
            open.clear();
            failed = true;
        }
    }
    if (!alive || _disposed)
        co_return;
    if (!found.contains(QStringLiteral("0")))
        found.prepend(QStringLiteral("0"));
    // Until this point the previous tables and tickets stay in place, so a load that is abandoned
    // midway leaves them as they were.
    tables = std::move(found);
    openTables = std::move(open);
    readFailed = failed;
    loading = false;
    emit changed();
}

void ClassicTerminalSelectorState::press(const QString &key)
{
    if (loading)
        return;
    QString next = number;
    if (key == clearKey)
        next.clear();
    else if (key == eraseKey)
        next.chop(1);
    else if (key.size() == 1 && key.at(0) >= u'0' && key.at(0) <= u'9' && next.size() < maxNumberLength)
        next += key;
    number = next;
    message.reset();
    emit changed();
}

void ClassicTerminalSelectorState::setNumber(const QString &value)
{
    // Stops the round trip when a listener of changed writes the same number back.
    if (value == number)
        return;
    number = value;
    message.reset();
    emit changed();
}

void ClassicTerminalSelectorState::select(const QString &value)
{
    if (loading)
        return;
    bool ok = false;
    const qlonglong chosen = value.trimmed().toLongLong(&ok);
    // Going through a number drops blanks and leading zeros, so "07" is looked up as "7". Failed
    // conversions yield 0, and "0" is in every loaded list, so without the test of ok an empty
    // field would choose table 0.
    const QString table = QString::number(chosen);
    if (!ok || !tables.contains(table)) {
        message = _text.literal(unlistedTable);
        emit changed();
        return;
    }
    if (onSelected)
        onSelected(table);
}

void ClassicTerminalSelectorState::dispose()
{
    _disposed = true;
    onSelected = {};
}
