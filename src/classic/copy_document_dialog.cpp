/*
 * Asks the operator for the type, series and number of a document to copy. The state object holds
 * the choices and emits changed, and the dialog redraws its widgets from it; typing flows back
 * through the setters without a redraw. Loading starts at the end of the dialog's constructor and
 * can be repeated with the retry button. The copy button runs submit, whose request travels by
 * signal to the waiting showCopyDocumentDialog. Closing marks the state as not shown, so a load
 * that ends later changes nothing.
 */
#include "copy_document_dialog.h"

#include "app_context.h"
#include "classic_logging.h"
#include "front_style.h"
#include "number_pad.h"
#include "pos_error.h"
#include "pos_sx_entity_service.h"
#include "presenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int copyDialogWidth = 440;

// The drop-down of the classic dialogs: the field look of the text fields, with a chevron at its end.
class ChevronComboBox final : public QComboBox
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints the field first; the chevron is drawn over it and would be covered
        // the other way round.
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const FrontStyle &look = FrontStyle::of(QStringLiteral("classic"));
        painter.setPen(QPen(look.colour(isEnabled() ? QStringLiteral("icon") : QStringLiteral("icon-disabled")), 2, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        // The chevron sits 16 pixels from the right edge at half height. In a box of 200 by 30 the
        // centre is (184, 15) and the stroke runs from (179, 12.5) down to (184, 17.5) and up to
        // (189, 12.5).
        const QPointF centre(width() - 16, height() / 2.0);
        painter.drawPolyline(QPolygonF{centre + QPointF(-5, -2.5), centre + QPointF(0, 2.5), centre + QPointF(5, -2.5)});
    }
};
} // namespace

// --- document types ---------------------------------------------------------------------------------------

CopyDocumentTypes copyDocumentTypesFromRows(const ClassicPosRepository::Rows &rows)
{
    CopyDocumentTypes types;
    for (const auto &row : rows) {
        if (row.value(QStringLiteral("Activo")).trimmed() != u"1"
            || row.value(QStringLiteral("Documento")).trimmed() != u"0")
            continue;
        QString code = row.value(QStringLiteral("Tipo_Documento")).trimmed();
        // The fallback is taken after trimming, so a Tipo_Documento of blanks counts as missing
        // and Codigo is used.
        if (code.isEmpty())
            code = row.value(QStringLiteral("Codigo")).trimmed();
        const QString description = row.value(QStringLiteral("Descricao")).trimmed();
        if (code.isEmpty() || description.isEmpty())
            continue;
        types.insert(code, description);
    }
    return types;
}

QCoro::Task<CopyDocumentTypes> readCopyDocumentTypes(GlobalData session)
{
    auto request = PosSxEntityService::readLookup(QStringLiteral("Lookup.DocumentType"), session);
    const std::optional<QString> reply = co_await std::move(request);
    // Has to stand before the reply is dereferenced: it refuses a missing reply, so *reply below
    // has a value.
    ClassicPosRepository::requireNoFault(reply);
    const CopyDocumentTypes types = copyDocumentTypesFromRows(ClassicPosRepository::rows(*reply));
    co_return types;
}

// --- state ------------------------------------------------------------------------------------------------

_CopyDocumentDialogState::_CopyDocumentDialogState(CopyDocumentTypesLoader loader, PosText text, QObject *parent)
    : QObject(parent), _loader(std::move(loader)), _text(std::move(text))
{
}

