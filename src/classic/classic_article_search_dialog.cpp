/*
 * Lets the operator find a product by text or barcode and returns the one picked. The state object
 * holds query, results, message and loading flag, runs the requests and emits changed(); the
 * dialog answers each changed() by redrawing from that state, and sends typing, Enter and button
 * clicks back to it. A scanned code becomes the query and goes through the same search as typed
 * text. Replies can arrive late, so every wait is followed by a check that the object still exists
 * and, for a search, that it is still the latest. A click on a row stores the product and accepts
 * the dialog, and the awaiting function at the end hands it to the caller.
 */
#include "classic_article_search_dialog.h"

#include "app_context.h"
#include "classic_logging.h"
#include "front_style.h"
#include "locale_number_format.h"
#include "pos_barcode_scanner_screen.h"
#include "pos_error.h"
#include "pos_service.h"
#include "presenter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
QColor colour(const QString &role)
{
    return FrontStyle::of(QStringLiteral("classic")).colour(role);
}


constexpr int iconSize = 22;

// What a failure says, without the kind prefix of its text form.
QString descriptionOf(const std::exception &error)
{
    // Our own errors carry a message fit for display; for others the what() text is all there is,
    // read as UTF-8.
    if (const auto *ours = dynamic_cast<const PosError *>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

// Paints on a pixmap of 44 x 44 with the painter scaled by 2, so `draw` works in coordinates of 0
// to 22. The pixel ratio of 2 set at the end makes the icon count as 22 x 22 again, with sharp
// edges on dense screens.
QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(iconSize * 2, iconSize * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is altered and copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        draw(painter);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QIcon magnifierIcon()
{
    return drawnIcon([](QPainter &p) {
        p.setPen(QPen(colour(QStringLiteral("icon")), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(3.5, 3.5, 11, 11));
        p.drawLine(QPointF(13, 13), QPointF(19, 19));
    });
}

QIcon barcodeIcon()
{
    return drawnIcon([](QPainter &p) {
        const QColor ink(0x4F, 0x56, 0x6E);
        // Left edge and width of each bar, in the 22-unit grid: the last one runs from 16.8 to 19,
        // which keeps it inside the corner marks at 1.5 and 20.5.
        const qreal bars[][2] = {{3, 1.6}, {5.6, 0.8}, {7.4, 2.2}, {10.6, 0.8}, {12.4, 1.6}, {15, 0.8}, {16.8, 2.2}};
        for (const auto &bar : bars)
            p.fillRect(QRectF(bar[0], 5, bar[1], 12), ink);
        p.setPen(QPen(ink, 1.4));
        p.drawLine(QPointF(1.5, 3), QPointF(1.5, 7));
        p.drawLine(QPointF(1.5, 3), QPointF(4, 3));
        p.drawLine(QPointF(20.5, 3), QPointF(20.5, 7));
        p.drawLine(QPointF(20.5, 3), QPointF(18, 3));
        p.drawLine(QPointF(1.5, 19), QPointF(1.5, 15));
        p.drawLine(QPointF(1.5, 19), QPointF(4, 19));
        p.drawLine(QPointF(20.5, 19), QPointF(20.5, 15));
        p.drawLine(QPointF(20.5, 19), QPointF(18, 19));
    });
}

// The barcode page is a page of the main window, under this modal dialog: the dialog steps aside while the
// page is open, so the scanner's keys reach the page, and comes back when it closes.
QCoro::Task<std::optional<QString>> scanBesideDialog(QPointer<QDialog> dialog)
{
    // hide() does not run done(), so the search state is not closed and can still take the code
    // when the page returns it.
    if (dialog)
        dialog->hide();
    auto scanning = PosBarcodeScannerScreen::scan();
    const std::optional<QString> code = co_await std::move(scanning);
    // Tested again, because the dialog may have been destroyed while the page was open.
    if (dialog) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    co_return code;
}

} // namespace

// --- state ------------------------------------------------------------------------------------------------

ClassicArticleSearchState::ClassicArticleSearchState(GlobalData session, QString entityCode, PosText text,
                                                     ClassicArticleSearch search, ClassicBarcodeScan scanner,
                                                     QObject *parent)
    : QObject(parent), _session(std::move(session)), _entityCode(std::move(entityCode)), _text(std::move(text)),
      _search(search ? std::move(search) : ClassicArticleSearch(&PosService::searchProdutos)),
      _scanner(std::move(scanner))
{
}

// Searches for the trimmed query and leaves either results or a message behind. A blank query gets
// its message at once, without a request. Otherwise changed() is emitted twice: when loading
// begins, and when the outcome of the latest search is in place.
QCoro::Task<void> ClassicArticleSearchState::runSearch()
{
    const QString query = queryInput.trimmed();
    if (query.isEmpty()) {
        results.clear();
        message = _text.ui(QStringLiteral("articleSearchRequired"));
        emit changed();
        co_return;
    }
    // Enter still starts a search while another runs, though the buttons are disabled then. If
    // search 1 answers after search 2 was started, it holds serial 1 against searchSerial 2 and
    // its reply is dropped.
    const int serial = ++searchSerial;
    loading = true;
    message.reset();
    emit changed();

    // Everything needed up to the check after the wait is copied into this frame, including the
    // texts for failures, because members must not be read until `alive` has been tested.
    QPointer<ClassicArticleSearchState> alive(this);
    const ClassicArticleSearch search = _search; // kept in this frame while the request runs
    const GlobalData session = _session;
    const QString entityCode = _entityCode;
    const PosText text = _text;
    QList<ProdutoPos> found;
    std::optional<QString> failure;
    try {
        auto request = search(session, entityCode, query);
        const std::optional<QString> reply = co_await std::move(request);
        // A missing or blank reply is reported as a failure, so it is not mistaken for a search
        // that found nothing.
        if (!reply || reply->trimmed().isEmpty())
            failure = text.ui(QStringLiteral("serverNoResponse"));
        else
            found = parseProdutosFromXml(*reply);
    } catch (const std::exception &error) {
        failure = descriptionOf(error);
    } catch (...) {
        rethrowSessionExpiry(std::current_exception()); // the dialog goes with the session
        failure = text.ui(QStringLiteral("commonUnexpectedError"));
    }
    // `alive` comes first, as the other two tests read members. Leaving here also keeps `loading`
    // as it is, so an old reply does not switch off the progress bar of the newer search.
    if (!alive || !_shown || serial != searchSerial)
        co_return; // an older search, or the dialog has gone: nothing changes
    if (failure) {
        qCDebug(lcClassic) << "product search failed:" << *failure;
        results.clear();
        message = _text.ui(QStringLiteral("productSearchError"), {{QStringLiteral("error"), *failure}});
    } else {
        // Keeps the first maxResults products in the order of the reply; a longer list is cut
        // without a message.
        results = found.mid(0, maxResults);
        if (results.isEmpty())
            message = _text.ui(QStringLiteral("noProductsFound"));
        else
            message.reset();
    }
    loading = false;
    emit changed();
}

// Waits for a barcode, puts it in the query and searches for it. Without a scanner, or when
// nothing or only blanks were read, the query and the results stay as they were.
QCoro::Task<void> ClassicArticleSearchState::scan()
{
    QPointer<ClassicArticleSearchState> alive(this);
    const ClassicBarcodeScan scanner = _scanner;
    if (!scanner)
        co_return;
    // Stays empty when the reader throws, so a failed scan is logged and then ends like one that
    // was given up.
    std::optional<QString> code;
    try {
        auto reading = scanner();
        code = co_await std::move(reading);
    } catch (const std::exception &error) {
        qCDebug(lcClassic) << "barcode not read:" << errorText(error);
    }
    if (!alive || !_shown || !code)
        co_return;
    const QString trimmed = code->trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Set on the state and not on the field; the dialog copies it into the field when it handles
    // changed().
    queryInput = trimmed;
    emit changed();
    auto searching = runSearch();
    co_await std::move(searching);
}

// Shows underscores as blanks, so "PAO_DE_FORMA" reads "PAO DE FORMA". The replacement works on a
// copy and leaves the product as it is.
QString ClassicArticleSearchState::titleOf(const ProdutoPos &product)
{
    return QString(product.descricao()).replace(u'_', u' ');
}

std::optional<QString> ClassicArticleSearchState::stockLineOf(const ProdutoPos &product) const
{
    const std::optional<double> quantity = product.stockQuantity();
    // Only an unknown quantity leaves the line out; a stock of zero is still shown.
    if (!quantity)
        return std::nullopt;
    const QString line = _text.ui(QStringLiteral("stock")) + QStringLiteral(": ")
        + formatQuantity(*quantity, numberLocale()) + u' ' + product.unidade();
    // A product without a unit would leave a blank at the end, which is cut here.
    return line.trimmed();
}

// A change of text, not of number: "1.50" becomes "1,50" whatever the locale, and the digits stay
// exactly as they came.
QString ClassicArticleSearchState::priceOf(const ProdutoPos &product)
{
    return QString(product.precoVenda()).replace(u'.', u',');
}

QLocale ClassicArticleSearchState::numberLocale() const
{
    return LocaleNumberFormat::numberLocale(_text.locale());
}

QString ClassicArticleSearchState::formatQuantity(double value, const QLocale &locale)
{
    return LocaleNumberFormat::groupedQuantity(value, locale);
}

// --- row --------------------------------------------------------------------------------------------------

ClassicArticleSearchRow::ClassicArticleSearchRow(const QString &title, const QString &reference,
                                                 const std::optional<QString> &stock, const QString &price,
                                                 QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Clicking a row must not take the keyboard away from the search field.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    // Has Qt repaint the row when the mouse enters or leaves, which the hover colour in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(14, 6, 14, 6);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(1);
    // Plain text keeps a product name with angle brackets from being read as markup. The labels
    // let the mouse through, so a click on the text presses the row.
    const auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setObjectName(name);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    grid->addWidget(label(QStringLiteral("article-search-row-title"), title),
                    0, 0);
    grid->addWidget(label(QStringLiteral("article-search-row-reference"), reference),
                    1, 0);
    // Counts the text lines in the left column, so that the price spans them and stands centred:
    // two rows, or three with a stock line.
    int rows = 2;
    if (stock) {
        grid->addWidget(label(QStringLiteral("article-search-row-stock"), *stock),
                        2, 0);
        rows = 3;
    }
    auto *priceLabel = label(QStringLiteral("article-search-row-price"), price);
    priceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(priceLabel, 0, 1, rows, 1);
    grid->setColumnStretch(0, 1);
}

// Paints the background only; the child labels draw the text over it. A pressed row is under the
// mouse too, so pressed is tested before hover.
void ClassicArticleSearchRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor background = colour(QStringLiteral("surface"));
    if (isDown())
        background = colour(QStringLiteral("pressed"));
    else if (underMouse())
        background = colour(QStringLiteral("hover"));
    painter.fillRect(rect(), background);
}

// --- view -------------------------------------------------------------------------------------------------

ClassicArticleSearchDialog::ClassicArticleSearchDialog(GlobalData session, QString entityCode,
                                                       ClassicArticleSearch search, ClassicBarcodeScan scanner,
                                                       QWidget *parent)
    : ClassicDialogFrame(PosText::of(parent).ui(QStringLiteral("searchProduct")), parent)
{
    setObjectName(QStringLiteral("article-search-dialog"));
    const PosText text = PosText::of(parent);
    // Without a scanner from the caller, the barcode page is used and the dialog hides meanwhile.
    // The guarded pointer matters because scan() runs a copy of this function, and its coroutine
    // can outlast the dialog.
    if (!scanner) {
        const QPointer<QDialog> self(this);
        scanner = [self] { return scanBesideDialog(self); };
    }
    // A child of the dialog, deleted with it; the coroutines of the state notice that through
    // their guarded pointers.
    _state = new ClassicArticleSearchState(std::move(session), std::move(entityCode), text, std::move(search),
                                           std::move(scanner), this);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("article-search-content"));
    content->setFixedSize(contentWidth, contentHeight);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    body()->addWidget(content);

    column->addWidget(caption(QStringLiteral("article-search-label"), text.ui(QStringLiteral("productSearchHint"))));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("article-search-box"));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 6, 0);
    boxLayout->setSpacing(2);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("article-search-field"));
    _field->setAccessibleName(text.ui(QStringLiteral("productSearchHint")));
    _field->setPlaceholderText(text.ui(QStringLiteral("productSearchHint")));
    _scanButton = new QToolButton;
    _scanButton->setObjectName(QStringLiteral("article-search-scan"));
    _scanButton->setIcon(barcodeIcon());
    _scanButton->setIconSize(QSize(iconSize, iconSize));
    _scanButton->setToolTip(text.ui(QStringLiteral("scanBarcode")));
    _scanButton->setAccessibleName(text.ui(QStringLiteral("scanBarcode")));
    _scanButton->setFocusPolicy(Qt::NoFocus);
    _scanButton->setCursor(Qt::PointingHandCursor);
    _searchButton = new QToolButton;
    _searchButton->setObjectName(QStringLiteral("article-search-run"));
    _searchButton->setIcon(magnifierIcon());
    _searchButton->setIconSize(QSize(iconSize, iconSize));
    _searchButton->setToolTip(text.ui(QStringLiteral("search")));
    _searchButton->setAccessibleName(text.ui(QStringLiteral("search")));
    _searchButton->setFocusPolicy(Qt::NoFocus);
    _searchButton->setCursor(Qt::PointingHandCursor);
    boxLayout->addWidget(_field, 1);
    boxLayout->addWidget(_scanButton);
    boxLayout->addWidget(_searchButton);
    column->addWidget(box);

    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("article-search-progress"));
    // An empty range makes the bar a busy indicator, since the length of a request is not known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    column->addWidget(_progress);
    _message = new QLabel;
    _message->setTextFormat(Qt::PlainText);
    _message->setObjectName(QStringLiteral("article-search-message"));
    _message->setProperty("role", QStringLiteral("message"));
    _message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _message->setWordWrap(true);
    column->addWidget(_message);

    _list = new QScrollArea;
    _list->setObjectName(QStringLiteral("article-search-results"));
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsWidget = new QWidget;
    rowsWidget->setObjectName(QStringLiteral("article-search-rows"));
    _rows = new QVBoxLayout(rowsWidget);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // This stretch must stay the last item: it pushes a short list to the top, and _rebuildRows
    // inserts before it and spares it when clearing.
    _rows->addStretch(1);
    _list->setWidget(rowsWidget);
    column->addWidget(_list, 1);

    auto *cancel = addButton(QStringLiteral("article-search-cancel"), text.ui(QStringLiteral("cancel")),
                             QString::fromLatin1(plainSprite));
    setButtonTap(cancel, [this] { reject(); }, QString::fromLatin1(plainSprite));

    connect(_field, &QLineEdit::textChanged, _state, &ClassicArticleSearchState::setQueryInput);
    // The returned task is dropped here and below; the coroutine runs on by itself and reports
    // through changed().
    connect(_field, &QLineEdit::returnPressed, this, [this] { _state->runSearch(); });
    connect(_searchButton, &QToolButton::clicked, this, [this] { _state->runSearch(); });
    connect(_scanButton, &QToolButton::clicked, this, [this] { _state->scan(); });
    connect(_state, &ClassicArticleSearchState::changed, this, &ClassicArticleSearchDialog::_redraw);
    setFocusProxy(_field);
    // The first draw hides the progress bar and the message according to the initial state.
    _redraw();
}

