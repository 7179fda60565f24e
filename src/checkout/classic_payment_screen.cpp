/*
 * Builds the payment screen's widgets once on a canvas of fixed design units and keeps them in
 * step with a separate state object. Taps and typing go to `_state`; its `changed` signal runs
 * _redraw, which writes the state back into the widgets and calls helpers for the summary,
 * customer, details and credit-note blocks. User edits arrive through signals that programmatic
 * updates do not emit, so this round trip does not loop. _build must run before the first _redraw,
 * which uses the pointers it fills. The screen ends through pop, from the back key or the state's
 * onFinished.
 */
#include "classic_payment_screen.h"

#include "app_context.h"
#include "classic_brand_header.h"
#include "classic_button.h"
#include "classic_text_box.h"
#include "detach.h"
#include "front_style.h"
#include "navigator.h"
#include "number_pad.h"
#include "touch_input.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString greySprite = QStringLiteral("pos_botoes_cinza_peq.png");
const QString blueSprite = QStringLiteral("pos_botoes_azul_peq.png");
// This and the next constant are compared with the caption in the inputs, so they must match it
// letter for letter. A match is replaced by the translated text; another caption is shown as it
// came.
const QString commandCaption = QStringLiteral("Comanda");
const QString positionCaption = QStringLiteral("Posição");

// The keypad in its rows: "1" "2" "3" / "4" "5" "6" / "7" "8" "9" / "C" "0" ",".
const QStringList keypadKeys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "0", ","};

// One key of the upper band: the text key of its label and the document type it selects.
struct DocumentKey
{
    const char *labelKey;
    const char *code; // null: the screen's default document type
};
// The position in this array fixes both the column and the object name: "DB" at index 1 stands at
// x 480 + 80 = 560 and is named payment-document-1. The loops in _build and _redraw count to a
// fixed 6, so they have to change together with the number of entries.
const DocumentKey documentKeys[] = {
    {"simplifiedInvoiceShort", nullptr}, {"creditNoteShort", "DB"},   {"deliveryNoteShort", "TL"},
    {"transportGuideShort", "GT"},       {"entryGuideShort", "GE"},   {"invoiceReceiptShort", "RC"},
};
// Runs parallel to the state's paymentCodes: index i here must label the tender whose code stands
// at index i there, since _redraw pairs the two by position.
const char *const tenderLabelKeys[] = {"cash", "cheque", "visa", "multibanco"};

// The fields, drop-downs and arrows a finger taps are as tall as a key; a caption stands over or beside each.
constexpr qreal fieldHeight = ClassicCanvas::keyHeight;
constexpr qreal captionHeight = 18;
// The customer block while no customer is chosen: a caption and its field every 60 units from 91.
constexpr qreal customerTop = 91;
// With this pitch the third caption falls at 91 + 2 * 60 = 211, which is also detailsTitleTop. The
// blocks below therefore clear the e-mail row only through the offset that _redraw adds to their
// tops.
constexpr qreal customerPitch = 60;
constexpr qreal customerCaptionHeight = 20;
// The document details (seller, warehouse, series) one under the other, 4 apart, under their title; then the
// notes and the discount blocks. Every top is moved down by the customer block's offset.
constexpr qreal detailsTitleTop = 211;
constexpr qreal detailsRowTop = 237;
constexpr qreal detailsPitch = fieldHeight + 4;
// The tops from here down are chained, so a change of key height moves them along. The 19 below is
// the 18-unit caption plus a gap of 1, and the 61 is the 55-unit notes box plus a gap of 6.
constexpr qreal notesTitleTop = detailsRowTop + 3 * detailsPitch + 2;
constexpr qreal notesBoxTop = notesTitleTop + 19;
constexpr qreal discountTitleTop = notesBoxTop + 61;
constexpr qreal discountTop = discountTitleTop + 21;
// The credited document of a credit note, under the close key: a caption over each field, 4 between blocks.
constexpr qreal creditNoteTop = 405;
constexpr qreal creditNotePitch = captionHeight + 1 + fieldHeight + 4;
// The two arrows at the foot of the tenders, one over the other.
constexpr QRectF upArrow(8, 524, 34, 34);
constexpr QRectF downArrow(8, 562, 34, 34);

// Goes through fromRgba because the QColor constructor that takes a QRgb ignores the alpha part.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

QColor colour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("checkout")).colour(role);
}

