/*
 * Lays out the delivery page once and afterwards repaints its contents from the state object. Keys
 * and edits are forwarded to the state, which answers with changed(); that signal leads to
 * _redraw(), which refreshes captions, map, message and list in one go. The input's text travels
 * separately, through addressTextSet, so that ordinary redraws leave the user's typing alone. The
 * rows of the address list are rebuilt only when the addresses or the size of the page change.
 * Leaving the page disposes the state first, which silences late replies and the pending timer.
 */
#include "classic_delivery_screen.h"

#include "app_context.h"
#include "classic_brand_header.h"
#include "classic_button.h"
#include "detach.h"
#include "front_style.h"
#include "page_answer.h"
#include "classic_delivery_map.h"
#include "classic_text_box.h"
#include "navigator.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString greySprite = QStringLiteral("pos_botoes_cinza_peq.png");
QColor colour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("checkout")).colour(role);
}
constexpr qreal rowHeight = 46;
constexpr qreal rowPadding = 8;
constexpr qreal addressSize = 14;
constexpr qreal codeSize = 12;
constexpr qreal pinSide = 22;
constexpr auto spinnerStep = std::chrono::milliseconds(80);

// Sizes are given in canvas units and multiplied by the scale: 14 at a scale of 1.5 gives 21
// pixels. The lower bound of 1 is needed because Qt rejects a pixel size of zero.
QFont canvasFont(qreal size, bool bold, qreal scale)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(size * scale)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// One address of the list: the address in bold, under it its code, a map pin at the end, a thin rule below.
class AddressRow final : public QWidget
{
public:
    AddressRow(QString address, QString codeLine, qreal scale, std::function<void()> onTap)
        : _address(std::move(address)), _codeLine(std::move(codeLine)), _scale(scale), _onTap(std::move(onTap))
    {
        setFixedHeight(qRound(rowHeight * _scale));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_address);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (_onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = _scale;
        const qreal pin = pinSide * s;
        // At scale 1 a row 285 wide has its text from 8 to 247 and the pin from 255 to 277, which
        // leaves a padding of 8 at both ends and between them.
        const QRectF text(rowPadding * s, 0, width() - pin - 3 * rowPadding * s, height());
        p.setPen(QColor::fromRgba(ClassicTextBox::textColor));
        QFont bold = canvasFont(addressSize, true, s);
        p.setFont(bold);
        const QFontMetricsF boldMetrics(bold);
        // Without a code line the address is centred vertically; with one it moves up to make room
        // for the second line.
        const qreal top = _codeLine.isEmpty() ? (height() - boldMetrics.height()) / 2 : 6 * s;
        p.drawText(QRectF(text.left(), top, text.width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   boldMetrics.elidedText(_address, Qt::ElideRight, text.width()));
        if (!_codeLine.isEmpty()) {
            const QFont small = canvasFont(codeSize, false, s);
            p.setFont(small);
            const QFontMetricsF smallMetrics(small);
            p.drawText(QRectF(text.left(), top + boldMetrics.height() + 2 * s, text.width(), smallMetrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(_codeLine, Qt::ElideRight, text.width()));
        }
        // The map pin: a drop with a hole.
        const QRectF icon(width() - pin - rowPadding * s, (height() - pin) / 2, pin, pin);
        const qreal r = icon.width() * 0.32;
        const QPointF centre(icon.center().x(), icon.top() + r + icon.height() * 0.08);
        // The outline starts at the tip below, runs to the lower right of the circle at -60
        // degrees and follows it counterclockwise for 300 degrees to the lower left. The open 60
        // degrees at the bottom are closed by the two straight sides that meet at the tip.
        QPainterPath drop;
        drop.moveTo(icon.center().x(), icon.bottom() - icon.height() * 0.04);
        drop.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -60, 300);
        drop.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour(QStringLiteral("pin")));
        p.drawPath(drop);
        p.setBrush(colour(QStringLiteral("surface")));
        p.drawEllipse(centre, r * 0.42, r * 0.42);
        // The rule is at least one pixel thick, so it does not fade away when the canvas is scaled
        // below 1.
        p.fillRect(QRectF(0, height() - qMax<qreal>(1, s), width(), qMax<qreal>(1, s)), colour(QStringLiteral("rule")));
    }

private:
    QString _address;
    QString _codeLine;
    qreal _scale;
    std::function<void()> _onTap;
};

