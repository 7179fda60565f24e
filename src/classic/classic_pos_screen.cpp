/*
 * Draws the classic sale screen and passes taps and typing on to its state object. `_build` makes
 * the widgets once, at fixed canvas coordinates; from then on the state's `changed` signal runs
 * `_redraw`, which copies inputs, keypad values and captions into them. The clock and the ticket
 * lines also have shorter paths of their own, so a tick or a new line does not redraw everything.
 * Article cells are replaced when they come to hold something else, while most other widgets are
 * kept and configured again. The ticket is drawn in two layers: a panel with header and totals,
 * and a list view over it whose rows a delegate paints at the canvas scale.
 */
#include "classic_pos_screen.h"

#include "classic_command_words.h"
#include "front_style.h"

#include "classic_article_button.h"
#include "classic_article_image.h"
#include "classic_brand_header.h"
#include "classic_button.h"
#include "classic_text_box.h"
#include "classic_ticket_lines_model.h"
#include "image_cache/product_image_cache.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QAbstractItemDelegate>
#include <QListView>

namespace {
constexpr qreal fieldBorderOpacity = 0.25;
const QString greySprite = QStringLiteral("pos_botoes_cinza_peq.png");
const QString blueSprite = QStringLiteral("pos_botoes_azul_peq.png");
// One letter for each grid row, picking that row's sprite: category cell 5 is in row 5 / 2 = 2 and
// takes "c", article cell 5 is in row 1 and takes "b". Both grids have five rows, so one more row
// would need one more letter.
const QString rowLetters = QStringLiteral("abcde");

constexpr qreal topRow = ClassicCanvas::bandTopRow;
constexpr qreal bottomRow = ClassicCanvas::bandBottomRow;
constexpr qreal rowHeight = ClassicCanvas::keyHeight;
// A field's label and its value box, a little apart: each is a key of its own.
constexpr qreal fieldLabelWidth = 35;
// In a field 85 units wide the label covers 0 to 35 and the value 37 to 85, which leaves a gap of
// 2 between them.
constexpr qreal fieldValueLeft = 37;

// The ticket's position and customer keys stand in rows of the same height; the panel's rules, total and line
// list follow below them.
const QRectF ticketListRect(14, 297, 250, 214);

// fromRgba keeps the alpha of the value, which QColor's constructor from a QRgb ignores.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

QColor colour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("classic")).colour(role);
}


// Ties an entry field to its caption key, its place on the canvas and the ending of its widgets'
// object names.
struct FieldRegion
{
    ClassicField field;
    const char *labelKey;
    QRectF rect;
    const char *name;
};
// The index in this table is also the index in `_fieldLabels` and `_fieldValues`: _build fills
// them and _redraw reads them with it. Both loops count to 4, so a further entry needs those
// bounds changed too.
const FieldRegion fieldRegions[] = {
    {ClassicField::quantity, "quantityShort", {285, topRow, 85, rowHeight}, "quantity"},
    {ClassicField::value, "valueShort", {375, topRow, 85, rowHeight}, "value"},
    {ClassicField::discount, "discountShort", {285, bottomRow, 85, rowHeight}, "discount"},
    {ClassicField::reference, "referenceShort", {375, bottomRow, 85, rowHeight}, "reference"},
};

ClassicTextBox::Style textStyle(qreal size = 13, bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ClassicTextBox::Style style;
    style.size = size;
    style.bold = bold;
    style.align = align;
    return style;
}

// Spells out the two punctuation commands, so that object names stay plain words; any other
// command is appended as it is.
QString keyName(const QString &command)
{
    if (command == u",")
        return QStringLiteral("key-comma");
    if (command == u"*")
        return QStringLiteral("key-multiply");
    return QStringLiteral("key-") + command;
}

// Removes a child that may be handling the very tap that made it go.
void retire(QWidget *widget)
{
    if (!widget)
        return;
    // The widget lives on until the event loop deletes it. Without its name, a search by object
    // name finds the replacement and not this one.
    widget->setObjectName({});
    widget->hide();
    widget->deleteLater();
}

QFont canvasFont(const QString &family, qreal size, bool bold)
{
    QFont font(family);
    // setPixelSize needs a size above 0, so very small scales are held at 1: a 12-unit text at
    // scale 0.03 gives 0.36, rounds to 0 and becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}
} // namespace