// Sizes are in pixels because the caller has already multiplied them by the canvas scale. The
// floor of 1 matters at tiny scales: 12 * 0.04 = 0.48 would round to 0, a pixel size that QFont
// does not accept.
QFont canvasFont(qreal size, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// Gives the comma a word of its own, so that the object name holds no punctuation that a style
// sheet selector would read as a separator. The other keys use their own text: "7" becomes
// payment-key-7.
QString keyName(const QString &key)
{
    return key == u"," ? QStringLiteral("payment-key-comma") : QStringLiteral("payment-key-") + key;
}

// A drop-down of the screen (the program's touch input gives its list rows a finger's height).
QComboBox *choice(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setProperty("role", QStringLiteral("choice"));
    return box;
}

// The part of a seller value before its first "@".
QString sellerShown(const QString &value)
{
    // A value without "@" is shown whole, and one that begins with it is shown as empty. The
    // result is for display; the drop-down keeps the full value as item data.
    const qsizetype at = value.indexOf(u'@');
    return at < 0 ? value : value.left(at);
}

// One line of the summary: up to three columns (code, text, amount), bold or not, or a rule; a tap callback makes
// it a key.
class SummaryRow final : public QWidget
{
public:
    // The scale is fixed for the life of the row, in its height as well as its fonts, so a change
    // of scale needs new rows. An empty callback leaves the row inert, with no hand cursor and no
    // accessible name.
    SummaryRow(QStringList columns, bool bold, qreal scale, std::function<void()> onTap = {})
        : _columns(std::move(columns)), _bold(bold), _scale(scale), _onTap(std::move(onTap))
    {
        setFixedHeight(qRound(rowHeight * _scale));
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            setAccessibleName(_columns.join(u' '));
        }
    }
    // A rule is a row without columns. The constructor has already fixed the height for a text
    // row, so it is set again here: 9 units times the scale, but at least one pixel, so that the
    // rule does not vanish on a small canvas.
    static SummaryRow *rule(qreal scale)
    {
        auto *row = new SummaryRow({}, false, scale);
        row->_rule = true;
        row->setFixedHeight(qMax(1, qRound(9 * scale)));
        return row;
    }
    const QStringList &columns() const { return _columns; }

    static constexpr qreal rowHeight = 22;

protected:
    // The press has to be accepted although nothing happens yet: QWidget ignores it by default,
    // and the release would then go to the parent instead of this row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The release must fall inside the row, so sliding the finger off it before lifting
        // cancels the tap.
        if (_onTap && rect().contains(event->position().toPoint())) {
            // Called through a local copy, because the callback removes a tender and so leads to
            // the rebuild that discards this row. The copy keeps the callable alive until it
            // returns, whatever happens to the member.
            const auto onTap = _onTap;
            onTap();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal s = _scale;
        if (_rule) {
            p.fillRect(QRectF(0, height() / 2.0, width(), qMax<qreal>(1, s)), colour(QStringLiteral("rule")));
            return;
        }
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(argb(ClassicTextBox::textColor));
        // The text area starts 2 units from the left and ends 6 units before the right edge: at
        // scale 1 a row 250 wide gives 2 to 244. The number of columns then picks the layout, and
        // a row without columns paints nothing.
        const QRectF all(2 * s, 0, width() - 8 * s, height());
        if (_columns.size() == 1) {
            p.setFont(canvasFont(12 * s, _bold));
            p.drawText(all, Qt::AlignLeft | Qt::AlignVCenter, _columns.first());
        } else if (_columns.size() == 2) {
            p.setFont(canvasFont(13 * s, _bold));
            p.drawText(all, Qt::AlignLeft | Qt::AlignVCenter, _columns.at(0));
            p.drawText(all, Qt::AlignRight | Qt::AlignVCenter, _columns.at(1));
        } else if (_columns.size() == 3) {
            // The code is bold whatever `_bold` says; the label and the amount follow it. The
            // label starts at 30 units, 2 after the code's 28, and the amount is aligned to the
            // right edge of the whole row.
            p.setFont(canvasFont(12 * s, true));
            p.drawText(QRectF(all.left(), 0, 28 * s, height()), Qt::AlignLeft | Qt::AlignVCenter, _columns.at(0));
            p.setFont(canvasFont(12 * s, _bold));
            p.drawText(QRectF(all.left() + 30 * s, 0, 120 * s, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       _columns.at(1));
            p.drawText(all, Qt::AlignRight | Qt::AlignVCenter, _columns.at(2));
        } else if (_columns.size() == 4) {
            // Column heads: quantity, description, percent, value.
            p.setFont(canvasFont(11 * s, true));
            p.drawText(QRectF(all.left(), 0, 34 * s, height()), Qt::AlignLeft | Qt::AlignVCenter, _columns.at(0));
            p.drawText(QRectF(all.left() + 36 * s, 0, 120 * s, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       _columns.at(1));
            // The percent column is measured from the right, from 84 to 54 units before the edge,
            // which leaves the last 54 units to the value head. QRectF::right() is left plus
            // width, without the one-pixel difference of QRect.
            p.drawText(QRectF(all.right() - 84 * s, 0, 30 * s, height()), Qt::AlignRight | Qt::AlignVCenter,
                       _columns.at(2));
            p.drawText(all, Qt::AlignRight | Qt::AlignVCenter, _columns.at(3));
        }
    }

private:
    QStringList _columns;
    bool _bold;
    qreal _scale;
    std::function<void()> _onTap;
    bool _rule = false;
};

// The two arrows at the foot of the left column: decoration only.
class ArrowIcon final : public QWidget
{
public:
    // Mouse events pass through the icon to whatever lies under it, so it cannot swallow a tap.
    explicit ArrowIcon(bool up) : _up(up) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(ClassicTextBox::textColor));
        // The corners are fractions of the widget's size, so the arrow scales with it. At 34 by 34
        // the upward one has its tip at (17, 6.8) and its base at y 25.5, from x 5.1 to 28.9.
        const qreal w = width(), h = height();
        QPolygonF arrow;
        if (_up)
            arrow << QPointF(w / 2, h * 0.2) << QPointF(w * 0.85, h * 0.75) << QPointF(w * 0.15, h * 0.75);
        else
            arrow << QPointF(w * 0.15, h * 0.25) << QPointF(w * 0.85, h * 0.25) << QPointF(w / 2, h * 0.8);
        p.drawPolygon(arrow);
    }

private:
    bool _up;
};

// The tax-id field tells when it loses the focus: that starts its validation.
class TaxIdField final : public QLineEdit
{
public:
    // Empty until _build sets it, hence the test before the call.
    std::function<void()> onFocusLost;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base class goes first, so that the line edit has finished its own focus handling
        // before the callback changes the state, which may disable or hide this very field. The
        // reason for the focus change is not looked at, so a deactivated window counts as a loss
        // too.
        QLineEdit::focusOutEvent(event);
        if (onFocusLost)
            onFocusLost();
    }
};

} // namespace

// The order matters. The widgets must exist before `changed` is connected, because _redraw uses
// them without null checks, and both the connection and onFinished must be in place before
// start(), so that nothing the state reports from there on is missed. The closing _redraw fills
// the screen even if start() reports no change.
ClassicPaymentScreen::ClassicPaymentScreen(ClassicPaymentInputs inputs, QWidget *parent)
    : ClassicCanvas(parent),
      _state(std::make_unique<_ClassicPaymentScreenState>(std::move(inputs), PosText::current()))
{
    setObjectName(QStringLiteral("classic-payment-screen"));
    FrontStyle::of(QStringLiteral("checkout")).applyTo(this);
    setBackground(QPixmap(QStringLiteral(":/assets/classic/pos_base.png")));
    _state->setText(PosText::of(this));
    _build();
    connect(_state.get(), &_ClassicPaymentScreenState::changed, this, &ClassicPaymentScreen::_redraw);
    _state->onFinished = [this](const ClassicPaymentRequest &request) { pop(request); };
    _state->start();
    _redraw();
}

// The connection is cut by hand because `_state` is a member: it is destroyed after this body,
// when the screen is already partly gone, and a late `changed` must not reach _redraw. After a pop
// this is the second dispose(), so that call has to be repeatable.
ClassicPaymentScreen::~ClassicPaymentScreen()
{
    _state->dispose();
    _state->disconnect(this);
}