QCoro::Task<void> _CopyDocumentDialogState::_loadDocumentTypes()
{
    // The dialog owns this state, so closing it during the load may destroy the object. The
    // pointer tells that after the wait, before a member is touched.
    QPointer<_CopyDocumentDialogState> alive(this);
    // Both flags are set before changed is emitted, so the redraw shows the progress bar, hides
    // the retry row and locks the drop-down and the copy button while the load runs.
    loading = true;
    failed = false;
    emit changed();

    const CopyDocumentTypesLoader loader = _loader; // kept in this frame while the load runs
    std::optional<CopyDocumentTypes> loaded;
    // An expired session is caught first and passed on, so the general handlers below do not turn
    // it into a load failure. Other errors, a missing loader among them, are logged and leave
    // loaded empty, which is the sign of failure further down.
    try {
        if (!loader)
            throw StateError(QStringLiteral("Sem leitor de tipos de documento."));
        auto load = loader();
        loaded = co_await std::move(load);
    } catch (const PosSessionExpiredException &) {
        throw; // the session's end closes the dialog
    } catch (const std::exception &error) {
        qCDebug(lcClassic) << "document types not loaded:" << errorText(error);
    } catch (...) {
        qCDebug(lcClassic) << "document types not loaded";
    }
    // The order of the two tests matters: _shown is a member and may be read only once alive is
    // known to be set.
    if (!alive || !_shown)
        co_return;
    loading = false;
    if (!loaded) {
        // The types of an earlier load stay in place, but failed alone is enough to block choosing
        // and copying.
        failed = true;
        emit changed();
        co_return;
    }
    documentTypes = std::move(*loaded);
    // A reload may no longer list the chosen type. Dropping it keeps the selection among the
    // listed types and makes the operator choose again.
    if (selectedCode && !documentTypes.contains(*selectedCode))
        selectedCode.reset();
    emit changed();
}

void _CopyDocumentDialogState::selectType(const QString &code)
{
    // Choices are ignored while loading or after a failure, and so are codes that are not listed,
    // so callers need not check first.
    if (!canChooseType() || !documentTypes.contains(code))
        return;
    selectedCode = code;
    emit changed();
}

void _CopyDocumentDialogState::setSeries(const QString &text)
{
    // No changed is emitted, as the field already shows the text. An error message under it
    // therefore stays until the next submit; the number works the same way.
    series = text;
}

void _CopyDocumentDialogState::setNumber(const QString &text)
{
    number = text;
}

bool _CopyDocumentDialogState::isValidNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return false;
    // Leading zeros do not count towards the length, but the last digit is kept even when it is
    // zero. "0002147483647" becomes ten digits and passes, while "000" becomes "0" and fails the
    // lower bound.
    qsizetype first = 0;
    while (first < trimmed.size() - 1 && trimmed.at(first) == u'0')
        ++first;
    const QStringView significant = QStringView(trimmed).mid(first);
    // Ten digits are enough for maxNumber and fit a qint64, so the conversion cannot overflow.
    // "9999999999" passes this test and is refused by the range below.
    if (significant.size() > 10)
        return false;
    const qint64 value = significant.toLongLong();
    return value >= 1 && value <= maxNumber;
}

std::optional<CopyDocumentRequest> _CopyDocumentDialogState::submit()
{
    if (!canCopy())
        return std::nullopt;
    // All three checks run before any return, so one press shows every message at once and clears
    // those of fields that now pass.
    const bool typeOk = selectedCode && documentTypes.contains(*selectedCode);
    const bool seriesOk = !series.trimmed().isEmpty();
    const bool numberOk = isValidNumber(number);
    documentTypeError = typeOk ? std::nullopt : std::optional(_text.ui(QStringLiteral("selectDocumentType")));
    seriesError = seriesOk ? std::nullopt : std::optional(_text.ui(QStringLiteral("enterSeries")));
    numberError = numberOk ? std::nullopt : std::optional(_text.ui(QStringLiteral("enterNumber")));
    emit changed();
    if (!typeOk || !seriesOk || !numberOk)
        return std::nullopt;
    // The number goes out as typed apart from outer blanks: "007" is valid and stays "007", since
    // the zeros were dropped only for the check.
    return CopyDocumentRequest{*selectedCode, series.trimmed(), number.trimmed()};
}

void _CopyDocumentDialogState::close()
{
    _shown = false;
}

// --- view -------------------------------------------------------------------------------------------------

