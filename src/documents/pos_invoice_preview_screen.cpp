/*
 * Shows a document as a sheet of paper on a scrolling page, with keys to print it, open its PDF,
 * send it by e-mail and choose the paper width and second language. A click goes to the state
 * object, whose changed signal runs _redraw, and that sets keys, language menu and paper from the
 * state. _build must run first, since _retranslate and _redraw use the widgets it makes; _redraw
 * follows _retranslate because the e-mail label is set there. open() pushes the screen and waits
 * for the answer that leave() gives: true after a print, false when the user goes back.
 */
#include "pos_invoice_preview_screen.h"

#include "app_context.h"
#include "detach.h"
#include "document_paper.h"
#include "front_style.h"
#include "navigator.h"
#include "page_back_key.h"
#include "pos_locale_catalog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A colour of the documents front's palette.
QColor documentsColour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("documents")).colour(role);
}
constexpr qreal pillRadius = 7;
constexpr int actionPillLabelSize = 16;
constexpr int darkPillLabelSize = 14;
constexpr int toolbarGap = 8;
constexpr int titleSize = 28;
// Caps the width of the language menu and is also the base from which _retranslate works out where
// to shorten a name, so both change together.
constexpr int languageMenuWidth = 230;
constexpr int languageMenuHeight = 36;

// A rounded key with a white bold label over its whole area, with a light shadow.
class Pill : public QAbstractButton
{
public:
    Pill(const QString &name, int labelSize)
    {
        setObjectName(name);
        QFont font = this->font();
        font.setPixelSize(labelSize);
        font.setBold(true);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 1);
        shadow->setColor(FrontStyle::of(QStringLiteral("documents")).colour(QStringLiteral("key-shadow")));
        setGraphicsEffect(shadow);
    }

    // Leaves 16 pixels at each side of the label and 9 above and below. WrappingRow gives a pill
    // exactly this size, so a label longer than the hint would be cut off.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 18};
    }

protected:
    // Asked for at every paint, not stored, so a change of the checked or enabled state shows with
    // the next repaint.
    virtual QColor fill() const = 0;

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the antialiased edge inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pillRadius, pillRadius);
        painter.fillPath(path, isDown() ? fill().darker(115) : fill());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A choice of the toolbar: accent colour when selected, slate grey otherwise.
class _ActionPill final : public Pill
{
public:
    _ActionPill(const QString &name, const QString &label) : Pill(name, actionPillLabelSize)
    {
        setText(label);
        setCheckable(true);
        setAutoExclusive(false);
    }
    // Selected pills are checked, so that the state reads back the same way it is drawn.
    void setSelected(bool selected) { setChecked(selected); }

protected:
    QColor fill() const override
    {
        return documentsColour(isChecked() ? QStringLiteral("accent") : QStringLiteral("pill"));
    }
    // QAbstractButton calls this on a click and would flip the check mark itself. Doing nothing
    // leaves the mark to setSelected, so clicking the pill already selected does not switch it
    // off.
    void nextCheckState() override {} // the state decides what is selected
};

// An action of the toolbar: dark slate, or light grey and inert without an action.
class _DarkPill final : public Pill
{
public:
    _DarkPill(const QString &name, const QString &label) : Pill(name, darkPillLabelSize) { setText(label); }

protected:
    QColor fill() const override
    {
        return documentsColour(isEnabled() ? QStringLiteral("action") : QStringLiteral("action-disabled"));
    }
};