// The fixed parts of the ticket panel: the total, the column header, the rules and the totals block. The line list
// lies over it as a widget of its own; the panel lets every tap through.
class ClassicTicketPanelView final : public QWidget
{
public:
    explicit ClassicTicketPanelView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ticket-panel"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Only the bands whose texts change are painted again: the lines lie over the panel, and a ticket that
    // grows by a line changes its totals, not its header.
    void display(const ClassicTicketPanelData &data, const PosText &text)
    {
        // paintEvent takes these labels by index, so their order must match it; label 0 serves
        // both the total over the lines and the last row of the totals block.
        QStringList labels{text.amountLabel(QStringLiteral("total")), text.ui(QStringLiteral("lineDescriptionShort")),
                           text.ui(QStringLiteral("quantityShort")), text.ui(QStringLiteral("valueShort")),
                           text.amountLabel(QStringLiteral("subtotal")), text.amountLabel(QStringLiteral("tax"))};
        const bool labelsChanged = labels != _labels;
        const bool totalChanged = data.total != _data.total;
        const bool totalsChanged = totalChanged || data.subtotal != _data.subtotal || data.tax != _data.tax;
        // Measured before the new lines are stored. When the first line arrives the block moves
        // from 310 to 516, and both places need painting: the old one to be cleared, the new one
        // to be filled.
        const QRectF totalsBefore = totalsRect();
        _data.subtotal = data.subtotal;
        _data.tax = data.tax;
        _data.total = data.total;
        _data.lines = data.lines;
        _labels = std::move(labels);
        const QRectF totalsNow = totalsRect();
        // New labels change the column header as well as the totals, so the whole panel is painted
        // and the separate bands are not needed.
        if (labelsChanged) {
            update();
            return;
        }
        if (totalChanged)
            update(band(totalRect));
        if (totalsChanged || totalsNow != totalsBefore) {
            update(band(totalsBefore));
            update(band(totalsNow));
        }
    }
    const ClassicTicketPanelData &data() const { return _data; }
    // Where the total over the lines and the totals block sit, in canvas units.
    static constexpr QRectF totalRect{14, 218, 250, 28};
    // Without lines the block moves up under the column header. With lines it stands below the
    // list, which ends at 297 + 214 = 511.
    QRectF totalsRect() const { return _data.lines.isEmpty() ? QRectF(14, 310, 250, 80) : QRectF(14, 516, 250, 80); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal s = ClassicCanvas::scaleOf(this);
        const auto font = [s](qreal size, bool bold) { return canvasFont(QStringLiteral("Arial"), size * s, bold); };
        const auto box = [s](qreal l, qreal t, qreal w, qreal h) { return QRectF(l * s, t * s, w * s, h * s); };
        // Draws both texts in the same rectangle, the label at its left edge and the amount at its
        // right edge.
        const auto pair = [&](const QRectF &r, const QString &label, const QString &amount, qreal size, bool bold) {
            p.setFont(font(size, bold));
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, label);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, amount);
        };
        p.setPen(argb(ClassicTextBox::textColor));
        pair(box(totalRect.left(), totalRect.top(), totalRect.width(), totalRect.height()), _labels.value(0),
             ClassicPosScreenState::money(_data.total), 22, false);
        p.fillRect(box(14, 252, 250, 1), colour(QStringLiteral("rule")));
        p.setFont(font(12, true));
        // The last 107 units of the header hold the quantity (50) and the value (57): from 157 to
        // 207 and from 207 to 264. The description has the 143 units before them.
        const QRectF header = box(14, 264, 250, 25);
        p.drawText(header.adjusted(0, 0, -107 * s, 0), Qt::AlignLeft | Qt::AlignVCenter, _labels.value(1));
        p.drawText(QRectF(header.right() - 107 * s, header.top(), 50 * s, header.height()),
                   Qt::AlignRight | Qt::AlignVCenter, _labels.value(2));
        p.drawText(QRectF(header.right() - 57 * s, header.top(), 57 * s, header.height()),
                   Qt::AlignRight | Qt::AlignVCenter, _labels.value(3));
        p.fillRect(box(14, 293, 250, 1), colour(QStringLiteral("rule")));

        const QRectF totals = totalsRect();
        const qreal small = 13 * ClassicTextBox::lineHeight;
        const qreal large = 22 * ClassicTextBox::lineHeight;
        // `top` runs in canvas units, and box() applies the scale when a row is drawn. Each row
        // moves it on by the row's height and a gap of 10.
        qreal top = totals.top();
        pair(box(totals.left(), top, totals.width(), small), _labels.value(4), ClassicPosScreenState::money(_data.subtotal),
             13, false);
        top += small + 10;
        pair(box(totals.left(), top, totals.width(), small), _labels.value(5), ClassicPosScreenState::money(_data.tax),
             13, false);
        top += small + 10;
        pair(box(totals.left(), top, totals.width(), large), _labels.value(0), ClassicPosScreenState::money(_data.total),
             22, true);
    }

private:
    // The widget's stripe across the whole panel around a band of canvas units, with room for the glyphs that
    // reach past their box.
    QRect band(const QRectF &canvasRect) const
    {
        const qreal s = ClassicCanvas::scaleOf(this);
        constexpr qreal room = 6;
        // toAlignedRect rounds outwards, so a pixel row that is only partly covered is painted
        // too. At scale 1 the band of the upper total runs from 218 - 6 = 212 to 252.
        return QRectF(0, (canvasRect.top() - room) * s, width(), (canvasRect.height() + 2 * room) * s).toAlignedRect();
    }

    ClassicTicketPanelData _data;
    // Empty until the first display(), whose six labels therefore differ and cause a full paint.
    QStringList _labels;
};