_CopyDocumentDialog::_CopyDocumentDialog(CopyDocumentTypesLoader loader, QWidget *parent)
    : ClassicDialogFrame(PosText::of(parent).ui(QStringLiteral("copyDocument")), parent)
{
    setObjectName(QStringLiteral("copy-document-dialog"));
    const PosText text = PosText::of(parent);
    // Made a child of the dialog, so it lives exactly as long as the dialog unless deleted
    // earlier. The button handlers below may therefore use it freely.
    _state = new _CopyDocumentDialogState(std::move(loader), text, this);
    setFixedWidth(copyDialogWidth);

    auto *layout = body();
    layout->addWidget(caption(QStringLiteral("copy-document-type-label"), text.ui(QStringLiteral("documentType"))));
    _type = new ChevronComboBox;
    _type->setObjectName(QStringLiteral("copy-document-type"));
    _type->setAccessibleName(text.ui(QStringLiteral("documentType")));
    layout->addWidget(_type);
    _typeError = errorLine(QStringLiteral("copy-document-type-error"));
    layout->addWidget(_typeError);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("copy-document-progress"));
    // An empty range makes Qt show a busy bar, as the load reports no progress.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    layout->addWidget(_progress);

    _loadRow = new QWidget;
    _loadRow->setObjectName(QStringLiteral("copy-document-load-row"));
    auto *loadLayout = new QHBoxLayout(_loadRow);
    loadLayout->setContentsMargins(0, 6, 0, 6);
    _loadMessage = new QLabel;
    _loadMessage->setTextFormat(Qt::PlainText);
    _loadMessage->setObjectName(QStringLiteral("copy-document-load-message"));
    _loadMessage->setProperty("role", QStringLiteral("message"));
    _loadMessage->setWordWrap(true);
    _retry = new ClassicButton(text.ui(QStringLiteral("retry")), QString::fromLatin1(plainSprite), {}, false, 12);
    _retry->setObjectName(QStringLiteral("copy-document-retry"));
    _retry->setFixedSize(130, 34);
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle,
    // which is why the load checks for itself whether the dialog is still there.
    setButtonTap(_retry, [this] { _state->_loadDocumentTypes(); }, QString::fromLatin1(plainSprite));
    loadLayout->addWidget(_loadMessage, 1);
    loadLayout->addWidget(_retry);
    layout->addWidget(_loadRow);

    layout->addSpacing(8);
    layout->addWidget(caption(QStringLiteral("copy-document-series-label"), text.ui(QStringLiteral("series"))));
    _series = new QLineEdit;
    _series->setObjectName(QStringLiteral("copy-document-series"));
    _series->setAccessibleName(text.ui(QStringLiteral("series")));
    layout->addWidget(_series);
    _seriesError = errorLine(QStringLiteral("copy-document-series-error"));
    layout->addWidget(_seriesError);

    layout->addSpacing(8);
    layout->addWidget(caption(QStringLiteral("copy-document-number-label"), text.ui(QStringLiteral("number"))));
    _number = new QLineEdit;
    _number->setObjectName(QStringLiteral("copy-document-number"));
    _number->setAccessibleName(text.ui(QStringLiteral("number")));
    _number->setInputMethodHints(Qt::ImhDigitsOnly); // the numeric keyboard; the check decides what is valid
    NumberPad::attach(_number, NumberPadState::Kind::whole, text.numberPad());
    layout->addWidget(_number);
    _numberError = errorLine(QStringLiteral("copy-document-number-error"));
    layout->addWidget(_numberError);
    layout->addStretch(1);

    _cancel = addButton(QStringLiteral("copy-document-cancel"), text.ui(QStringLiteral("cancel")),
                        QString::fromLatin1(plainSprite));
    setButtonTap(_cancel, [this] { reject(); }, QString::fromLatin1(plainSprite));
    _copyButton = addButton(QStringLiteral("copy-document-copy"), text.ui(QStringLiteral("copyDocument")),
                            QString::fromLatin1(mainSprite));

    // The activated signal comes from the operator's choices, not from setCurrentIndex, so the
    // redraw cannot feed its own selection back into the state.
    connect(_type, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->selectType(_type->itemData(index).toString());
    });
    connect(_series, &QLineEdit::textChanged, _state, &_CopyDocumentDialogState::setSeries);
    connect(_number, &QLineEdit::textChanged, _state, &_CopyDocumentDialogState::setNumber);
    connect(_state, &_CopyDocumentDialogState::changed, this, &_CopyDocumentDialog::_redraw);

    // Needs every widget in place. The load comes after it and after the changed connection,
    // because it emits changed before its first wait.
    _redraw();
    _state->_loadDocumentTypes();
}

