/*
 * Lets the user pick part of a ticket, line by line in whole-unit steps, and hands back the chosen
 * lines. The state filters the lines once at construction and stores the choices by line key; sums
 * and the right to continue are worked out from them on demand. A tap on plus or minus goes
 * through _change, whose signal makes _redraw refresh the figures, the cards and the continue key.
 * Cards are built once in the order of the eligible lines, and _redraw finds them by the same
 * index. open waits for the page's answer, which pop gives for the continue key and leaves out for
 * the back key.
 */
#include "pos_partial_close_screen.h"

#include "app_context.h"
#include "front_style.h"
#include "page_answer.h"
#include "navigator.h"
#include "page_back_key.h"
#include "pos_partial_close_contract.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int qtyButtonSide = 38;

QString euros(Money value)
{
    return value.text() + QStringLiteral(" €");
}

} // namespace

// ---- state ------------------------------------------------------------------------------------------------

_PosPartialCloseScreenState::_PosPartialCloseScreenState(QList<LinhaPos> lines, QObject *parent) : QObject(parent)
{
    // Lines dropped here get no card and enter no sum. A line that stays may still be refused by
    // canChoose: it is shown with its keys disabled and counts in the total quantity and the open
    // amount.
    for (const LinhaPos &line : lines)
        if (linhaContaParaParcial(line))
            _eligible << line;
}

// The chosen quantity is stored under this key, so it has to tell the lines of one ticket apart.
// The document line number is preferred, then the line number, and only when both are blank is the
// key put together from the line's texts.
QString _PosPartialCloseScreenState::_key(const LinhaPos &line)
{
    if (!line.numeroLinhaDocumento().trimmed().isEmpty())
        return line.numeroLinhaDocumento().trimmed();
    if (!line.numeroLinha().trimmed().isEmpty())
        return line.numeroLinha().trimmed();
    return line.referencia() + u'|' + line.descricao() + u'|' + line.valor();
}

bool _PosPartialCloseScreenState::canChoose(const LinhaPos &line)
{
    // The line is judged at its full quantity, so the answer does not depend on what is chosen at
    // the moment and can be asked before any choice is made.
    return PosPartialCloseContract::acceptsLine(
        PosPartialCloseLine::fromLinha(line, line.quantity()));
}

void _PosPartialCloseScreenState::_change(const LinhaPos &line, int delta)
{
    if (!canChoose(line))
        return;
    const Quantity full = line.quantity();
    // With a full quantity of 2.5, plus gives 1, 2 and then 2.5, and minus from there gives 1.5,
    // 0.5 and 0. The upper bound is raised to at least zero because std::clamp needs its low bound
    // not to exceed the high one, which a negative line quantity would break.
    const Quantity next =
        std::clamp(chosenQuantity(line) + Quantity::whole(delta), Quantity(), std::max(Quantity(), full));
    // A choice that falls back to zero is removed rather than stored as zero.
    if (next.isPositive())
        selectedQuantities.insert(_key(line), next);
    else
        selectedQuantities.remove(_key(line));
    emit changed();
}

// Includes the lines that canChoose refuses, which matters to canContinue: choosing all of the
// other lines in full still leaves something open.
Quantity _PosPartialCloseScreenState::totalQuantity() const
{
    Quantity sum;
    for (const LinhaPos &line : _eligible)
        sum += line.quantity();
    return sum;
}

Quantity _PosPartialCloseScreenState::chosenQuantity() const
{
    Quantity sum;
    for (const LinhaPos &line : _eligible)
        sum += chosenQuantity(line);
    return sum;
}

Money _PosPartialCloseScreenState::_lineSelectedTotal(const PosPartialCloseLine &line)
{
    // Without a positive original quantity there is no share to work out, so the line adds nothing
    // to the selected amount.
    if (!line.originalQuantity().isPositive())
        return {};
    // The share of each line in whole cents, as the partial line the payment screen charges carries it: a third
    // of two lines of 10,00 is 3,33 and 3,33.
    return Money::parse(line.toLinhaPos().valorLinhaTotal());
}

Money _PosPartialCloseScreenState::selectedAmount() const
{
    Money sum;
    for (const PosPartialCloseLine &line : _selectedLines())
        sum += _lineSelectedTotal(line);
    return sum;
}

Money _PosPartialCloseScreenState::openAmount() const
{
    Money total;
    for (const LinhaPos &line : _eligible)
        total += line.lineTotal();
    // The open amount is what is left of the full total, not a sum of separately rounded
    // remainders, so no cent is lost: one third of a 10,00 line shows 3,33 selected and 6,67 open.
    // The floor of zero keeps negative line totals from showing a negative amount.
    return std::max(Money(), total - selectedAmount());
}

int _PosPartialCloseScreenState::lineCount() const
{
    // Counts lines, not units: two of one article and one of another give 2.
    return int(_selectedLines().size());
}

bool _PosPartialCloseScreenState::canContinue() const
{
    const Quantity chosen = chosenQuantity();
    // Both ends are excluded, since a partial close needs something chosen and something left
    // over. Of three units in total, with a tolerance below one unit, 1 or 2 may continue while 0
    // and 3 may not. The tolerance keeps a tiny remainder from passing as a real part.
    return chosen > tolerance && chosen < totalQuantity() - tolerance;
}