// One row of the ticket line list as the list's view draws it: number, description and details at the left,
// quantity and total at the right, on the highlight when the row's reference is the selected line.
class ClassicTicketLineDelegate final : public QAbstractItemDelegate
{
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    // The canvas scale the rows are drawn at; the view lays its rows out again when it changes.
    void setScale(qreal scale, const QModelIndex &any)
    {
        if (scale == _scale)
            return;
        _scale = scale;
        // The view lays out all of its rows on this signal, so one valid index is enough; an empty
        // list has nothing to lay out.
        if (any.isValid())
            emit sizeHintChanged(any);
    }

    // Gives the row's height at the current scale. The width is 0 because a plain vertical list
    // makes its rows as wide as the viewport.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The cast needs the view to use a ClassicTicketLinesModel directly; a proxy model in
        // between would make it invalid, here and in paint().
        const auto *lines = static_cast<const ClassicTicketLinesModel *>(index.model());
        const QStringView details = QStringView(lines->line(index.row()).details).trimmed();
        // Counted after trimming, so line breaks at the ends add no blank rows: two details have
        // one break between them and give 2, and blank details give 0.
        const int detailLines = details.isEmpty() ? 0 : int(details.count(u'\n')) + 1;
        // Must leave room for what paint() draws: 2 units of margin, the 12-unit text line, then a
        // 10-unit line for each detail. A change to those sizes there needs the same change here,
        // or the last detail would be cut off.
        const qreal height =
            qMax<qreal>(18, 4 + 12 * ClassicTextBox::lineHeight + detailLines * 10 * ClassicTextBox::lineHeight + 2);
        return {0, qRound(height * _scale)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *lines = static_cast<const ClassicTicketLinesModel *>(index.model());
        const ClassicTicketLine &line = lines->line(index.row());
        const qreal s = _scale;
        QPainter &p = *painter;
        p.save();
        // From here on coordinates count from the row's own corner. The save before and the
        // restore at the end hand the painter back to the view unchanged, as it is shared with the
        // other rows.
        p.translate(option.rect.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF row(0, 0, option.rect.width(), option.rect.height());
        if (line.waiting)
            p.setOpacity(0.6);
        // The model decides which rows are selected; the view's own selection is switched off in
        // _build, so the option's state is not looked at.
        if (lines->isSelected(index.row())) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour(QStringLiteral("selected-line")));
            p.drawRoundedRect(row, 3 * s, 3 * s);
        }
        const qreal right = row.width() - 2 * s;
        const qreal first = 12 * ClassicTextBox::lineHeight * s;
        // The cells are measured from the right edge. In a row of 250 units at scale 1 the total
        // covers 185 to 248, the quantity 150 to 185 and the description 2 to 146, 4 units short
        // of the quantity.
        const QRectF totalCell(right - 63 * s, 2 * s, 63 * s, first);
        const QRectF quantityCell(totalCell.left() - 35 * s, 2 * s, 35 * s, first);
        p.setPen(argb(ClassicTextBox::textColor));
        const QFont main = canvasFont(QStringLiteral("Arial"), 12 * s, false);
        p.setFont(main);
        const QRectF description(2 * s, 2 * s, quantityCell.left() - 6 * s, first);
        const QString text = ClassicTicketLinesModel::rowText(index.row(), line);
        // Text that is too long is cut with an ellipsis at the cell's width, so it cannot run into
        // the quantity.
        p.drawText(description, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(main).elidedText(text, Qt::ElideRight, description.width()));
        p.drawText(quantityCell, Qt::AlignRight | Qt::AlignVCenter, line.quantity);
        // A waiting line shows its quantity but leaves the total's cell blank.
        if (!line.waiting)
            p.drawText(totalCell, Qt::AlignRight | Qt::AlignVCenter, ClassicPosScreenState::money(line.total));
        const QString details = line.details.trimmed();
        if (!details.isEmpty()) {
            QFont small = canvasFont(QStringLiteral("Arial"), 10 * s, false);
            small.setItalic(line.waiting); // the mark of a line waiting for the server, drawn in full
            p.setOpacity(1);
            p.setFont(small);
            p.setPen(colour(QStringLiteral("details")));
            qreal top = 2 * s + first;
            const qreal step = 10 * ClassicTextBox::lineHeight * s;
            for (const QString &detail : details.split(u'\n')) {
                // Indented by 10 units, yet ending where the description ends: in a 250-unit row
                // it starts at 12 and is 144 - 10 = 134 wide, which again reaches 146.
                const QRectF r(12 * s, top, description.width() - 10 * s, step);
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(small).elidedText(detail.trimmed(), Qt::ElideRight, r.width()));
                top += step;
            }
        }
        p.restore();
    }

private:
    // Stays 1 until the screen passes its own scale through setScale; sizeHint and paint both use
    // it, so heights and drawing agree.
    qreal _scale = 1;
};