// Without a navigator there is nothing to show the screen on, so the answer is empty at once.
// Otherwise the coroutine waits on the screen's `_answer`, which pop fills when it is given a
// request.
QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicPaymentScreen::open(Navigator *navigator,
                                                                             ClassicPaymentInputs inputs)
{
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new ClassicPaymentScreen(std::move(inputs));
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("payment"), screen->_answer);
    co_return co_await shown;
}

// False while a discount or a join is running, so the back key cannot take the screen away beneath
// it. The state's onFinished calls pop directly and does not pass through this test.
bool ClassicPaymentScreen::canPop() const
{
    return !_state->applyingDiscount && !_state->joiningTables;
}

// Works once: the flag is set before anything else, so a second call, even one made from inside
// the first, returns at once. The answer is given before the screen leaves the navigator. An empty
// request, as from the back key, gives no answer.
void ClassicPaymentScreen::pop(std::optional<ClassicPaymentRequest> request)
{
    if (_popped)
        return;
    _popped = true;
    if (request)
        _answer->give(std::move(*request));
    _state->dispose();
    Navigator *navigator = AppContext::instance().navigator;
    // Pops only while this screen is on top, because the navigator removes its top entry and could
    // otherwise take away a different screen.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

// Texts are looked up again on each show and the widgets redrawn, so the captions set during
// construction are not final.
void ClassicPaymentScreen::showEvent(QShowEvent *event)
{
    ClassicCanvas::showEvent(event);
    _state->setText(PosText::of(this));
    _redraw();
}

void ClassicPaymentScreen::resizeEvent(QResizeEvent *event)
{
    ClassicCanvas::resizeEvent(event);
    // A resize may come before _build has made the rows layout. Later ones are cheap, since
    // _redrawSummary returns early unless the scale or the content has changed.
    if (_summaryRows)
        _redrawSummary(); // row heights follow the scale
}

// Makes a text box without text, at a rectangle in design units. The text comes later from the
// redraw methods. Blocks whose place depends on the customer pass an empty rectangle here and get
// their real one from setRect.
ClassicTextBox *ClassicPaymentScreen::_textBox(const QString &name, const QRectF &rect, qreal size, bool bold,
                                               Qt::Alignment align)
{
    ClassicTextBox::Style style;
    style.size = size;
    style.bold = bold;
    style.align = align;
    auto *box = new ClassicTextBox(style);
    box->setObjectName(name);
    place(box, rect);
    return box;
}

// An empty label is fine for fields whose translated accessible name is set on redraw. The two
// discount fields pass their sign instead and keep it, as no redraw names them.
QLineEdit *ClassicPaymentScreen::_input(const QString &name, const QRectF &rect, const QString &label)
{
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setProperty("role", QStringLiteral("input"));
    place(field, rect, 14);
    return field;
}

// QLineEdit::setText moves the cursor to the end and drops the selection and the undo history,
// even for equal text. As the redraw that follows a keystroke brings back the same text, the
// comparison is what lets an operator insert a digit in the middle of a number without the cursor
// jumping.
void ClassicPaymentScreen::_showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Creates the widgets and wires the input fields and drop-downs, once. Key labels and key taps are
// left to _redraw, which sets them on each pass, so a key made here does nothing until the first
// redraw.
void ClassicPaymentScreen::_build()
{
    _ClassicPaymentScreenState &state = *_state;
    const ClassicPaymentInputs &in = state.widget();

    _header = new ClassicBrandHeader(in.brand);
    place(_header, QRectF(10, 4, 255, 70));
    _operator = _textBox(QStringLiteral("payment-operator"), QRectF(14, 62, 250, 15), 12);

    _back = new ClassicButton;
    _back->setObjectName(QStringLiteral("payment-back"));
    place(_back, QRectF(284, 20, 175, 45));
    for (int i = 0; i < 6; ++i) {
        _documentKeys[i] = new ClassicButton;
        _documentKeys[i]->setObjectName(QStringLiteral("payment-document-%1").arg(i));
        place(_documentKeys[i], QRectF(480 + 80 * i, bandTopRow, 75, keyHeight));
    }
    // The first four keys are tenders, named after their payment code. The fifth, the forecast,
    // stands in the same band but selects a document type, so it is handled apart here and in
    // _redraw.
    for (int i = 0; i < 5; ++i) {
        _tenderKeys[i] = new ClassicButton;
        _tenderKeys[i]->setObjectName(i < 4 ? QStringLiteral("payment-tender-") + _ClassicPaymentScreenState::paymentCodes.at(i)
                                            : QStringLiteral("payment-forecast"));
        place(_tenderKeys[i], QRectF(480 + 80 * i, bandBottomRow, 75, keyHeight));
    }

    // Left column: position, remaining amount, summary.
    ClassicTextBox::Style caption;
    caption.size = 14;
    caption.bold = true;
    caption.shrinkToFit = true;
    _positionCaption = new ClassicTextBox(caption);
    _positionCaption->setObjectName(QStringLiteral("payment-position-caption"));
    place(_positionCaption, QRectF(14, 101, 65, 20));
    ClassicTextBox::Style box;
    box.size = 23;
    box.align = Qt::AlignCenter;
    box.shrinkToFit = true;
    box.background = colour(QStringLiteral("surface"));
    box.padding = 2;
    _positionBox = new ClassicTextBox(box);
    _positionBox->setObjectName(QStringLiteral("payment-position"));
    place(_positionBox, QRectF(81, 90, 52, 25));
    ClassicTextBox::Style rule;
    rule.background = colour(QStringLiteral("rule"));
    for (const qreal top : {135.0, 181.0}) {
        auto *line = new ClassicTextBox(rule);
        line->setObjectName(QStringLiteral("payment-rule"));
        place(line, QRectF(14, top, 250, 1));
    }
    // Label and amount share one rectangle between the two rules, with the amount aligned to the
    // right, so they read as one line. _redraw moves and enlarges the amount when it is change.
    _missingLabel = _textBox(QStringLiteral("payment-missing-label"), QRectF(14, 147, 250, 28), remainingFontSize);
    _missingValue = _textBox(QStringLiteral("payment-missing"), QRectF(14, 147, 250, 28), remainingFontSize, true,
                             Qt::AlignRight | Qt::AlignVCenter);

    _summary = new QScrollArea;
    _summary->setObjectName(QStringLiteral("payment-summary"));
    _summary->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the viewport, so rows fill it and right-aligned
    // amounts end at its edge. The horizontal scroll bar is therefore not needed.
    _summary->setWidgetResizable(true);
    _summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("payment-summary-rows"));
    _summaryRows = new QVBoxLayout(rows);
    _summaryRows->setContentsMargins(0, 0, 0, 0);
    _summaryRows->setSpacing(0);
    _summary->setWidget(rows);
    place(_summary, QRectF(14, 194, 250, 326));
    auto *up = new ArrowIcon(true);
    up->setObjectName(QStringLiteral("payment-summary-up"));
    place(up, upArrow);
    auto *down = new ArrowIcon(false);
    down->setObjectName(QStringLiteral("payment-summary-down"));
    place(down, downArrow);

    _partial = new ClassicButton;
    _partial->setObjectName(QStringLiteral("payment-partial"));
    place(_partial, QRectF(284, 94, 175, 45));
    _join = new ClassicButton;
    _join->setObjectName(QStringLiteral("payment-join"));
    place(_join, QRectF(284, 148, 175, 45));
    auto *vertical = new ClassicTextBox(rule);
    vertical->setObjectName(QStringLiteral("payment-vertical-rule"));
    place(vertical, QRectF(740, 90, 1, 321));

    // Customer block: the caption of each field over it.
    const auto customerCaption = [](int row) {
        return QRectF(494, customerTop + customerPitch * row, 234, customerCaptionHeight);
    };
    // The field starts 1 unit under its caption: row 1 has its caption at 91 + 60 = 151 and its
    // field at 151 + 20 + 1 = 172.
    const auto customerField = [](int row) {
        return QRectF(501, customerTop + customerPitch * row + customerCaptionHeight + 1, 220, fieldHeight);
    };
    _taxIdCaption = _textBox(QStringLiteral("payment-tax-id-caption"), customerCaption(0), 13, true, Qt::AlignCenter);
    _nameCaption = _textBox(QStringLiteral("payment-name-caption"), customerCaption(1), 13, true, Qt::AlignCenter);
    _emailCaption = _textBox(QStringLiteral("payment-email-caption"), customerCaption(2), 13, true, Qt::AlignCenter);
    auto *taxId = new TaxIdField;
    taxId->setObjectName(QStringLiteral("payment-tax-id-input"));
    taxId->setProperty("role", QStringLiteral("input"));
    place(taxId, customerField(0), 14);
    // Validation has two triggers: leaving the field, here, and the Return key, below. They enter
    // the state through different methods.
    taxId->onFocusLost = [this] { _state->taxIdFocusLost(); };
    _taxIdInput = taxId;
    // textEdited is emitted for typing but not for setText, so the texts that a redraw puts into
    // the field do not come back as edits. The other inputs rely on the same signal.
    connect(_taxIdInput, &QLineEdit::textEdited, this, [this](const QString &text) { _state->_onTaxIdChanged(text); });
    connect(_taxIdInput, &QLineEdit::returnPressed, this, [this] { _state->_validateCustomerVat(); });
    _nameInput = _input(QStringLiteral("payment-name-input"), customerField(1), {});
    connect(_nameInput, &QLineEdit::textEdited, this, [this](const QString &text) { _state->setName(text); });
    _emailInput = _input(QStringLiteral("payment-email-input"), customerField(2), {});
    _emailInput->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(_emailInput, &QLineEdit::textEdited, this, [this](const QString &text) { _state->setEmail(text); });
    // From here on come the plain-text forms of the customer's data, shown in place of the inputs
    // once a customer is chosen. They overlap the inputs on the canvas, so _redrawCustomer must
    // show one set or the other.
    _taxIdText = _textBox(QStringLiteral("payment-tax-id-text"), QRectF(494, 120, 234, 25), 15, true, Qt::AlignCenter);
    ClassicTextBox::Style twoLines;
    twoLines.size = 13;
    twoLines.align = Qt::AlignCenter;
    twoLines.maxLines = 2;
    _nameText = new ClassicTextBox(twoLines);
    _nameText->setObjectName(QStringLiteral("payment-name-text"));
    place(_nameText, QRectF(494, 151, 234, 30));
    _emailText = new ClassicTextBox(twoLines);
    _emailText->setObjectName(QStringLiteral("payment-email-text"));
    place(_emailText, QRectF(494, 207, 234, 30));

    // Document details, notes and discount: placed under the customer block by _redraw, as tall as it is.
    _detailsTitle = _textBox(QStringLiteral("payment-details-title"), {}, 13, true);
    _sellerCaption = _textBox(QStringLiteral("payment-seller-caption"), {}, 12);
    _sellerChoice = choice(QStringLiteral("payment-seller"));
    place(_sellerChoice, {}, 12);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so a
    // redraw does not write the seller back. The value is read from the item data because the
    // visible text is cut at the "@".
    connect(_sellerChoice, &QComboBox::activated, this,
            [this](int index) { _state->setSeller(_sellerChoice->itemData(index).toString()); });
    _sellerText = _textBox(QStringLiteral("payment-seller-text"), {}, 12, true);
    _warehouseCaption = _textBox(QStringLiteral("payment-warehouse-caption"), {}, 12);
    _warehouseChoice = choice(QStringLiteral("payment-warehouse"));
    place(_warehouseChoice, {}, 12);
    connect(_warehouseChoice, &QComboBox::activated, this,
            [this](int index) { _state->setWarehouse(_warehouseChoice->itemData(index).toString()); });
    _seriesCaption = _textBox(QStringLiteral("payment-series-caption"), {}, 12);
    _seriesChoice = choice(QStringLiteral("payment-series"));
    place(_seriesChoice, {}, 12);
    connect(_seriesChoice, &QComboBox::activated, this, [this](int index) {
        _state->setSeries(_seriesChoice->itemData(index).toString());
    });
    _seriesInput = _input(QStringLiteral("payment-series-input"), {}, {});
    connect(_seriesInput, &QLineEdit::textEdited, this, [this](const QString &text) { _state->setSeries(text); });

    _notesTitle = _textBox(QStringLiteral("payment-notes-title"), {}, 13, true);
    ClassicTextBox::Style notes;
    notes.background = colour(QStringLiteral("surface"));
    notes.border = colour(QStringLiteral("rule"));
    _notesBox = new ClassicTextBox(notes);
    _notesBox->setObjectName(QStringLiteral("payment-notes"));
    place(_notesBox, {});
    _notesBox->setTap([this] { detach(_state->blank(_state->text().ui(QStringLiteral("notes"))), "blank"); });
    _discountTitle = _textBox(QStringLiteral("payment-discount-title"), {}, 13, true);
    _percentSign = _textBox(QStringLiteral("discount-percent-sign"), {}, 14, true, Qt::AlignCenter);
    _discountPercent = _input(QStringLiteral("discount-percent"), {}, QStringLiteral("%"));
    _discountPercent->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    TouchInput::selectAllOnFocus(_discountPercent);
    NumberPad::attach(_discountPercent, NumberPadState::Kind::decimal, _state->text().numberPad());
    // The typed text is stored as it is, without parsing. The next redraw then finds field and
    // state equal and leaves the cursor alone; without this line it would put the old text back.
    connect(_discountPercent, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state->discountPercentController = text; });
    _euroSign = _textBox(QStringLiteral("discount-value-sign"), {}, 14, true, Qt::AlignCenter);
    _discountValue = _input(QStringLiteral("discount-value"), {}, QStringLiteral("€"));
    _discountValue->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    TouchInput::selectAllOnFocus(_discountValue);
    NumberPad::attach(_discountValue, NumberPadState::Kind::decimal, _state->text().numberPad());
    connect(_discountValue, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state->discountValueController = text; });
    _discountExecute = new ClassicButton;
    _discountExecute->setObjectName(QStringLiteral("discount-execute"));
    place(_discountExecute, {});

    // Right column: the amount, its keypad and the close key.
    _paymentTitle = _textBox(QStringLiteral("payment-title"), QRectF(760, 91, 175, 20), 14, true);
    ClassicTextBox::Style display;
    display.size = 16;
    display.align = Qt::AlignRight | Qt::AlignVCenter;
    display.background = colour(QStringLiteral("surface"));
    display.padding = 6;
    _amountDisplay = new ClassicTextBox(display);
    _amountDisplay->setObjectName(QStringLiteral("payment-amount-display"));
    place(_amountDisplay, QRectF(760, 120, 175, 25));
    // The index runs along the rows of three: "C" at index 9 is column 0, row 3, at (760, 305),
    // and "," at index 11 is column 2, at (880, 305). The last row ends at 350, 5 units above the
    // close key.
    for (int i = 0; i < 12; ++i) {
        _keypad[i] = new ClassicButton;
        _keypad[i]->setObjectName(keyName(keypadKeys.at(i)));
        place(_keypad[i], QRectF(760 + 60 * (i % 3), 155 + 50 * (i / 3), 55, 45));
    }
    _close = new ClassicButton;
    _close->setObjectName(QStringLiteral("payment-close"));
    place(_close, QRectF(760, 355, 175, 45));

    // The credited document of a credit note: its type, its series and number side by side, the reason.
    const auto creditNoteCaption = [](qreal left, int row, qreal width) {
        return QRectF(left, creditNoteTop + creditNotePitch * row, width, captionHeight);
    };
    // Row 1 holds two fields side by side: 85 units from 760 and 85 from 850, with 5 between them,
    // which adds up to the 175 of the other rows.
    const auto creditNoteField = [](qreal left, int row, qreal width) {
        return QRectF(left, creditNoteTop + creditNotePitch * row + captionHeight + 1, width, fieldHeight);
    };
    _originTypeCaption = _textBox(QStringLiteral("credit-note-original-type-caption"), creditNoteCaption(760, 0, 175), 12, true);
    _originType = choice(QStringLiteral("credit-note-original-type"));
    place(_originType, creditNoteField(760, 0, 175), 12);
    connect(_originType, &QComboBox::activated, this,
            [this](int index) { _state->setOriginalDocType(_originType->itemData(index).toString()); });
    _originSeriesCaption = _textBox(QStringLiteral("credit-note-original-series-caption"), creditNoteCaption(760, 1, 85), 12, true);
    _originNumberCaption = _textBox(QStringLiteral("credit-note-original-number-caption"), creditNoteCaption(850, 1, 85), 12, true);
    _originSeries = _input(QStringLiteral("credit-note-original-series"), creditNoteField(760, 1, 85), {});
    connect(_originSeries, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state->originalSeriesController = text; });
    _originNumber = _input(QStringLiteral("credit-note-original-number"), creditNoteField(850, 1, 85), {});
    connect(_originNumber, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state->originalNumberController = text; });
    _reasonCaption = _textBox(QStringLiteral("credit-note-reason-caption"), creditNoteCaption(760, 2, 175), 12, true);
    _reason = _input(QStringLiteral("credit-note-reason"), creditNoteField(760, 2, 175), {});
    connect(_reason, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state->creditNoteReasonController = text; });

    // While a discount or a join runs, a progress indicator covers everything.
    _progress = new QWidget;
    _progress->setObjectName(QStringLiteral("payment-progress"));
    // A plain QWidget paints no background of its own accord; this makes it fill itself with the
    // overlay colour set in the palette below.
    _progress->setAutoFillBackground(true);
    QPalette shade = _progress->palette();
    shade.setColor(QPalette::Window, colour(QStringLiteral("overlay")));
    _progress->setPalette(shade);
    auto *progressLayout = new QVBoxLayout(_progress);
    auto *bar = new QProgressBar;
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage, as the
    // length of the work is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    place(_progress, QRectF(0, 0, designWidth, designHeight));
}