// A row of widgets, centred, that wraps onto further rows when narrow; `gap` apart in both directions.
class WrappingRow final : public QLayout
{
public:
    explicit WrappingRow(int gap) : _gap(gap) { setContentsMargins(0, 0, 0, 0); }
    // QLayout leaves its items to the subclass, so they are deleted here. Deleting an item does
    // not delete its widget, which belongs to the parent widget.
    ~WrappingRow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    // An index out of range gives null, which is how callers of a QLayout find the end of the
    // items.
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    // Null past the end is also what stops the loop of the destructor.
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same arrangement, so that the height reported and the height used by
    // setGeometry agree for the same width.
    int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        _arrange(rect, true);
    }
    // The size with all items in one row: widths of 100 and 80 with a gap of 8 give 188, and the
    // height is that of the tallest.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : _items) {
            width += item->sizeHint().width() + (width ? _gap : 0);
            height = qMax(height, item->sizeHint().height());
        }
        return {width, height};
    }
    // As wide as the widest single item, not their sum; otherwise the row could not be made narrow
    // enough to wrap.
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : _items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Lays the items out in rows within `rect` (when `place`), and gives the height used.
    int _arrange(const QRect &rect, bool place) const
    {
        // Starts with one empty row so that last() is valid from the first item on. With no items
        // that row has height 0, and the result is 0.
        QList<QList<QLayoutItem *>> rows{{}};
        int rowWidth = 0;
        for (QLayoutItem *item : _items) {
            const int width = item->sizeHint().width();
            // With a width of 200, a gap of 8 and items of 90, 90 and 60, the first two take 188
            // and the third would need 256, so it opens a new row. An item wider than the whole
            // rectangle still stays in an empty row, so no blank row comes before it.
            if (!rows.last().isEmpty() && rowWidth + _gap + width > rect.width()) {
                rows.append(QList<QLayoutItem *>());
                rowWidth = 0;
            }
            rowWidth += (rows.last().isEmpty() ? 0 : _gap) + width;
            rows.last().append(item);
        }
        int y = rect.y();
        for (const auto &row : rows) {
            int width = 0;
            int height = 0;
            for (QLayoutItem *item : row) {
                width += item->sizeHint().width() + (width ? _gap : 0);
                height = qMax(height, item->sizeHint().height());
            }
            // The row of 188 in a width of 200 starts 6 pixels in. A row wider than the rectangle
            // starts at its left edge instead of at a negative offset.
            int x = rect.x() + qMax(0, (rect.width() - width) / 2);
            for (QLayoutItem *item : row) {
                if (place)
                    item->setGeometry(QRect(QPoint(x, y), item->sizeHint()));
                x += item->sizeHint().width() + _gap;
            }
            y += height + _gap;
        }
        // Each row added a gap after itself, and the last one does not count: two rows of 37 with
        // a gap of 8 give 82.
        return y - rect.y() - _gap;
    }

    QList<QLayoutItem *> _items;
    int _gap;
};

// A receipt printer drawn in the text colour.
QIcon printerIcon(const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(QRectF(14, 6, 20, 10));                 // paper going in
    painter.drawRoundedRect(QRectF(4, 16, 40, 18), 4, 4);   // body
    painter.drawRect(QRectF(14, 30, 20, 14));                // paper coming out
    // A white area 2 pixels inside the sheet leaves a frame in the icon's colour; the two bars
    // below stand for printed lines.
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(16, 32, 16, 10));
    painter.setBrush(color);
    painter.drawRect(QRectF(18, 35, 12, 1.5));
    painter.drawRect(QRectF(18, 38, 12, 1.5));
    return QIcon(pixmap);
}

} // namespace