ClassicPosScreen::ClassicPosScreen(ClassicPosInputs inputs, QWidget *parent)
    : ClassicCanvas(parent), _state(std::make_unique<ClassicPosScreenState>(std::move(inputs)))
{
    setObjectName(QStringLiteral("classic-pos-screen"));
    FrontStyle::of(QStringLiteral("classic")).applyTo(this);
    setFocusPolicy(Qt::StrongFocus);
    setBackground(QPixmap(QStringLiteral(":/assets/classic/pos_base.png")));
    _state->setText(PosText::of(this));
    _build();
    // Connected after _build, because _redraw writes to widgets that do not exist before it. The
    // texts were set earlier for the same redraw, which reads its captions from the state.
    connect(_state.get(), &ClassicPosScreenState::changed, this, &ClassicPosScreen::_redraw);
    // A clock tick redraws just the clock and the waiting time, and nothing on a hidden screen.
    connect(_state.get(), &ClassicPosScreenState::clockChanged, this, [this] {
        if (isVisible())
            _redrawClock();
    });
    _redraw();
}

ClassicPosScreen::~ClassicPosScreen()
{
    // The state's timers and keypad go first, so no late signal reaches the half-destroyed view.
    _state->disconnect(this);
    // The disconnect has to come before this line: destroying the state could itself send a
    // signal, and by then nothing here may be called.
    _state.reset();
}

void ClassicPosScreen::setImageCache(ProductImageCache *cache)
{
    // Pictures already made hold the cache they were given when built. _redrawGrids never builds a
    // blank identity, so clearing the stored ones makes each cell differ and be replaced, with any
    // new picture using this cache.
    _imageCache = cache;
    for (auto &identity : _articleIdentity)
        identity.clear(); // new tiles on the next redraw
    _redrawGrids();
}

void ClassicPosScreen::setInputs(ClassicPosInputs inputs)
{
    // Nothing is redrawn from here directly; the widgets follow the state's `changed` signal.
    _state->setInputs(std::move(inputs));
}

void ClassicPosScreen::showEvent(QShowEvent *event)
{
    ClassicCanvas::showEvent(event);
    _state->setText(PosText::of(this));
    // Clock signals are ignored while the screen is hidden, so the time is brought up to date when
    // it is shown again.
    _state->tick();
    // The canvas itself takes the keyboard on each showing, so typing does not go to a field that
    // had the focus before.
    setFocus(Qt::OtherFocusReason);
}

void ClassicPosScreen::resizeEvent(QResizeEvent *event)
{
    ClassicCanvas::resizeEvent(event);
    // The check covers a resize that comes before _build has made the model.
    if (_lineModel)
        _redrawTicketLines(); // row heights follow the scale
}

void ClassicPosScreen::changeEvent(QEvent *event)
{
    ClassicCanvas::changeEvent(event);
    // The widgets hold finished strings, so another language needs new texts in the state and then
    // a full redraw.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) {
        _state->setText(PosText::of(this));
        _redraw();
    }
}