// Writes the whole state into the widgets, whatever has changed, so a caller need not say what is
// new. It must therefore be harmless to repeat: typed text, list contents and summary rows are
// replaced only when they differ.
void ClassicPaymentScreen::_redraw()
{
    _ClassicPaymentScreenState &state = *_state;
    const ClassicPaymentInputs &in = state.widget();
    const PosText &t = state.text();
    // Read once and used for the details, notes and discount blocks alike, so they shift down by
    // the same amount and keep their distances.
    const int a = state.customerOffset();
    const bool creditNote = state._isCreditNote();
    const bool noPayment = state._isNoPaymentDocument();

    _operator->setText(in.user);
    // The canPop test runs when the key is tapped and not when it is set up, so it sees work that
    // has started since.
    _back->configure(t.ui(QStringLiteral("back")), greySprite, [this] {
        if (canPop())
            pop(std::nullopt);
    });

    // Trimmed and upper-cased so that the comparison with the state's document type does not hang
    // on how the setting was typed: " ft " becomes "FT".
    const QString defaultType = in.defaultDocumentType.trimmed().toUpper();
    for (int i = 0; i < 6; ++i) {
        const QString code = documentKeys[i].code ? QString::fromLatin1(documentKeys[i].code) : defaultType;
        // The code is captured by value, because the tap runs long after this loop variable is
        // gone.
        _documentKeys[i]->configure(t.ui(QLatin1String(documentKeys[i].labelKey)), greySprite,
                                    [this, code] { _state->selectDocumentType(code); }, state.documentType == code);
    }
    for (int i = 0; i < 4; ++i) {
        const QString code = _ClassicPaymentScreenState::paymentCodes.at(i);
        _tenderKeys[i]->configure(t.ui(QLatin1String(tenderLabelKeys[i])), greySprite,
                                  [this, code] { _state->selectPayment(code); }, state.paymentCode == code);
    }
    _tenderKeys[4]->configure(t.ui(QStringLiteral("forecast")), greySprite,
                              [this] { _state->selectDocumentType(_ClassicPaymentScreenState::tablePreview); },
                              state.documentType == _ClassicPaymentScreenState::tablePreview);

    // Position.
    _positionCaption->setVisible(!in.isMesaZero);
    _positionBox->setVisible(!in.isMesaZero);
    _positionCaption->setText(in.caption == commandCaption    ? t.ui(QStringLiteral("command"))
                              : in.caption == positionCaption ? t.ui(QStringLiteral("position"))
                                                              : in.caption);
    // The box is wider for a command than for a position: it ends at 81 + 80 = 161 instead of 81 +
    // 52 = 133. The rectangle is set on each redraw because it depends on the caption.
    setRect(_positionBox, QRectF(81, 90, in.caption == commandCaption ? 80 : 52, 25));
    _positionBox->setText(in.position);

    // What is missing, the change to give back, or what a card pays above what is due.
    const _ClassicPaymentScreenState::Remaining remaining = state.remaining();
    using Kind = _ClassicPaymentScreenState::RemainingKind;
    // Missing is the fallback: a kind other than change or above due gets that label.
    _missingLabel->setText(t.ui(remaining.kind == Kind::change     ? QStringLiteral("change")
                                : remaining.kind == Kind::aboveDue ? QStringLiteral("aboveDue")
                                                                   : QStringLiteral("missing")));
    _missingValue->setText(remaining.amount.text());
    // The change is read by the customer across the counter: it takes the whole row between the rules.
    ClassicTextBox::Style missingStyle = _missingValue->style();
    missingStyle.size = remaining.kind == Kind::change ? changeFontSize : remainingFontSize;
    _missingValue->setStyle(missingStyle);
    // For change the box runs from 137 to 180, just inside the rules at 135 and 181; otherwise it
    // runs from 147 to 175. Size and rectangle are set in both cases, so going back from change to
    // a missing amount restores the smaller form.
    setRect(_missingValue, remaining.kind == Kind::change ? QRectF(14, 137, 250, 43) : QRectF(14, 147, 250, 28));
    _redrawSummary();

    _partial->configure(t.ui(QStringLiteral("partial")), greySprite, [this] { detach(_state->selectPartial(), "selectPartial"); },
                        !state.partialLines.isEmpty());
    // Joining needs the callback from the inputs; without it the key is hidden.
    _join->setVisible(bool(in.onJoinTables));
    _join->configure(t.ui(QStringLiteral("joinTables")), greySprite, [this] { detach(_state->joinTables(), "joinTables"); },
                     state.joiningTables);

    _redrawCustomer();
    _redrawDetails(a);

    // Notes and discount: not for credit notes.
    _notesTitle->setVisible(!creditNote);
    _notesBox->setVisible(!creditNote);
    _notesTitle->setText(t.ui(QStringLiteral("notes")));
    setRect(_notesTitle, QRectF(494, notesTitleTop + a, 234, captionHeight));
    setRect(_notesBox, QRectF(499, notesBoxTop + a, 230, 55));
    for (QWidget *w : std::initializer_list<QWidget *>{_discountTitle, _percentSign, _discountPercent, _euroSign,
                                                       _discountValue, _discountExecute})
        w->setVisible(!creditNote);
    _discountTitle->setText(t.ui(QStringLiteral("discounts")));
    setRect(_discountTitle, QRectF(494, discountTitleTop + a, 234, captionHeight));
    // The signs, fields and key share this top and run from x 494 to 668 + 66 = 734. Just the top
    // depends on the customer block.
    const qreal discountRow = discountTop + a;
    setRect(_percentSign, QRectF(494, discountRow, 14, fieldHeight));
    setRect(_discountPercent, QRectF(510, discountRow, 60, fieldHeight));
    setRect(_euroSign, QRectF(576, discountRow, 14, fieldHeight));
    setRect(_discountValue, QRectF(592, discountRow, 70, fieldHeight));
    setRect(_discountExecute, QRectF(668, discountRow, 66, keyHeight));
    _percentSign->setText(QStringLiteral("%"));
    _euroSign->setText(QStringLiteral("€"));
    _showText(_discountPercent, state.discountPercentController);
    _showText(_discountValue, state.discountValueController);
    _discountExecute->configure(t.ui(QStringLiteral("execute")), greySprite, [this] { detach(_state->applyDiscount(), "applyDiscount"); }, false,
                                10);

    // Amount and keypad.
    _paymentTitle->setText(t.ui(QStringLiteral("payment")));
    // A document without payment shows the text of a default Money and hides the keypad. The typed
    // amount stays untouched in the state, so it is back on the display when a document with
    // payment is selected.
    _amountDisplay->setText(noPayment ? Money().text() : state.amountText);
    _amountDisplay->setAccessibleName(t.ui(QStringLiteral("paymentAmount")));
    for (int i = 0; i < 12; ++i) {
        const QString key = keypadKeys.at(i);
        _keypad[i]->setVisible(!noPayment);
        _keypad[i]->configure(key, blueSprite, [this, key] { _state->press(key); }, false, 14);
    }
    _close->configure(t.ui(QStringLiteral("insertClose")), blueSprite, [this] { detach(_state->finish(), "finish"); }, false, 17);

    _redrawCreditNote();

    const bool busy = state.applyingDiscount || state.joiningTables;
    // The overlay spans the whole canvas and is raised above its siblings, so taps land on it and
    // not on the keys beneath while the work runs.
    _progress->setVisible(busy);
    if (busy)
        _progress->raise();
}