PosInvoicePreviewScreen::PosInvoicePreviewScreen(PosInvoice invoice, GlobalData data, QWidget *parent,
                                                 QString notice)
    : QWidget(parent), _state(std::make_unique<_PosInvoicePreviewScreenState>(std::move(invoice), std::move(data)))
{
    setObjectName(QStringLiteral("invoice-preview"));
    _state->setText(PosText::of(this));
    _build();
    if (!notice.isEmpty()) {
        auto *line = new QLabel(notice);
        line->setObjectName(QStringLiteral("preview-notice"));
        // Only the notice is drawn by the sheet: a sheet over the whole page would have its combo box and keys
        // drawn by the style sheet style, which sizes and draws them otherwise.
        FrontStyle::of(QStringLiteral("documents")).applyTo(line);
        line->setWordWrap(true);
        line->setContentsMargins(16, 8, 16, 8);
        // Position 1 lies between the title bar at 0 and the scroll area, so the notice stays in
        // view while the body scrolls. _build must already have filled the page.
        if (auto *page = qobject_cast<QVBoxLayout *>(layout()))
            page->insertWidget(1, line);
    }
    // Connected only after _build, because _redraw uses its widgets without checking them, and
    // before the stored width is loaded.
    connect(_state.get(), &_PosInvoicePreviewScreenState::changed, this, &PosInvoicePreviewScreen::_redraw);
    _state->onPrinted = [this] { leave(true); };
    _retranslate();
    // The stored paper width first, when it is read at once: the sheet is then made and measured at that width
    // alone.
    detach(_state->_loadDefaultLayout(), "loadDefaultLayout");
    // Makes the first paper if none exists yet and sets the e-mail label. Had a change signal
    // already drawn the page, a matching paper would be kept.
    _redraw();
}

// Cuts the signal connection before the members go, so that no late change runs _redraw on a
// half-destroyed screen. After leave() this is the second call of dispose().
PosInvoicePreviewScreen::~PosInvoicePreviewScreen()
{
    _state->dispose();
    _state->disconnect(this);
}

// Gives false without a navigator, and also when the page ends without an answer. The screen is
// made without a parent and handed to the navigator.
QCoro::Task<bool> PosInvoicePreviewScreen::open(Navigator *navigator, PosInvoice invoice, GlobalData data,
                                                QString notice)
{
    if (!navigator)
        co_return false;
    auto *screen = new PosInvoicePreviewScreen(std::move(invoice), std::move(data), nullptr, std::move(notice));
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("invoice-preview"), screen->_printed);
    const std::optional<bool> printed = co_await shown;
    co_return printed.value_or(false);
}

// Runs once: a print that finishes after the user went back, or a second press, finds _closing set
// and changes nothing. The answer is given before the page is popped, and the pop happens only
// while this screen is on top, so that another page is not removed in its place.
void PosInvoicePreviewScreen::leave(bool printed)
{
    if (_closing)
        return;
    _closing = true;
    _printed->give(printed);
    _state->dispose();
    Navigator *navigator = AppContext::instance().navigator;
    if (navigator && navigator->top() == this)
        navigator->pop();
}

// The constructor looked the texts up while the screen made by open() had no parent yet, so they
// are looked up again from its place in the widget tree each time it is shown.
void PosInvoicePreviewScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _state->setText(PosText::of(this));
    _retranslate();
    _redraw();
}

// Sets the captions that depend on the language alone. The e-mail key is left out because its
// label also depends on whether a mail is being sent, so a caller runs _redraw afterwards.
void PosInvoicePreviewScreen::_retranslate()
{
    const PosText &text = _state->text();
    setPageBackKeyLabel(_back, text.ui(QStringLiteral("back")));
    _title->setText(text.ui(QStringLiteral("document")));
    _print->setToolTip(text.ui(QStringLiteral("print")));
    _print->setAccessibleName(_print->toolTip());
    _languageCaption->setText(text.ui(QStringLiteral("secondLanguage")) + QStringLiteral(":"));
    _language->setAccessibleName(text.ui(QStringLiteral("secondLanguage")));
    // Renames the entries in place: the language is read from the item's data, so the selection
    // and the order stay. A language without a locale is shown as "none".
    for (int i = 0; i < _language->count(); ++i) {
        const auto language = static_cast<PosDocumentLanguage>(_language->itemData(i).toInt());
        const std::optional<LocaleTag> locale = PosDocumentLanguages::locale(language);
        const QString label = locale ? text.localeLabel(PosLocaleCatalog::resolveLocale(*locale))
                                     : text.ui(QStringLiteral("none"));
        // The 40 pixels are kept free of text within the menu's width, which leaves 190 for the
        // name.
        const QString shown = _language->fontMetrics().elidedText(label, Qt::ElideRight, languageMenuWidth - 40);
        _language->setItemText(i, shown);
        // The full name becomes a tooltip only when it was shortened; the empty value clears a
        // tooltip left from an earlier language.
        _language->setItemData(i, shown != label ? label : QVariant(), Qt::ToolTipRole);
    }
    _pdf->setText(text.ui(QStringLiteral("pdf")));
    _pdf->updateGeometry();
}