// Makes and places the widgets; what they show is mostly left to _redraw. The order of creation
// matters, as Qt stacks later siblings over earlier ones: the notices lie over the brand header,
// the line list over the ticket panel, and the hint, made last, over the keys.
void ClassicPosScreen::_build()
{
    ClassicPosScreenState &state = *_state;
    const auto text = [this](const QString &name, const QRectF &rect, const ClassicTextBox::Style &style) {
        auto *box = new ClassicTextBox(style);
        box->setObjectName(name);
        place(box, rect);
        return box;
    };

    _header = new ClassicBrandHeader(state.inputs().brand);
    // Remembered so that _redraw builds a new header only when the brand really changes.
    _shownBrand = state.inputs().brand;
    place(_header, QRectF(10, 4, 255, 70));
    // Notices go over the brand: there they hide neither the ticket's total nor a key.
    auto *notices = new QWidget;
    notices->setObjectName(QStringLiteral("notice-area"));
    notices->setAttribute(Qt::WA_TransparentForMouseEvents);
    place(notices, QRectF(10, 4, 255, 70));
    _operator = text(QStringLiteral("operator"), QRectF(14, 62, 250, 15), textStyle(12));

    for (int i = 0; i < 4; ++i) {
        const FieldRegion &region = fieldRegions[i];
        const QString name = QStringLiteral("field-") + QLatin1String(region.name);
        ClassicTextBox::Style label = textStyle(12, true, Qt::AlignCenter);
        _fieldLabels[i] = text(name + QStringLiteral("-label"),
                               QRectF(region.rect.left(), region.rect.top(), fieldLabelWidth, region.rect.height()), label);
        const QRectF valueRect(region.rect.left() + fieldValueLeft, region.rect.top(), region.rect.width() - fieldValueLeft,
                               region.rect.height());
        if (region.field == ClassicField::reference) {
            // The reference is typed in a line edit, so `_fieldValues` gets no box at this index;
            // _redraw must leave the loop early for this field and does so with its `continue`.
            _reference = new QLineEdit;
            _reference->setObjectName(name);
            _reference->setFrame(false);
            QFont font(QStringLiteral("Arial"));
            font.setBold(true);
            _reference->setFont(font);
            place(_reference, valueRect, 12);
            // textEdited reports typing but not setText, so when _redraw copies the keypad's value
            // back into the edit, the keypad is not called again.
            connect(_reference, &QLineEdit::textEdited, this, [this](const QString &value) {
                _state->keypad().setReference(value);
            });
            connect(_reference, &QLineEdit::returnPressed, this, [this] { _state->submitReference(); });
        } else {
            ClassicTextBox::Style value = textStyle(12, true, Qt::AlignRight | Qt::AlignVCenter);
            value.background = colour(QStringLiteral("surface"));
            value.padding = 4;
            _fieldValues[i] = text(name, valueRect, value);
        }
    }

    for (int i = 0; i < 10; ++i) {
        const auto &command = ClassicPosScreenState::commands().at(i);
        auto *button = new ClassicButton;
        button->setObjectName(QStringLiteral("command-") + command.captionKey);
        // Two rows of five: command 7 stands in the lower row at 480 + 80 * 2 = 640.
        place(button, QRectF(480 + 80 * (i % 5), i < 5 ? topRow : bottomRow, 75, rowHeight));
        _commands[i] = button;
    }

    _clock = text(QStringLiteral("clock"), QRectF(885, 19, 76, 18), textStyle(14, true, Qt::AlignCenter));
    ClassicTextBox::Style access = textStyle(12, true, Qt::AlignCenter);
    access.maxLines = 2;
    _access = text(QStringLiteral("access-time"), QRectF(885, 46, 76, 30), access);

    ClassicTextBox::Style positionLabel = textStyle(14, true);
    positionLabel.shrinkToFit = true;
    _positionLabel = text(QStringLiteral("position-label"), QRectF(14, 95, 65, 25), positionLabel);
    ClassicTextBox::Style positionBox = textStyle(23, false, Qt::AlignCenter);
    positionBox.shrinkToFit = true;
    positionBox.background = colour(QStringLiteral("surface"));
    positionBox.padding = 2;
    // The box shares its place with the line edit made next. _redraw shows one of them at most:
    // the edit where the position is typed in, the box otherwise.
    _positionBox = text(QStringLiteral("position-control"), QRectF(81, 90, 52, rowHeight), positionBox);
    _positionInput = new QLineEdit;
    _positionInput->setObjectName(QStringLiteral("position-input"));
    _positionInput->setFrame(false);
    _positionInput->setAlignment(Qt::AlignCenter);
    _positionInput->setMaxLength(ClassicPosScreenState::maxPositionDigits);
    // The validator takes digits only. It also accepts an empty text, which matters because a line
    // edit reports Return only while its validator accepts the content.
    _positionInput->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")),
                                                                _positionInput));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setItalic(true);
    _positionInput->setFont(mono);
    place(_positionInput, QRectF(81, 90, 80, rowHeight), 20);
    _positionInput->setText(state.position());
    // Reports each change while typing; Return sends the same text once more with the second
    // argument true.
    connect(_positionInput, &QLineEdit::textEdited, this, [this](const QString &value) { _state->setPositionText(value); });
    connect(_positionInput, &QLineEdit::returnPressed, this,
            [this] { _state->setPositionText(_positionInput->text(), true); });

    ClassicTextBox::Style customer = textStyle(13, false, Qt::AlignCenter);
    customer.background = colour(QStringLiteral("surface"));
    customer.padding = 4;
    _customerBox = text(QStringLiteral("customer-box"), QRectF(14, 130, 176, rowHeight), customer);
    _customerName = text(QStringLiteral("customer-name"), QRectF(14, 167, 250, 14), textStyle(11, false, Qt::AlignCenter));
    _waiting = text(QStringLiteral("waiting-time"), QRectF(14, 182, 250, 18), textStyle(12));
    ClassicTextBox::Style rule;
    rule.background = colour(QStringLiteral("rule"));
    text(QStringLiteral("rule"), QRectF(14, 205, 250, 1), rule);

    _ticketPanel = new ClassicTicketPanelView(nullptr);
    // Placed at the canvas origin, so the panel can use canvas coordinates as its own when it
    // paints and when it works out its bands.
    place(_ticketPanel, QRectF(0, 0, 280, 600));
    // A view over the lines: only the rows in sight are drawn, however long the ticket.
    _lineModel = new ClassicTicketLinesModel(this);
    // A view owns neither its delegate nor its model, so both are given the screen as parent.
    _lineDelegate = new ClassicTicketLineDelegate(this);
    _ticketLines = new QListView;
    _ticketLines->setObjectName(QStringLiteral("ticket-lines"));
    _ticketLines->setFrameShape(QFrame::NoFrame);
    _ticketLines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _ticketLines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The highlight comes from the model's selected reference and is painted by the delegate; a
    // selection kept by the view would be a second one beside it.
    _ticketLines->setSelectionMode(QAbstractItemView::NoSelection);
    _ticketLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _ticketLines->setFocusPolicy(Qt::NoFocus); // the canvas keeps the keyboard
    _ticketLines->viewport()->setCursor(Qt::PointingHandCursor);
    _ticketLines->setItemDelegate(_lineDelegate);
    _ticketLines->setModel(_lineModel);
    // A line acts when the finger lifts on the row it went down on.
    connect(_ticketLines, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The state is given the line's reference and not its row, as rows can shift when the
        // ticket is read again.
        if (index.isValid())
            _state->tapTicketLine(_lineModel->line(index.row()).reference);
    });
    place(_ticketLines, ticketListRect);

    for (int i = 0; i < ClassicPosScreenState::keyCount; ++i) {
        auto *key = new ClassicButton;
        key->setObjectName(keyName(ClassicPosScreenState::keys().at(i).command));
        // Three keys to a row: key 4 stands at 284 + 60 = 344 across and 90 + 50 = 140 down.
        place(key, QRectF(284 + 60 * (i % 3), 90 + 50 * (i / 3), 55, 45));
        _keys[i] = key;
    }
    for (int i = 0; i < ClassicPagination::categorySlots; ++i) {
        auto *cell = new ClassicButton;
        cell->setObjectName(QStringLiteral("category-cell-%1").arg(i));
        // Two cells to a row: cell 3 stands at 284 + 90 = 374 across and 340 + 50 = 390 down.
        place(cell, QRectF(284 + 90 * (i % 2), 340 + 50 * (i / 2), 85, 45));
        _categoryCells[i] = cell;
    }

    ClassicTextBox::Style status = textStyle(10);
    _status = text(QStringLiteral("status-line"), QRectF(480, 586, 475, 12), status);

    // The hint floats over the keypad's top row, lets taps through and is read out when it changes.
    ClassicTextBox::Style hint = textStyle(11, true, Qt::AlignCenter);
    hint.color = 0xFFFFFFFF;
    hint.background = colour(QStringLiteral("hint"));
    _hint = text(QStringLiteral("field-hint"), QRectF(300, 81, 160, 20), hint);
}