// Switches the block between two forms: inputs while no customer is chosen, plain texts once there
// is one. Both forms are filled on each pass, hidden or not, so changing over needs no extra step.
// The e-mail text also needs showCustomerEmail().
void ClassicPaymentScreen::_redrawCustomer()
{
    _ClassicPaymentScreenState &state = *_state;
    const PosText &t = state.text();
    const bool chosen = state.customer.has_value();
    const bool email = state.showCustomerEmail();

    _taxIdCaption->setText(t.ui(QStringLiteral("taxId")));
    _nameCaption->setText(t.ui(QStringLiteral("name")));
    _emailCaption->setText(t.ui(QStringLiteral("email")));
    _nameCaption->setVisible(!chosen);
    _emailCaption->setVisible(!chosen || email);
    // Under a chosen customer's name the e-mail's caption moves up, over the e-mail as text.
    setRect(_emailCaption, chosen ? QRectF(494, 180, 234, 25)
                                  : QRectF(494, customerTop + 2 * customerPitch, 234, customerCaptionHeight));
    for (QLineEdit *field : {_taxIdInput, _nameInput, _emailInput})
        field->setVisible(!chosen);
    _taxIdInput->setAccessibleName(t.ui(QStringLiteral("taxId")));
    _nameInput->setAccessibleName(t.ui(QStringLiteral("name")));
    _emailInput->setAccessibleName(t.ui(QStringLiteral("email")));
    _showText(_taxIdInput, state.taxIdController);
    _showText(_nameInput, state.nameController);
    _showText(_emailInput, state.emailController);
    // Disabling a line edit that has the focus takes the focus away, and so does hiding it.
    // Starting a validation with Return can thus call taxIdFocusLost while that validation is
    // running, and the state has to cope with this.
    _taxIdInput->setEnabled(!state.validatingTaxId);

    _taxIdText->setVisible(chosen);
    _nameText->setVisible(chosen);
    _emailText->setVisible(chosen && email);
    _taxIdText->setText(state.taxIdController);
    _nameText->setText(state.nameController);
    // The optional may be read only when a customer is chosen; the test guards the access,
    // although the text is hidden in the other case.
    _emailText->setText(chosen ? state.customer->email() : QString());
}

