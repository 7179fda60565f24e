#pragma once

#include "classic_keypad.h"
#include "classic_pagination.h"
#include "classic_pos_inputs.h"
#include "pos_money.h"
#include "pos_text.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <optional>

// The presentation state of the classic sale screen and what each of its controls does. It holds the keypad
// model, the page of each grid, the highlighted category and ticket line, the position being typed, the clock and
// the field hint; everything else comes with the inputs, and every business action goes out through their
// callbacks. Tests drive it without the widget.
class ClassicPosScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr int clockMilliseconds = 1000;
    static constexpr int hintMilliseconds = 1400;
    static constexpr int maxPositionDigits = 6;
    static constexpr int keyCount = 15;

    struct Key
    {
        QString command;
        QString captionKey; // "" for keys whose caption is their command word
    };
    static const QList<Key> &keys();

    struct Command
    {
        QString command;
        QString captionKey;
        bool hiddenWhenEntryOnly;
    };
    // Two rows of five, row by row.
    static const QList<Command> &commands();

    explicit ClassicPosScreenState(ClassicPosInputs inputs, QObject *parent = nullptr);

    const ClassicPosInputs &inputs() const { return _inputs; }
    // New inputs from the workspace: a different position text clears the entry fields and the line highlight.
    void setInputs(ClassicPosInputs inputs);
    void setText(const PosText &text) { _text = text; }
    const PosText &text() const { return _text; }

    ClassicKeypad &keypad() { return _keypad; }
    const QString &position() const { return _position; }
    const QString &selectedCategory() const { return _selectedCategory; }
    int categoryPage() const { return _categoryPage; }
    int articlePage() const { return _articlePage; }
    const std::optional<QString> &selectedLine() const { return _selectedLine; }
    const std::optional<QString> &fieldHint() const { return _fieldHint; }
    const QDateTime &now() const { return _now; }

    ClassicPagination categoryPaging() const;
    ClassicPagination articlePaging() const;
    // A command number is being typed: a command-card terminal with no active position.
    bool typingCommand() const;
    // A table terminal: the position control opens the table chooser.
    bool choosesPosition() const { return bool(_inputs.onChoosePosition); }
    bool cardPositionField() const;

    // The single entry of commands: nothing while busy.
    void action(const QString &command);
    void tapKey(int index);
    void tapCategoryCell(int cell);
    void tapArticleCell(int cell);
    void selectField(ClassicField field);
    void tapReferenceLabel() { action(QStringLiteral("Ler código de barras")); }
    void submitReference() { action(QStringLiteral("Inserir referência")); }
    void tapTicketLine(const QString &reference);
    void tapCustomer();
    void tapPosition();
    void setPositionText(const QString &text, bool notify = false);
    // Advances the clock to the current local time.
    void tick();

    // A name the grids can show ("", "?" and "N/a" count as missing), and an article a tile can sell.
    static bool usableName(const QString &name);
    static bool usableArticle(const ClassicArticle &article);

    // Texts of the regions.
    QString hintText(ClassicField field) const;
    QString waitingText() const;
    static QString elapsedText(qint64 seconds);
    static QString clockText(const QDateTime &time);
    static QString accessText(const std::optional<QDateTime> &time);
    static QString money(std::optional<Money> amount);

signals:
    void changed();
    void clockChanged();

private:
    void _showHint(ClassicField field);
    static QDateTime _localNow();

    ClassicPosInputs _inputs;
    PosText _text;
    ClassicKeypad _keypad;
    QString _position;
    QString _selectedCategory;
    int _categoryPage = 0;
    int _articlePage = 0;
    std::optional<QString> _selectedLine;
    std::optional<QString> _fieldHint;
    QDateTime _now;
    QTimer _clockTimer;
    QTimer _hintTimer;
};