// Brings every widget in line with the state. It can run at any time and often, so each value and
// tap is set afresh, including the empty ones that undo an earlier redraw.
void ClassicPosScreen::_redraw()
{
    ClassicPosScreenState &state = *_state;
    const ClassicPosInputs &in = state.inputs();
    const PosText &t = state.text();
    const bool busy = in.busy;

    if (in.brand != _shownBrand) {
        // The place is read from the old header before it is retired, so the new one takes over
        // exactly the same rectangle.
        const QRectF rect = rectOf(_header);
        retire(_header);
        _header = new ClassicBrandHeader(in.brand);
        place(_header, rect);
        // A new child starts on top of its siblings; lowered, it goes back beneath the notices and
        // the operator's name, which overlap its area.
        _header->lower();
        _shownBrand = in.brand;
    }
    _operator->setText(in.user.trimmed().isEmpty() ? QStringLiteral("POS") : in.user.trimmed());

    // entry fields
    ClassicKeypad &keypad = state.keypad();
    for (int i = 0; i < 4; ++i) {
        const ClassicField field = fieldRegions[i].field;
        ClassicTextBox *label = _fieldLabels[i];
        label->setText(t.ui(QLatin1String(fieldRegions[i].labelKey)));
        label->setAccessibleDescription(t.ui(QStringLiteral("select")) + u' ' + state.hintText(field));
        if (field == ClassicField::reference) {
            _reference->setAccessibleName(label->text());
            label->setTap([this] { _state->tapReferenceLabel(); });
            // Written only when it differs: setText moves the cursor to the end, which would
            // disturb an operator correcting the middle of a reference.
            if (_reference->text() != keypad.value(field))
                _reference->setText(keypad.value(field));
            continue;
        }
        label->setTap([this, field] { _state->selectField(field); });
        ClassicTextBox *value = _fieldValues[i];
        // Starts from the box's present style, so a border set by an earlier redraw is still in it
        // and has to be reset once the field is no longer selected.
        ClassicTextBox::Style style = value->style();
        if (keypad.selectedField() == field) {
            QColor border = colour(QStringLiteral("field-border"));
            border.setAlphaF(fieldBorderOpacity);
            style.border = border;
        } else {
            style.border.reset();
        }
        value->setStyle(style);
        value->setText(keypad.value(field));
        value->setTap([this, field] { _state->selectField(field); });
    }
    _hint->setVisible(bool(state.fieldHint()));
    if (state.fieldHint()) {
        _hint->setText(*state.fieldHint());
        _hint->raise();
    }

    // command buttons
    for (int i = 0; i < 10; ++i) {
        const auto &command = ClassicPosScreenState::commands().at(i);
        ClassicButton *button = _commands[i];
        button->setVisible(!(command.hiddenWhenEntryOnly && in.entryOnly));
        // The mode in force lights up its own command: "I" the insert key, "E" the remove key.
        const bool selected = (command.command == ClassicCommandWord::insert && in.mode == u"I")
                              || (command.command == ClassicCommandWord::remove && in.mode == u"E");
        ClassicButton::Tap tap;
        // While busy the tap stays empty, so the key has nothing to run. As taps are set on each
        // redraw, it returns with the first one after the work has ended. The word is captured by
        // copy and does not depend on the loop's variables.
        if (!busy)
            tap = [this, word = command.command] { _state->action(word); };
        button->configure(t.ui(command.captionKey), greySprite, tap, selected, 12);
    }

    _access->setText(ClassicPosScreenState::accessText(in.accessTime));

    // position area
    const bool positionShown = !in.isMesaZero;
    _positionLabel->setVisible(positionShown);
    _positionLabel->setText(in.positionCaption == ClassicPosInputs::commandCaption ? t.ui(QStringLiteral("command"))
                                                                                  : t.ui(QStringLiteral("position")));
    const bool card = state.cardPositionField();
    _positionInput->setAccessibleName(_positionLabel->text());
    // On a table-zero terminal neither the edit nor the box is visible; elsewhere
    // cardPositionField() picks one of the two.
    _positionInput->setVisible(positionShown && card);
    _positionBox->setVisible(positionShown && !card);
    // A command-card number gets 80 units, the width of the line edit in the same place; a table
    // number gets 52.
    setRect(_positionBox, QRectF(81, 90, in.positionCaption == ClassicPosInputs::commandCaption ? 80 : 52, rowHeight));
    // The comparison keeps the cursor still while the operator types; if the state holds another
    // text than the edit, that text wins and the cursor goes to its end.
    if (_positionInput->text() != state.position()) {
        _positionInput->setText(state.position());
        _positionInput->setCursorPosition(int(_positionInput->text().size()));
    }
    _positionInput->setEnabled(!busy);
    _positionBox->setText(state.position());
    // The tap depends on both conditions and is otherwise replaced by an empty one, since a tap
    // from an earlier redraw would stay in force.
    if (state.choosesPosition() && !busy)
        _positionBox->setTap([this] { _state->tapPosition(); });
    else
        _positionBox->setTap({});

    // customer
    _customerBox->setVisible(!in.entryOnly);
    _customerBox->setText(in.customerTaxId);
    // This tap depends on the callback alone: unlike the position's, it is kept while the
    // workspace is busy.
    if (in.onEditVat)
        _customerBox->setTap([this] { _state->tapCustomer(); });
    else
        _customerBox->setTap({});
    _customerName->setVisible(!in.entryOnly && !in.customerName.trimmed().isEmpty());
    _customerName->setText(in.customerName.trimmed());

    // keypad keys
    for (int i = 0; i < ClassicPosScreenState::keyCount; ++i) {
        const auto &key = ClassicPosScreenState::keys().at(i);
        ClassicButton *button = _keys[i];
        const bool quick = key.command == ClassicCommandWord::quick;
        button->setVisible(!(quick && in.entryOnly));
        const QString sprite = key.command == ClassicCommandWord::close ? QStringLiteral("pos_botoes_linha_c_peq.png")
                               : quick                 ? QStringLiteral("pos_botoes_linha_e_peq.png")
                                                       : blueSprite;
        ClassicButton::Tap tap;
        if (!busy)
            tap = [this, i] { _state->tapKey(i); };
        // A key without a caption key shows its command as it stands, untranslated.
        button->configure(key.captionKey.isEmpty() ? key.command : t.ui(key.captionKey), sprite, tap, false,
                          key.command == ClassicCommandWord::close ? 15 : 14);
    }

    _status->setVisible(bool(in.statusMessage));
    _status->setText(in.statusMessage.value_or(QString()));

    // These three can also run on their own: the clock on a tick, the grids after a change of
    // image cache, the ticket's lines when the panel's value changes.
    _redrawClock();
    _redrawGrids();
    _redrawTicket();
}