void ClassicArticleSearchDialog::showEvent(QShowEvent *event)
{
    ClassicDialogFrame::showEvent(event);
    // The field takes the keyboard once the dialog has been drawn.
    QTimer::singleShot(0, _field, [field = QPointer<QLineEdit>(_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void ClassicArticleSearchDialog::_redraw()
{
    const auto &s = *_state;
    // Writing only a differing text keeps the cursor in place while the operator types, as setText
    // would move it to the end. Signals are blocked so that the text does not come back to the
    // state as new input.
    if (_field->text() != s.queryInput) {
        const QSignalBlocker block(_field);
        _field->setText(s.queryInput);
    }
    _scanButton->setEnabled(!s.loading);
    _searchButton->setEnabled(!s.loading);
    _progress->setVisible(s.loading);
    _message->setText(s.message.value_or(QString()));
    _message->setVisible(s.message.has_value());
    // Rows are rebuilt only for other results, so a change of message or loading flag keeps them
    // and the scroll position.
    if (_shownResults != s.results)
        _rebuildRows();
}

void ClassicArticleSearchDialog::_rebuildRows()
{
    // The rows refer to products by index, so the list they were built from is kept with them;
    // _choose looks up this copy, not the current results of the state.
    _shownResults = _state->results;
    // Stops at the one remaining item, the stretch. takeAt hands over the layout item but does not
    // delete its widget, so both are deleted here.
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < _shownResults.size(); ++i) {
        const ProdutoPos &product = _shownResults.at(i);
        // Dividers go between rows only: three products give two dividers.
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setProperty("role", QStringLiteral("divider"));
            divider->setFixedHeight(1);
            _rows->insertWidget(_rows->count() - 1, divider);
            divider->show();
        }
        auto *row = new ClassicArticleSearchRow(ClassicArticleSearchState::titleOf(product), product.referencia(),
                                                _state->stockLineOf(product),
                                                ClassicArticleSearchState::priceOf(product));
        row->setObjectName(QStringLiteral("article-search-row-%1").arg(i));
        connect(row, &QAbstractButton::clicked, this, [this, i] { _choose(i); });
        _rows->insertWidget(_rows->count() - 1, row);
        row->show(); // at once, not on the next pass of the event loop
    }
    // New results are shown from the top, even if the old list was scrolled down.
    _list->verticalScrollBar()->setValue(0);
}

void ClassicArticleSearchDialog::_choose(int index)
{
    if (index < 0 || index >= _shownResults.size())
        return;
    *_chosen = _shownResults.at(index);
    // Comes after the product is stored, because accepting ends the wait in
    // showClassicArticleSearchDialog, which then reads it.
    accept();
}

// Both accept() and reject() end here, so the state is closed whichever way the dialog finishes,
// and before the frame does its own part.
void ClassicArticleSearchDialog::done(int code)
{
    _state->close();
    ClassicDialogFrame::done(code);
}

// Shows the dialog and waits for it to finish. The result is empty when the operator cancels, and
// also when there is no presenter to show it.
QCoro::Task<std::optional<ProdutoPos>> showClassicArticleSearchDialog(QWidget *context, GlobalData session,
                                                                      QString entityCode, ClassicArticleSearch search,
                                                                      ClassicBarcodeScan scanner)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return std::nullopt;
    auto *dialog = new ClassicArticleSearchDialog(std::move(session), std::move(entityCode), std::move(search),
                                                  std::move(scanner), context);
    // Taken before the dialog is shown, so that after the wait the choice is read through this
    // handle and the dialog itself is not touched again.
    const auto chosen = dialog->chosen();
    auto shown = presenter->showDialog(dialog);
    const int code = co_await std::move(shown);
    if (code != QDialog::Accepted || !*chosen)
        co_return std::nullopt;
    const ProdutoPos product = **chosen;
    co_return product;
}