void PosInvoicePreviewScreen::_build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Title bar: the way back, the title, and the print key at the right (a small progress bar in its place while
    // printing). Leaving hands back nothing, and stays possible while a print or an e-mail is under way.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("preview-title-bar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 12, 8);
    _back = pageBackKey(bar, QStringLiteral("preview-back"), QString());
    _back->setIconSize(QSize(30, 30));
    barLayout->addWidget(_back);
    connect(_back, &QToolButton::clicked, this, [this] { leave(false); });
    _title = new QLabel;
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("preview-title"));
    QFont titleFont = _title->font();
    titleFont.setPixelSize(titleSize);
    _title->setFont(titleFont);
    barLayout->addWidget(_title, 1);
    auto *printHolder = new QWidget;
    // A fixed size keeps the title bar from shifting when the key and the progress bar change
    // places.
    printHolder->setFixedSize(48, 48);
    _printSlot = new QStackedLayout(printHolder);
    _print = new QToolButton;
    _print->setObjectName(QStringLiteral("preview-print"));
    _print->setIcon(printerIcon(palette().color(QPalette::WindowText)));
    _print->setIconSize(QSize(30, 30));
    _print->setAutoRaise(true);
    // The order of adding matters: _redraw picks the key as index 0 and the progress bar as index
    // 1.
    _printSlot->addWidget(_print);
    auto *progressHolder = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressHolder);
    progressLayout->setContentsMargins(8, 0, 8, 0);
    _printProgress = new QProgressBar;
    _printProgress->setObjectName(QStringLiteral("preview-print-progress"));
    // An equal minimum and maximum make Qt show a busy indicator without a percentage.
    _printProgress->setRange(0, 0);
    _printProgress->setTextVisible(false);
    _printProgress->setFixedHeight(6);
    progressLayout->addWidget(_printProgress);
    _printSlot->addWidget(progressHolder);
    barLayout->addWidget(printHolder);
    page->addWidget(bar);
    connect(_print, &QToolButton::clicked, this, [this] { detach(_state->_printInvoice(), "printInvoice"); });

    // The body scrolls: the language row, the toolbar and the paper.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("preview-scroll"));
    // Lets the body follow the width of the view, which is what makes the toolbar wrap on a narrow
    // screen.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("preview-body"));
    // Without this the widget would not paint the page colour set in its palette below.
    body->setAutoFillBackground(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::Window, documentsColour(QStringLiteral("page")));
    body->setPalette(bodyPalette);
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(12, 12, 12, 24);
    content->setSpacing(12);
    content->addWidget(_secondaryLanguageSelector());
    content->addWidget(_toolbar());
    // Holds the paper alone, so that _redraw can exchange it without disturbing the rows above.
    _paperSlot = new QVBoxLayout;
    _paperSlot->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    content->addLayout(_paperSlot);
    content->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);
}