QList<PosPartialCloseLine> _PosPartialCloseScreenState::_selectedLines() const
{
    QList<PosPartialCloseLine> out;
    // The result follows the order of the ticket's lines, whatever order they were tapped in.
    for (const LinhaPos &line : _eligible) {
        const Quantity chosen = chosenQuantity(line);
        if (chosen.isPositive())
            out << PosPartialCloseLine::fromLinha(line, chosen);
    }
    return out;
}

// ---- view -------------------------------------------------------------------------------------------------

PosPartialCloseScreen::PosPartialCloseScreen(QString reference, QList<LinhaPos> lines, QWidget *parent)
    : QWidget(parent), _reference(std::move(reference)), _text(PosText::of(parent)),
      _state(new _PosPartialCloseScreenState(std::move(lines), this))
{
    setObjectName(QStringLiteral("partial-close-screen"));
    // The widgets must exist before _redraw runs, as it writes through their pointers. The value
    // labels are built blank, and the direct call at the end fills them because the state has not
    // emitted anything yet.
    _build();
    connect(_state, &_PosPartialCloseScreenState::changed, this, &PosPartialCloseScreen::_redraw);
    _redraw();
}

QCoro::Task<std::optional<QList<PosPartialCloseLine>>> PosPartialCloseScreen::open(Navigator *navigator,
                                                                                   QString reference,
                                                                                   QList<LinhaPos> lines)
{
    // Without a navigator the caller gets the same empty result as from the back key.
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new PosPartialCloseScreen(std::move(reference), std::move(lines));
    // pop writes its result into the _answer passed here, which is how the chosen lines reach the
    // awaiting caller.
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("partial-close"), screen->_answer);
    co_return co_await shown;
}