// A turning ring while the addresses load.
class Spinner final : public QWidget
{
public:
    Spinner()
    {
        _timer.setInterval(spinnerStep);
        // Each step turns the ring by 30 degrees, so a full turn takes 12 steps of 80 ms, about
        // one second.
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the ring is visible, so a hidden spinner causes no repaints.
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring is inset by its pen width on every side so that the stroke is not cut off: 40
        // pixels across give a pen of 4.
        const qreal w = qMax<qreal>(2, width() / 10.0);
        p.setPen(QPen(colour(QStringLiteral("spinner")), w, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counterclockwise. The negated start angle
        // therefore makes the three-quarter ring turn clockwise.
        p.drawArc(QRectF(rect()).adjusted(w, w, -w, -w), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};
} // namespace

ClassicDeliveryScreen::ClassicDeliveryScreen(GlobalData data, std::optional<PosEntitySearchResult> entity,
                                             ClassicBrand brand, Navigator *navigator, QWidget *parent)
    : ClassicCanvas(parent),
      _state(std::make_unique<_ClassicDeliveryScreenState>(std::move(data), std::move(entity), std::move(brand),
                                                           PosText::current())),
      _navigator(navigator)
{
    setObjectName(QStringLiteral("classic-delivery-screen"));
    FrontStyle::of(QStringLiteral("checkout")).applyTo(this);
    setBackground(QPixmap(QStringLiteral(":/assets/classic/pos_base.png")));
    // The widgets must exist before the signals are connected, since _redraw() uses them without
    // checking for null.
    _build();
    connect(_state.get(), &_ClassicDeliveryScreenState::changed, this, &ClassicDeliveryScreen::_redraw);
    // Setting the text from code does not raise textEdited, so a picked or cleared address does
    // not start the typing delay again.
    connect(_state.get(), &_ClassicDeliveryScreenState::addressTextSet, this,
            [this] { _address->setText(_state->addressText); });
    // The load starts after the connections are in place, so its first changed() already shows the
    // spinner.
    detach(_state->_load(), "load");
    // Without a customer _load() ends without a signal; this call gives the page its captions in
    // that case too.
    _redraw();
}

ClassicDeliveryScreen::~ClassicDeliveryScreen()
{
    _state->dispose();
    // The state is a member and is destroyed after this body has run. Disconnecting it first keeps
    // its signals from reaching a page that is already half destroyed.
    _state->disconnect(this);
}

QCoro::Task<void> ClassicDeliveryScreen::open(Navigator *navigator, GlobalData data,
                                              std::optional<PosEntitySearchResult> entity, ClassicBrand brand)
{
    if (!navigator)
        co_return;
    auto *screen = new ClassicDeliveryScreen(std::move(data), std::move(entity), std::move(brand), navigator);
    auto shown = pushUntilGone(navigator, screen, QStringLiteral("delivery"));
    co_await shown;
}

void ClassicDeliveryScreen::pop()
{
    // A second tap on the back key ends here, and the check of the top page below keeps another
    // page from being closed in place of this one.
    if (_popped)
        return;
    _popped = true;
    _state->dispose();
    // A page built without a navigator falls back to the application's own.
    Navigator *navigator = _navigator ? _navigator : AppContext::instance().navigator;
    if (navigator && navigator->top() == this)
        navigator->pop();
}

void ClassicDeliveryScreen::showEvent(QShowEvent *event)
{
    ClassicCanvas::showEvent(event);
    // The constructor started with PosText::current(); each time the page is shown, the texts are
    // looked up again for this widget and all captions are redrawn.
    _state->setText(PosText::of(this));
    _redraw();
}

void ClassicDeliveryScreen::resizeEvent(QResizeEvent *event)
{
    ClassicCanvas::resizeEvent(event);
    // The row layout exists only after _build(), and a resize may come earlier. Emptying the
    // remembered addresses gets past the comparison in _addressList() that would otherwise keep
    // rows of the old height.
    if (_rows) {
        _shownAddresses.clear(); // row heights follow the scale
        _addressList();
    }
}

ClassicTextBox *ClassicDeliveryScreen::_textBox(const QString &name, const QRectF &rect, qreal size, bool bold)
{
    ClassicTextBox::Style style;
    style.size = size;
    style.bold = bold;
    auto *box = new ClassicTextBox(style);
    box->setObjectName(name);
    place(box, rect);
    return box;
}

// Creates every widget once, at fixed canvas coordinates and mostly without text, which _redraw()
// supplies. The columns share their edges: the map spans 325 to 935, and the browser key under it
// ends at 735 + 200 = 935 as well.
void ClassicDeliveryScreen::_build()
{
    _header = new ClassicBrandHeader(_state->brand());
    place(_header, QRectF(10, 4, 255, 70));
    _title = _textBox(QStringLiteral("delivery-title"), QRectF(14, 62, 250, 15), 12);
    _back = new ClassicButton;
    _back->setObjectName(QStringLiteral("delivery-back"));
    place(_back, QRectF(284, 20, 175, 45));
    _heading = _textBox(QStringLiteral("delivery-heading"), QRectF(515, 35, 260, 28), 22, true);
    _entityCaption = _textBox(QStringLiteral("delivery-entity-caption"), QRectF(20, 105, 90, 20), 13, true);
    _entityLine = _textBox(QStringLiteral("delivery-entity"), QRectF(120, 101, 720, 28), 18, true);
    _addressCaption = _textBox(QStringLiteral("delivery-address-caption"), QRectF(20, 145, 90, 20), 13, true);

    _address = new QLineEdit;
    _address->setObjectName(QStringLiteral("delivery-address"));
    _address->setProperty("role", QStringLiteral("address"));
    place(_address, QRectF(120, 136, 470, keyHeight), 14);
    // textEdited reports only the user's own edits, which start the delay; the Enter key below
    // locates at once.
    connect(_address, &QLineEdit::textEdited, _state.get(), &_ClassicDeliveryScreenState::_addressChanged);
    connect(_address, &QLineEdit::returnPressed, _state.get(), &_ClassicDeliveryScreenState::_locate);

    _locate = new ClassicButton;
    _locate->setObjectName(QStringLiteral("delivery-locate"));
    place(_locate, QRectF(610, 136, 110, keyHeight));
    _clear = new ClassicButton;
    _clear->setObjectName(QStringLiteral("delivery-clear"));
    place(_clear, QRectF(735, 136, 110, keyHeight));

    ClassicTextBox::Style rule;
    // The divider is a text box without text, one unit high, that shows only its background.
    rule.background = colour(QStringLiteral("rule"));
    auto *line = new ClassicTextBox(rule);
    line->setObjectName(QStringLiteral("delivery-rule"));
    place(line, QRectF(20, 190, 870, 1));

    _list = new QScrollArea;
    _list->setObjectName(QStringLiteral("delivery-addresses"));
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setProperty("role", QStringLiteral("list"));
    auto *rows = new QWidget;
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // This stretch stays the last item and pushes the rows to the top. _addressList() counts on it
    // being there.
    _rows->addStretch(1);
    _list->setWidget(rows);
    place(_list, QRectF(20, 205, 285, 330));

    _map = new ClassicDeliveryMap;
    place(_map, QRectF(325, 205, 610, 330), 14);

    _browser = new ClassicButton;
    _browser->setObjectName(QStringLiteral("delivery-open-maps"));
    place(_browser, QRectF(735, 545, 200, keyHeight));

    _progress = new Spinner;
    _progress->setObjectName(QStringLiteral("delivery-loading"));
    // The spinner lies within the area of the list, which is hidden while there are no addresses.
    place(_progress, QRectF(120, 255, 40, 40));

    _message = _textBox(QStringLiteral("delivery-message"), QRectF(20, 545, 690, 25), 14, true);
}

// Runs on every change, so each step has to be harmless when repeated: the map and the list ignore
// unchanged values. The input's text is deliberately not set here.
void ClassicDeliveryScreen::_redraw()
{
    const _ClassicDeliveryScreenState &state = *_state;
    const PosText &t = state.text();
    _title->setText(t.ui(QStringLiteral("delivery")));
    _back->configure(t.ui(QStringLiteral("back")), greySprite, [this] { pop(); }, false, 14);
    _heading->setText(t.ui(QStringLiteral("deliveryAddress")));
    _entityCaption->setText(t.ui(QStringLiteral("entity")));
    _entityLine->setText(state._entityText());
    _addressCaption->setText(t.ui(QStringLiteral("address")));
    _address->setAccessibleName(_addressCaption->text());
    _locate->configure(t.ui(QStringLiteral("locate")), greySprite, [this] { _state->_locate(); });
    _clear->configure(t.ui(QStringLiteral("clear")), greySprite, [this] { _state->clear(); });
    // The browser gets what stands in the input at the moment of the tap, even if the map has not
    // caught up with it yet.
    _browser->configure(t.ui(QStringLiteral("openGoogleMaps")), greySprite,
                        [this] { detach(_state->_openMaps(_address->text()), "openMaps"); });
    _map->setHint(t.ui(QStringLiteral("addressMapHint")));
    _map->setAddress(state.mapAddress);
    _progress->setVisible(state.loading);
    _message->setText(state.message);
    _message->setVisible(!state.message.isEmpty() && !state.loading);
    _addressList();
}

void ClassicDeliveryScreen::_addressList()
{
    const _ClassicDeliveryScreenState &state = *_state;
    // Visibility is set before the comparison, so it is right even when no row has to be rebuilt.
    _list->setVisible(!state.addresses.isEmpty());
    // Tapping a row leads through pick() back to this method while the row is still handling the
    // mouse event. The addresses are unchanged then, so this return keeps the row from being
    // deleted inside its own handler.
    if (state.addresses == _shownAddresses)
        return;
    // Stops at the stretch: three rows make four items, and the loop runs three times. takeAt()
    // passes on the layout item but not the widget it holds, so both are deleted.
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < state.addresses.size(); ++i) {
        // The row's callback keeps its own copy, so a tap does not depend on the list's later
        // contents.
        const ClassicDeliveryAddress address = state.addresses.at(i);
        const QString codeLine = address.code.isEmpty()
                                     ? QString()
                                     : state.text().literal(QStringLiteral("Morada {p0}"), {{QStringLiteral("p0"), address.code}});
        auto *row = new AddressRow(address.address, codeLine, scale(), [this, address] { _state->pick(address); });
        row->setObjectName(QStringLiteral("delivery-address-%1").arg(i));
        // Inserting at i keeps the server's order and leaves the stretch behind the last row.
        _rows->insertWidget(i, row);
    }
    _shownAddresses = state.addresses;
}
