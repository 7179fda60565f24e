#pragma once

#include "app_config.h"
#include "classic_table_status.h"
#include "global_data.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The state of the table selector of the table terminals: the number typed on the keypad, the company's tables
// with their open tickets, and the message of a refused choice. The page draws it and forwards every key and tap;
// tests drive it alone. A load that answers after dispose() changes nothing.
class ClassicTerminalSelectorState : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxNumberLength = 10;
    static constexpr int maxFallbackTables = 999;
    static inline const QString clearKey = QStringLiteral("C");
    static inline const QString eraseKey = QStringLiteral("\u232B");
    static inline const QStringList keys{
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
        QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), clearKey,
        QStringLiteral("0"), eraseKey};
    static inline const QString unlistedTable = QStringLiteral("Selecione uma mesa cadastrada.");

    ClassicTerminalSelectorState(GlobalData data, PosTerminal terminal, QString initialNumber, QString documentType,
                                 int tableCount, PosText text, QObject *parent = nullptr);

    // Gets the chosen table number.
    std::function<void(const QString &)> onSelected;

    QString number;
    QStringList tables;
    QHash<QString, ClassicTableStatus> openTables;
    bool loading = false;
    // The last load could not read the open tickets: the page says so and offers to read again instead of
    // drawing tables whose state it does not know. A number typed on the keypad can still be opened.
    bool readFailed = false;
    std::optional<QString> message;

    const PosText &text() const { return _text; }
    void setText(PosText text) { _text = std::move(text); }

    // "POS 1 · Mesa" on the first table terminal, "POS 2 · Mesa" on the second.
    QString title() const;
    // The table number of a button, padded to two digits.
    static QString padded(const QString &table);
    // A table button's second line: the open ticket's total above zero ("12,50 €"), else "free".
    QString tableCaption(const QString &table) const;
    bool isOpen(const QString &table) const { return openTables.contains(table); }
    // "Mesa 07, 12,50 €".
    QString tableAccessibleLabel(const QString &table) const;

    // Starts the first load.
    void start();
    // Reads the tables and their open tickets. Without the company's tables, the tables 0 to the configured count;
    // when a read fails, `readFailed` with the company's tables when they were read, else those tables.
    QCoro::Task<void> load();
    // A keypad key: a digit, "C" or "⌫". Ignored while loading.
    void press(const QString &key);
    // Any change of the number removes the message.
    void setNumber(const QString &value);
    // Chooses a table by its number text (the open key gives the number field's text).
    void select(const QString &value);
    void selectTyped() { select(number); }
    // The tables "0" to the configured count clamped to 1..999.
    QStringList fallbackTables() const;
    void dispose();

signals:
    void changed();

private:
    GlobalData _data;
    PosTerminal _terminal;
    QString _documentType;
    int _tableCount;
    PosText _text;
    bool _disposed = false;
};