QWidget *PosInvoicePreviewScreen::_secondaryLanguageSelector()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    _languageCaption = new QLabel;
    _languageCaption->setTextFormat(Qt::PlainText);
    _languageCaption->setObjectName(QStringLiteral("preview-language-caption"));
    layout->addWidget(_languageCaption);
    _language = new QComboBox;
    _language->setObjectName(QStringLiteral("preview-language"));
    _language->setMaximumSize(languageMenuWidth, languageMenuHeight);
    _language->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    _language->view()->setTextElideMode(Qt::ElideRight);
    for (PosDocumentLanguage language : PosDocumentLanguages::all())
        _language->addItem(QString(), int(language)); // named by _retranslate
    layout->addWidget(_language);
    layout->addStretch(1);
    // activated comes from the user's choice and not from setCurrentIndex, so _redraw can set the
    // menu without calling back into the state.
    connect(_language, &QComboBox::activated, this, [this](int index) {
        _state->setSecondLanguage(static_cast<PosDocumentLanguage>(_language->itemData(index).toInt()));
    });
    return row;
}

QWidget *PosInvoicePreviewScreen::_toolbar()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("preview-toolbar"));
    auto *layout = new WrappingRow(toolbarGap);
    row->setLayout(layout);
    auto *mm58 = new _ActionPill(QStringLiteral("preview-58mm"), QStringLiteral("58mm"));
    auto *mm80 = new _ActionPill(QStringLiteral("preview-80mm"), QStringLiteral("80mm"));
    _mm58 = mm58;
    _mm80 = mm80;
    _pdf = new _DarkPill(QStringLiteral("preview-pdf"), QString());
    _email = new _DarkPill(QStringLiteral("preview-email"), QString());
    // The order here is the order on screen, and the order in which pills move to the next row.
    for (QWidget *pill : {static_cast<QWidget *>(_mm58), static_cast<QWidget *>(_mm80), static_cast<QWidget *>(_pdf),
                          static_cast<QWidget *>(_email)})
        layout->addWidget(pill);
    connect(_mm58, &QAbstractButton::clicked, this, [this] { _state->setLayout(_PreviewLayout::mm58); });
    connect(_mm80, &QAbstractButton::clicked, this, [this] { _state->setLayout(_PreviewLayout::mm80); });
    connect(_pdf, &QAbstractButton::clicked, this, [this] { detach(_state->_openPdf(), "openPdf"); });
    connect(_email, &QAbstractButton::clicked, this, [this] { detach(_state->_sendPdfByEmail(), "sendPdfByEmail"); });
    return row;
}

void PosInvoicePreviewScreen::_redraw()
{
    const _PosInvoicePreviewScreenState &state = *_state;
    const PosText &text = state.text();

    _print->setEnabled(!state.printing);
    _printSlot->setCurrentIndex(state.printing ? 1 : 0);

    // The cast relies on _toolbar having made both keys as _ActionPill; another class there must
    // be matched here.
    static_cast<_ActionPill *>(_mm58)->setSelected(state.layout == _PreviewLayout::mm58);
    static_cast<_ActionPill *>(_mm80)->setSelected(state.layout == _PreviewLayout::mm80);
    _email->setEnabled(!state.sendingEmail);
    _email->setText(text.ui(state.sendingEmail ? QStringLiteral("sending") : QStringLiteral("sendEmail")));
    _email->updateGeometry();

    // Found by the stored number and not by position, so the order of the languages may change.
    const int languageIndex = _language->findData(int(state.secondLanguage));
    if (_language->currentIndex() != languageIndex)
        _language->setCurrentIndex(languageIndex);

    const bool compact = state.layout == _PreviewLayout::mm58;
    // A new paper is made only when the width or second language differs. The start or end of a
    // print or e-mail also brings a redraw, but keeps the sheet as it is.
    if (!_paper || _paper->compact() != compact || _paper->language() != state.secondLanguage) {
        auto *paper = new _DocumentPaper(state.invoice(), compact, state.secondLanguage);
        paper->setObjectName(QStringLiteral("preview-paper"));
        // Both layouts get the same width on screen; only the height follows from the content.
        paper->setFixedSize(paperWidth, paper->heightForWidth(paperWidth));
        if (_paper) {
            _paperSlot->removeWidget(_paper);
            delete _paper;
        }
        _paper = paper;
        _paperSlot->addWidget(_paper, 0, Qt::AlignHCenter);
    }
}