void _CopyDocumentDialog::_redraw()
{
    const auto &s = *_state;
    {
        // Clearing and refilling the box moves its current index; the blocker keeps those steps
        // from being signalled as changes.
        const QSignalBlocker block(_type);
        QList<std::pair<QString, QString>> types;
        for (const QString &code : s.documentTypes.keys())
            types.append({code, *s.documentTypes.find(code)});
        // The items are rebuilt only when codes, descriptions or their order differ. A redraw
        // after a choice or a failed check just sets the index again.
        if (types != _shownTypes) {
            _shownTypes = types;
            _type->clear();
            for (const auto &[code, description] : types)
                _type->addItem(description, code);
        }
        // An index of -1 leaves the box without a selection, so the first type is not taken as
        // chosen by default.
        _type->setCurrentIndex(s.selectedCode ? _type->findData(*s.selectedCode) : -1);
    }
    _type->setEnabled(s.canChooseType());
    _progress->setVisible(s.loading);
    // A load that succeeds with no types is not a failure, yet it offers the same retry row, with
    // the message for no documents instead of the one for a server error.
    const bool noChoices = !s.loading && !s.failed && s.documentTypes.isEmpty();
    _loadRow->setVisible(!s.loading && (s.failed || noChoices));
    _loadMessage->setText(s.failed ? PosText::of(this)._value(QStringLiteral("serverError"))
                                   : PosText::of(this).ui(QStringLiteral("noDocuments")));
    showError(_typeError, s.documentTypeError);
    showError(_seriesError, s.seriesError);
    showError(_numberError, s.numberError);
    // The tap stays empty while copying is not possible. It is set again on each redraw, so the
    // button follows the loading state.
    ClassicButton::Tap copy;
    if (s.canCopy())
        copy = [this] { _copy(); };
    setButtonTap(_copyButton, std::move(copy), QString::fromLatin1(mainSprite));
}

void _CopyDocumentDialog::_copy()
{
    const auto request = _state->submit();
    if (!request)
        return;
    // The result is stored and the signal sent before accept, so whoever waits for the dialog to
    // finish finds the request already there.
    _result = request;
    emit copyRequested(*request);
    accept();
}

void _CopyDocumentDialog::done(int code)
{
    // Accepting and rejecting both end here. The state is closed before the base class finishes
    // the dialog, so a pending load that resumes afterwards stops at its _shown test.
    _state->close();
    ClassicDialogFrame::done(code);
}

// --- entry ------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<CopyDocumentRequest>> showCopyDocumentDialog(QWidget *context, CopyDocumentTypesLoader loader)
{
    Presenter *presenter = AppContext::instance().presenter;
    // Without a presenter nothing is built, so the loader is not run either and the answer is the
    // same as for a cancelled dialog.
    if (!presenter)
        co_return std::nullopt;
    auto *dialog = new _CopyDocumentDialog(std::move(loader), context);
    // The request is kept outside the dialog and shared with the handler, so it can be read after
    // the wait without touching the dialog, which may be gone by then.
    const auto chosen = std::make_shared<std::optional<CopyDocumentRequest>>();
    QObject::connect(dialog, &_CopyDocumentDialog::copyRequested, dialog,
                     [chosen](const CopyDocumentRequest &request) { *chosen = request; });
    auto shown = presenter->showDialog(dialog);
    const int code = co_await std::move(shown);
    // Both are required: the accepted code and a request that was really sent. This test also
    // guards the dereference below.
    if (code != QDialog::Accepted || !*chosen)
        co_return std::nullopt;
    const CopyDocumentRequest request = **chosen;
    co_return request;
}