// Places and fills the three rows beneath the customer block. A row can have two widgets in the
// same rectangle, a drop-down and a replacement, and the loaded lists decide which one is visible.
void ClassicPaymentScreen::_redrawDetails(int a)
{
    _ClassicPaymentScreenState &state = *_state;
    const PosText &t = state.text();

    _detailsTitle->setText(t.ui(QStringLiteral("documentDetails")));
    setRect(_detailsTitle, QRectF(494, detailsTitleTop + a, 234, 22));
    // Each row: its caption, and the drop-down (or the text or field in its place).
    const auto caption = [a](int row) { return QRectF(494, detailsRowTop + detailsPitch * row + a, 80, fieldHeight); };
    // Row 1, for example, has its top at 237 + fieldHeight + 4 + a. Values start at 578, 4 units
    // after the 80-wide caption that begins at 494.
    const auto value = [a](int row) { return QRectF(578, detailsRowTop + detailsPitch * row + a, 150, fieldHeight); };
    setRect(_sellerCaption, caption(0));
    setRect(_sellerChoice, value(0));
    setRect(_sellerText, value(0));
    setRect(_warehouseCaption, caption(1));
    setRect(_warehouseChoice, value(1));
    setRect(_seriesCaption, caption(2));
    setRect(_seriesChoice, value(2));
    setRect(_seriesInput, value(2));

    // Seller: a drop-down of the loaded sellers, else the default seller as text.
    _sellerCaption->setText(t.ui(QStringLiteral("seller")));
    _sellerCaption->setVisible(state.showCustomerEmail());
    const bool sellerList = !state.sellers.isEmpty();
    _sellerChoice->setVisible(sellerList);
    _sellerText->setVisible(!sellerList);
    _sellerText->setText(sellerShown(state.seller));
    // The list is refilled only when it differs from what was last put in. Redraws are frequent,
    // and clearing the drop-down each time would disturb one that the operator has open.
    if (_shownSellers != state.sellers) {
        // Keeps the drop-down silent until the end of this block, as clearing and filling can
        // change its current index. The index that counts is set after the refill.
        const QSignalBlocker quiet(_sellerChoice);
        _sellerChoice->clear();
        for (const QString &value : state.sellers)
            _sellerChoice->addItem(sellerShown(value), value);
        _shownSellers = state.sellers;
    }
    _sellerChoice->setPlaceholderText(t.ui(QStringLiteral("seller")));
    // indexOf gives -1 for a seller that is not in the list. That deselects the drop-down, and the
    // placeholder text is seen instead.
    _sellerChoice->setCurrentIndex(int(state.sellers.indexOf(state.seller)));
    _sellerChoice->setAccessibleName(t.ui(QStringLiteral("seller")));

    // Warehouse: the loaded warehouses in reply order; disabled while there are none.
    _warehouseCaption->setText(t.ui(QStringLiteral("warehouse")));
    if (_shownWarehouses != state.warehouses.keys()) {
        const QSignalBlocker quiet(_warehouseChoice);
        _warehouseChoice->clear();
        // A warehouse without a name is listed under its code. The code is the item data in either
        // case, and it is what setWarehouse receives.
        for (const QString &code : state.warehouses.keys())
            _warehouseChoice->addItem(state.warehouses.value(code).value_or(code), code);
        _shownWarehouses = state.warehouses.keys();
    }
    _warehouseChoice->setPlaceholderText(t.ui(QStringLiteral("warehouse")));
    _warehouseChoice->setCurrentIndex(int(state.warehouses.keys().indexOf(state.warehouse)));
    _warehouseChoice->setEnabled(!state.warehouses.isEmpty());
    _warehouseChoice->setAccessibleName(t.ui(QStringLiteral("warehouse")));

    // Series: a drop-down of the loaded series, else a free input.
    _seriesCaption->setText(t.ui(QStringLiteral("series")));
    const bool seriesList = !state.seriesOptions.isEmpty();
    _seriesChoice->setVisible(seriesList);
    _seriesInput->setVisible(!seriesList);
    // While the series of the chosen document type are being read, the series shown may not be the ones that
    // count: the operator sees them greyed until the reply is in (the close key refuses to go on until then).
    _seriesChoice->setEnabled(!state.loadingSeries);
    _seriesInput->setEnabled(!state.loadingSeries);
    if (_shownSeries != state.seriesOptions) {
        const QSignalBlocker quiet(_seriesChoice);
        _seriesChoice->clear();
        for (const QString &option : state.seriesOptions)
            _seriesChoice->addItem(option, option);
        _shownSeries = state.seriesOptions;
    }
    // The series is trimmed for the search, so " A " still selects the option "A". The free input
    // below shows the text untrimmed, since cutting a blank while the operator types would move
    // the cursor.
    _seriesChoice->setCurrentIndex(int(state.seriesOptions.indexOf(state.seriesController.trimmed())));
    _showText(_seriesInput, state.seriesController);
    _seriesChoice->setAccessibleName(t.ui(QStringLiteral("series")));
    _seriesInput->setAccessibleName(t.ui(QStringLiteral("series")));
}