void PosPartialCloseScreen::pop(std::optional<QList<PosPartialCloseLine>> result)
{
    // Only the first call counts, so a second tap while the page is leaving can neither answer
    // again nor remove another page.
    if (_popped)
        return;
    _popped = true;
    if (result)
        _answer->give(std::move(*result));
    Navigator *navigator = AppContext::instance().navigator;
    // The navigator removes whatever is on top, so it is only asked to when that is this page.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

void PosPartialCloseScreen::_build()
{
    FrontStyle::of(QStringLiteral("checkout")).applyTo(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("partial-title-bar"));
    auto *barRow = new QHBoxLayout(bar);
    auto *back = pageBackKey(bar, QStringLiteral("partial-back"), _text.ui(QStringLiteral("back")));
    connect(back, &QToolButton::clicked, this, [this] { pop(std::nullopt); });
    auto *title = new QLabel(_text.ui(QStringLiteral("partialIssue"), {{QStringLiteral("reference"), _reference}}));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("partial-title"));
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *summary = new QFrame;
    summary->setObjectName(QStringLiteral("partial-summary"));
    auto *summaryColumn = new QVBoxLayout(summary);
    auto *heading = new QLabel(_text.ui(QStringLiteral("selectPartialItems")));
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("partial-heading"));
    summaryColumn->addWidget(heading);
    auto *values = new QHBoxLayout;
    // Adds one caption with its value label below to the summary row and returns the value label,
    // which _redraw fills later.
    const auto value = [&](const QString &name, const QString &caption) {
        auto *cell = new QVBoxLayout;
        auto *c = new QLabel(caption);
        c->setTextFormat(Qt::PlainText);
        c->setProperty("role", QStringLiteral("caption"));
        auto *v = new QLabel;
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(name);
        v->setProperty("role", QStringLiteral("value"));
        cell->addWidget(c);
        cell->addWidget(v);
        values->addLayout(cell, 1);
        return v;
    };
    _selected = value(QStringLiteral("partial-selected"), _text.ui(QStringLiteral("selected")));
    _open = value(QStringLiteral("partial-open"), _text.ui(QStringLiteral("remainsOpen")));
    _lineCount = value(QStringLiteral("partial-lines"), _text.ui(QStringLiteral("lines")));
    summaryColumn->addLayout(values);
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(12, 0, 12, 0);
    summaryRow->addWidget(summary);
    column->addLayout(summaryRow);

    auto *list = new QScrollArea;
    list->setObjectName(QStringLiteral("partial-list"));
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("partial-cards"));
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(12, 0, 12, 0);
    cardColumn->setSpacing(8);
    const QList<LinhaPos> &lines = _state->eligibleLines();
    for (int i = 0; i < lines.size(); ++i) {
        // The click handlers below capture this copy, so they do not depend on the loop or on a
        // reference into the list. _change finds the stored choice again through the key of the
        // copy.
        const LinhaPos line = lines.at(i);
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("partial-line-%1").arg(i));
        card->setProperty("role", QStringLiteral("line"));
        auto *row = new QHBoxLayout(card);
        // The outer lambda may capture by reference because it is only called within this pass of
        // the loop. The click handler runs long after, so it takes the line and the step by value.
        const auto qtyButton = [&](const QString &name, const QString &icon, int delta) {
            auto *button = new QToolButton;
            button->setObjectName(name);
            button->setText(icon);
            button->setFixedSize(qtyButtonSide, qtyButtonSide);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QToolButton::clicked, this, [this, line, delta] { _state->_change(line, delta); });
            return button;
        };
        row->addWidget(qtyButton(QStringLiteral("partial-minus-%1").arg(i), QStringLiteral("−"), -1));
        auto *qtyColumn = new QVBoxLayout;
        auto *quantity = new QLabel;
        quantity->setTextFormat(Qt::PlainText);
        quantity->setObjectName(QStringLiteral("partial-quantity-%1").arg(i));
        quantity->setProperty("role", QStringLiteral("quantity"));
        quantity->setAlignment(Qt::AlignCenter);
        auto *of = new QLabel(_text.ui(QStringLiteral("of")) + u' '
                              + line.quantity().displayText());
        of->setTextFormat(Qt::PlainText);
        of->setProperty("role", QStringLiteral("caption"));
        of->setAlignment(Qt::AlignCenter);
        qtyColumn->addWidget(quantity);
        qtyColumn->addWidget(of);
        row->addLayout(qtyColumn);
        auto *textColumn = new QVBoxLayout;
        auto *description = new QLabel(line.descricao());
        description->setTextFormat(Qt::PlainText);
        description->setObjectName(QStringLiteral("partial-description-%1").arg(i));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setMaximumHeight(40); // two lines
        auto *detail = new QLabel(line.referencia() + QStringLiteral(" • ") + line.valorLinhaTotal());
        detail->setTextFormat(Qt::PlainText);
        detail->setProperty("role", QStringLiteral("detail"));
        textColumn->addWidget(description);
        textColumn->addWidget(detail);
        if (!line.flavours().trimmed().isEmpty()) {
            auto *flavours = new QLabel(line.flavours());
            flavours->setTextFormat(Qt::PlainText);
            flavours->setProperty("role", QStringLiteral("detail"));
            flavours->setWordWrap(true);
            flavours->setMaximumHeight(34);
            textColumn->addWidget(flavours);
        }
        const bool choosable = _PosPartialCloseScreenState::canChoose(line);
        if (!choosable) {
            auto *unavailable = new QLabel(_text.ui(QStringLiteral("partialLineUnavailable")));
            unavailable->setTextFormat(Qt::PlainText);
            unavailable->setObjectName(QStringLiteral("partial-unavailable-%1").arg(i));
            unavailable->setProperty("role", QStringLiteral("detail"));
            unavailable->setWordWrap(true);
            textColumn->addWidget(unavailable);
        }
        row->addLayout(textColumn, 1);
        row->addWidget(qtyButton(QStringLiteral("partial-plus-%1").arg(i), QStringLiteral("+"), +1));
        // Adding the two buttons to the card's layout made them children of the card, so this has
        // to come after both were added. The back key lies outside the card and is not affected.
        for (auto *key : card->findChildren<QToolButton *>())
            key->setEnabled(choosable);
        cardColumn->addWidget(card);
        // Both lists grow once per eligible line, which keeps their indexes equal to those of
        // eligibleLines() for _redraw.
        _cards << card;
        _quantities << quantity;
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading over the
    // page.
    cardColumn->addStretch(1);
    list->setWidget(cards);
    column->addWidget(list, 1);

    _continue = new QPushButton(_text.ui(QStringLiteral("continuePayment")));
    _continue->setObjectName(QStringLiteral("partial-continue"));
    connect(_continue, &QPushButton::clicked, this, [this] {
        // Checks the state at the moment of the tap instead of relying on the key having been
        // disabled in time.
        if (_state->canContinue())
            pop(_state->_selectedLines());
    });
    auto *continueRow = new QHBoxLayout;
    continueRow->setContentsMargins(12, 0, 12, 0);
    continueRow->addWidget(_continue);
    column->addLayout(continueRow);
}

void PosPartialCloseScreen::_redraw()
{
    _selected->setText(euros(_state->selectedAmount()));
    _open->setText(euros(_state->openAmount()));
    _lineCount->setText(QString::number(_state->lineCount()));
    const QList<LinhaPos> &lines = _state->eligibleLines();
    for (int i = 0; i < lines.size(); ++i) {
        const Quantity chosen = _state->chosenQuantity(lines.at(i));
        _quantities.at(i)->setText(chosen.displayText());
        QWidget *card = _cards.at(i);
        const bool highlighted = chosen.isPositive();
        // A style sheet rule that depends on a property is not applied again by itself when the
        // property changes, hence the unpolish and polish. Doing so only on a change spares the
        // other cards on every tap. A property not yet set reads as false, so an unchosen card
        // needs nothing on the first draw.
        if (card->property("chosen").toBool() != highlighted) {
            card->setProperty("chosen", highlighted);
            card->style()->unpolish(card);
            card->style()->polish(card);
        }
    }
    // Nothing is chosen on the first draw, so the key starts disabled.
    _continue->setEnabled(_state->canContinue());
}