void ClassicPosScreen::_redrawClock()
{
    _clock->setText(ClassicPosScreenState::clockText(_state->now()));
    _waiting->setText(_state->waitingText());
}

void ClassicPosScreen::_redrawGrids()
{
    ClassicPosScreenState &state = *_state;
    const ClassicPosInputs &in = state.inputs();
    const bool busy = in.busy;

    const ClassicPagination categories = state.categoryPaging();
    for (int i = 0; i < ClassicPagination::categorySlots; ++i) {
        ClassicButton *cell = _categoryCells[i];
        ClassicButton::Tap tap;
        // On a paged grid cells 0 and 1 are page keys, and item() gives none for them; they have
        // to be handled here before an item is looked up.
        if (categories.paged() && i < 2) {
            if (!busy)
                tap = [this, i] { _state->tapCategoryCell(i); };
            cell->configure(categories.label(i), QStringLiteral("pos_botoes_linha_e_peq.png"), tap, false, 12);
            continue;
        }
        const QString sprite = QStringLiteral("pos_botoes_linha_%1_peq.png").arg(rowLetters.at(i / 2));
        const auto item = categories.item(i);
        // A category without a usable name is drawn as an empty cell but still takes its place, so
        // the ones after it do not move up and a cell's number keeps matching the paging.
        if (item && ClassicPosScreenState::usableName(in.categories.at(*item).name)) {
            const ClassicCategory &category = in.categories.at(*item);
            if (!busy)
                tap = [this, i] { _state->tapCategoryCell(i); };
            cell->configure(category.name, sprite, tap, category.code == state.selectedCategory(), 12);
        } else {
            cell->configure({}, sprite, {}, false, 12);
        }
    }

    const ClassicPagination articles = state.articlePaging();
    for (int i = 0; i < ClassicPagination::articleSlots; ++i) {
        // Five tiles to a row: cell 7 stands at 480 + 96 * 2 = 672 across and 90 + 100 = 190 down.
        const QRectF rect(480 + 96 * (i % 5), 90 + 100 * (i / 5), 91, 95);
        const QString sprite = QStringLiteral("pos_botoes_linha_%1.png").arg(rowLetters.at(i / 5));
        QString identity;
        std::optional<ClassicArticle> article;
        if (articles.paged() && i < 2) {
            identity = QStringLiteral("page-%1").arg(i);
        } else if (const auto item = articles.item(i);
                   item && ClassicPosScreenState::usableArticle(in.articles.at(*item))) {
            article = in.articles.at(*item);
            // The category, the page, the cell and the code together name what the tile shows, so
            // moving to another page or category makes new tiles even when the same article
            // appears there.
            identity = QStringList{QStringLiteral("article"), state.selectedCategory(),
                                   QString::number(state.articlePage()), QString::number(i), article->code}
                           .join(u'-');
        } else {
            identity = QStringLiteral("empty");
        }
        // A cell keeps its widget while its identity stays the same. The identity also settles the
        // widget's type, an article button for an article and a plain button for page keys and
        // empty cells; the casts below rely on that.
        if (!_articleCells[i] || _articleIdentity[i] != identity) {
            retire(_articleCells[i]);
            QWidget *cell = article ? new ClassicArticleButton : new ClassicButton;
            cell->setObjectName(QStringLiteral("article-cell-%1").arg(i));
            place(cell, rect);
            // A new cell would otherwise lie on top of its siblings; this puts it back below the
            // status line.
            cell->stackUnder(_status);
            _articleCells[i] = cell;
            _articleIdentity[i] = identity;
        }
        if (articles.paged() && i < 2) {
            auto *page = static_cast<ClassicButton *>(_articleCells[i].data());
            ClassicButton::Tap tap;
            if (!busy)
                tap = [this, i] { _state->tapArticleCell(i); };
            page->configure(articles.label(i), QStringLiteral("pos_botoes_linha_e.png"), tap, false, 12);
        } else if (article) {
            // Runs for a tile that was kept as well, because the name or the picture can change
            // while the code, and so the identity, stays the same.
            auto *tile = static_cast<ClassicArticleButton *>(_articleCells[i].data());
            // also while busy: the workspace judges the insert
            tile->setArticle(article->name, sprite, [this, i] { _state->tapArticleCell(i); });
            if (article->imageUri) {
                // A picture already in the tile is handed the article again instead of being built
                // anew on each redraw; a tile without one gets one that uses the present cache.
                auto *picture = tile->findChild<ClassicArticleImage *>();
                if (picture)
                    picture->setArticle(in.imageScope, *article);
                else
                    tile->setContent(new ClassicArticleImage(in.imageScope, *article, _imageCache));
            } else {
                // Removes the picture of a kept tile whose article no longer has one.
                tile->setContent(nullptr);
            }
        } else {
            static_cast<ClassicButton *>(_articleCells[i].data())->configure({}, sprite, {}, false, 12);
        }
    }
    // Cells replaced above may have changed the stacking, so the hint is put on top again.
    _hint->raise();
}