// Works in two steps: it first describes the wanted rows as plain data, then compares that
// description with the last one shown and builds widgets only if they differ. New content belongs
// in the first step, or the comparison will not notice it.
void ClassicPaymentScreen::_redrawSummary()
{
    _ClassicPaymentScreenState &state = *_state;
    const PosText &t = state.text();
    const qreal s = scale();

    struct Row
    {
        QString name;
        QStringList columns;
        bool bold = false;
        int part = -1; // the tender it shows, tappable
        bool rule = false;
    };
    QList<Row> rows;
    // One single column, so the two headings are kept apart by blanks inside the text and not by
    // the column layout.
    rows << Row{QStringLiteral("payment-summary-header"),
                {t.ui(QStringLiteral("paymentTypeShort")) + QStringLiteral("  *               ")
                 + t.ui(QStringLiteral("value"))},
                true};
    // The index becomes part of the row's name and of its tap. It cannot go stale: removing a
    // tender changes the number of rows, the signature then differs, and the rows are rebuilt with
    // new indices.
    for (int i = 0; i < state.paymentParts.size(); ++i) {
        const ClassicPaymentTender &part = state.paymentParts.at(i);
        rows << Row{QStringLiteral("payment-part-%1").arg(i),
                    {part.methodCode, part.methodLabel, part.amount.text() + QStringLiteral(" €")},
                    false, i};
    }
    rows << Row{{}, {}, false, -1, true};
    rows << Row{QStringLiteral("payment-summary-discounts"), {t.ui(QStringLiteral("discounts"))}};
    rows << Row{QStringLiteral("payment-summary-total"),
                {t.amountLabel(QStringLiteral("total")), state.payableTotal().text()},
                true};
    rows << Row{{}, {}, false, -1, true};
    rows << Row{QStringLiteral("payment-summary-heads"),
                {t.ui(QStringLiteral("quantityShort")), t.ui(QStringLiteral("description")), QStringLiteral("%"),
                 t.ui(QStringLiteral("valueShort"))},
                true};

    // Rebuilt only when something in it changed, so a tap on a row is not lost to a redraw of the same rows.
    QStringList signature{QString::number(s)};
    for (const Row &row : rows)
        signature << row.name + u'|' + row.columns.join(u'|');
    if (signature == _shownSummary)
        return;
    _shownSummary = signature;

    // Empties the layout from the front, including the stretch at the end, which has no widget.
    // Taking an item out does not delete its widget, so the two are disposed of separately.
    while (QLayoutItem *item = _summaryRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old row lives on until the event loop deletes it. Without a name it cannot be
            // found in place of the new row of the same name, and hidden it is not painted over
            // it.
            w->setObjectName({});
            w->hide();
            w->deleteLater(); // a row may be handling the very tap that removes it
        }
        delete item;
    }
    for (const Row &row : rows) {
        SummaryRow *widget = nullptr;
        if (row.rule)
            widget = SummaryRow::rule(s);
        else if (row.part >= 0)
            widget = new SummaryRow(row.columns, row.bold, s, [this, i = row.part] { _state->removePaymentPart(i); });
        else
            widget = new SummaryRow(row.columns, row.bold, s);
        widget->setObjectName(row.name);
        _summaryRows->addWidget(widget);
        widget->show();
    }
    // The stretch takes up the spare height, so a few rows stay together at the top. activate()
    // then lays them out at once instead of on the next pass of the event loop.
    _summaryRows->addStretch(1);
    _summaryRows->activate();
}

