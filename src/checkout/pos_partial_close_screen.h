#pragma once

#include "linha_pos.h"
#include "page_answer.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class Navigator;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The chosen quantities of the partial-close picker: which lines of the ticket, and how much of each, go into a
// document of their own while the rest stays open. Drawn by PosPartialCloseScreen; tests drive it alone.
class _PosPartialCloseScreenState : public QObject
{
    Q_OBJECT
public:
    // How near a chosen quantity may come to nothing or to everything and still count as that.
    static constexpr Quantity tolerance = Quantity::fromMillionths(1);

    explicit _PosPartialCloseScreenState(QList<LinhaPos> lines, QObject *parent = nullptr);

    // Line key to the chosen quantity; a line without an entry has nothing chosen.
    QHash<QString, Quantity> selectedQuantities;

    // The lines that may go into a partial close, in the ticket's order.
    const QList<LinhaPos> &eligibleLines() const { return _eligible; }
    Quantity chosenQuantity(const LinhaPos &line) const { return selectedQuantities.value(_key(line)); }
    // A line the partial close can carry (the server's line numbers and a readable quantity); the others are
    // listed, and stay open, but cannot be chosen.
    static bool canChoose(const LinhaPos &line);
    // One step (+1 or -1) within 0 .. the line's quantity; nothing for a line that cannot be chosen.
    void _change(const LinhaPos &line, int delta);

    Quantity totalQuantity() const;
    Quantity chosenQuantity() const;
    Money selectedAmount() const;
    Money openAmount() const;
    int lineCount() const;
    // Something is chosen, and not everything (a close of the whole ticket is no partial close).
    bool canContinue() const;

    // The result: one partial line per line with something chosen, in the ticket's order.
    QList<PosPartialCloseLine> _selectedLines() const;
    static Money _lineSelectedTotal(const PosPartialCloseLine &line);
    static QString _key(const LinhaPos &line);

signals:
    void changed();

private:
    QList<LinhaPos> _eligible;
};

// The partial-close line picker page: the summary of what is chosen, a card per line with its minus and plus keys,
// and the continue key. It pops the chosen lines, or nothing when the operator goes back.
class PosPartialCloseScreen : public QWidget
{
    Q_OBJECT
public:
    PosPartialCloseScreen(QString reference, QList<LinhaPos> lines, QWidget *parent = nullptr);

    _PosPartialCloseScreenState &state() { return *_state; }

    // Pushes the page on `navigator` and ends when it is gone, with the lines it popped (none: gone back).
    static QCoro::Task<std::optional<QList<PosPartialCloseLine>>> open(Navigator *navigator, QString reference,
                                                                       QList<LinhaPos> lines);
    void pop(std::optional<QList<PosPartialCloseLine>> result);

private:
    void _build();
    void _redraw();

    QString _reference;
    PosText _text;
    _PosPartialCloseScreenState *_state;
    std::shared_ptr<PageAnswer<QList<PosPartialCloseLine>>> _answer = PageAnswer<QList<PosPartialCloseLine>>::make();
    bool _popped = false;
    QLabel *_selected = nullptr;
    QLabel *_open = nullptr;
    QLabel *_lineCount = nullptr;
    QList<QWidget *> _cards;
    QList<QLabel *> _quantities;
    QPushButton *_continue = nullptr;
};