void ClassicPosScreen::_redrawTicket()
{
    const ClassicPosInputs &in = _state->inputs();
    // Listens to one panel at a time. When the inputs bring another, the old connection has to go
    // first, or changes in the former panel would go on redrawing this screen.
    if (_listened != in.ticketPanel) {
        if (_listened)
            disconnect(_listened.data(), nullptr, this, nullptr);
        _listened = in.ticketPanel;
        if (_listened)
            connect(_listened.data(), &ValueNotifier::changed, this, [this] { _redrawTicketLines(); });
    }
    // Runs for an unchanged panel too, because the waiting lines, the selected line or the
    // language may have changed without it.
    _redrawTicketLines();
}

// The panel's lines: the model takes the rows that changed (a line added is one row more), the view draws the
// rows in sight and keeps its scroll position.
void ClassicPosScreen::_redrawTicketLines()
{
    static const ClassicTicketPanelData none;
    // Without a panel an empty ticket is drawn. It is static, so the reference stays valid and
    // nothing is built anew on each call.
    const ClassicTicketPanelData &data = _listened ? _listened->value() : none;
    // The lines tapped and not yet read back follow the ticket's, for display only.
    const QList<ClassicTicketLine> &waiting = _state->inputs().waitingLines;
    if (waiting.isEmpty()) {
        _ticketPanel->display(data, _state->text());
        _lineModel->setLines(data.lines);
    } else {
        // Works on a copy, so the waiting lines never get into the panel's own value. Subtotal,
        // tax and total stay the panel's: with one waiting line on an empty ticket the totals
        // block moves down to 516, but its amounts do not change.
        ClassicTicketPanelData shown = data;
        shown.lines += waiting;
        _ticketPanel->display(shown, _state->text());
        _lineModel->setLines(shown.lines);
    }
    _lineModel->setSelectedReference(_state->selectedLine());
    // Comes after setLines, so that index(0) is valid as soon as there is a row and the view can
    // be told of a new scale.
    _lineDelegate->setScale(scale(), _lineModel->index(0));
    // On an empty ticket the totals block stands at 310 to 390, inside the list's area of 297 to
    // 511, so the list has to be hidden to leave it in sight.
    _ticketLines->setVisible(_lineModel->rowCount() > 0);
}
