#pragma once

#include "classic_dialog_frame.h"
#include "classic_pos_repository.h"
#include "global_data.h"
#include "ordered_map.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

// What the copy-document dialog gives: the document to copy into the open ticket.
struct CopyDocumentRequest
{
    QString documentType; // the chosen type's code
    QString series;       // trimmed
    QString number;       // trimmed digits

    bool operator==(const CopyDocumentRequest &) const = default;
};

// Document types: code to description, in the lookup's order.
using CopyDocumentTypes = OrderedMap<QString>;
using CopyDocumentTypesLoader = std::function<QCoro::Task<CopyDocumentTypes>()>;

// The choices of the document type lookup's rows: active rows that are not documents themselves
// (Activo "1", Documento "0"), code Tipo_Documento (else Codigo), description Descricao; rows without either
// give nothing. A code met again keeps its first place and takes the later description.
CopyDocumentTypes copyDocumentTypesFromRows(const ClassicPosRepository::Rows &rows);

// The server's document types: the lookup "Lookup.DocumentType", refused when the reply is missing or a
// fault, read into choices. The loader the copy command gives the dialog.
QCoro::Task<CopyDocumentTypes> readCopyDocumentTypes(GlobalData session);

// Shows the copy-document dialog modally through the presenter; the request, or nothing when the operator
// cancels or dismisses it.
QCoro::Task<std::optional<CopyDocumentRequest>> showCopyDocumentDialog(QWidget *context, CopyDocumentTypesLoader loader);

// The state of the copy-document dialog: the document types and their loading, the chosen type, the two
// fields and their checks. Drawn by _CopyDocumentDialog; tests drive it alone.
class _CopyDocumentDialogState : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxNumber = 2147483647;

    _CopyDocumentDialogState(CopyDocumentTypesLoader loader, PosText text, QObject *parent = nullptr);

    std::optional<QString> selectedCode;
    CopyDocumentTypes documentTypes;
    bool loading = true;
    bool failed = false;
    QString series;
    QString number;
    // The message each check gave when the main button was last pressed (none: passed, or not run yet).
    std::optional<QString> documentTypeError;
    std::optional<QString> seriesError;
    std::optional<QString> numberError;

    // Loads or reloads the document types (run when the dialog opens and by its retry button).
    QCoro::Task<void> _loadDocumentTypes();

    // The drop-down can be changed only when neither loading nor failed.
    bool canChooseType() const { return !loading && !failed; }
    // The main button is enabled once choices have been loaded.
    bool canCopy() const { return !loading && !failed && !documentTypes.isEmpty(); }
    void selectType(const QString &code);
    void setSeries(const QString &text);
    void setNumber(const QString &text);
    // The main button: runs the three checks and gives the request when all pass.
    std::optional<CopyDocumentRequest> submit();
    // The dialog is closed: nothing that finishes later changes the state.
    void close();
    bool isShown() const { return _shown; }

    // One or more digits whose value lies from 1 to maxNumber (blanks around them allowed).
    static bool isValidNumber(const QString &text);

signals:
    void changed();

private:
    CopyDocumentTypesLoader _loader;
    PosText _text;
    bool _shown = true;
};

// The copy-document dialog: document type, series and number of the document to copy into the ticket.
class _CopyDocumentDialog : public ClassicDialogFrame
{
    Q_OBJECT
public:
    _CopyDocumentDialog(CopyDocumentTypesLoader loader, QWidget *parent = nullptr);

    _CopyDocumentDialogState &state() { return *_state; }
    const std::optional<CopyDocumentRequest> &result() const { return _result; }

    void done(int code) override;

signals:
    void copyRequested(const CopyDocumentRequest &request);

private:
    void _redraw();
    void _copy();

    _CopyDocumentDialogState *_state;
    std::optional<CopyDocumentRequest> _result;
    QComboBox *_type;
    QList<std::pair<QString, QString>> _shownTypes; // code and description, as the drop-down lists them
    QLabel *_typeError;
    QProgressBar *_progress;
    QLabel *_loadMessage;
    ClassicButton *_retry;
    QWidget *_loadRow;
    QLineEdit *_series;
    QLabel *_seriesError;
    QLineEdit *_number;
    QLabel *_numberError;
    ClassicButton *_cancel;
    ClassicButton *_copyButton;
};