// Fills the fields of the credited document and shows them for a credit note only. Texts are
// updated while hidden too, so the block is right when it appears.
void ClassicPaymentScreen::_redrawCreditNote()
{
    _ClassicPaymentScreenState &state = *_state;
    const PosText &t = state.text();
    const bool shown = state._isCreditNote();
    for (QWidget *w : std::initializer_list<QWidget *>{_originTypeCaption, _originType, _originSeriesCaption,
                                                       _originNumberCaption, _originSeries, _originNumber,
                                                       _reasonCaption, _reason})
        w->setVisible(shown);
    _originTypeCaption->setText(t.ui(QStringLiteral("documentType")));
    if (_originType->count() == 0) {
        const QSignalBlocker quiet(_originType);
        _originType->addItem(t.ui(QStringLiteral("originalSalesInvoice")), QStringLiteral("VB"));
        _originType->addItem(t.ui(QStringLiteral("originalReceipt")), QStringLiteral("RC"));
    }
    _originType->setPlaceholderText(t.ui(QStringLiteral("selectDocumentType")));
    // The indices must follow the order in which the two items were added above: "VB" is 0 and
    // "RC" is 1. Another value gives -1, which shows the placeholder and asks for a choice.
    _originType->setCurrentIndex(state.originalDocType == u"VB" ? 0 : state.originalDocType == u"RC" ? 1 : -1);
    _originSeriesCaption->setText(t.ui(QStringLiteral("series")));
    _originNumberCaption->setText(t.ui(QStringLiteral("number")));
    _reasonCaption->setText(t.ui(QStringLiteral("reason")));
    // The accessible names are copied from the captions, so these lines have to come after the
    // captions have been set.
    _originType->setAccessibleName(_originTypeCaption->text());
    _originSeries->setAccessibleName(_originSeriesCaption->text());
    _originNumber->setAccessibleName(_originNumberCaption->text());
    _reason->setAccessibleName(_reasonCaption->text());
    _showText(_originSeries, state.originalSeriesController);
    _showText(_originNumber, state.originalNumberController);
    _showText(_reason, state.creditNoteReasonController);
}
