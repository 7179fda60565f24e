#pragma once

#include "classic_button.h"
#include "classic_pos_repository.h"
#include "global_data.h"
#include "ordered_map.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

// The frame the modal dialogs of the classic front share: a dark title bar, a light body, and a row of sprite
// buttons at the bottom right, in the colours of the classic sale screen.
class ClassicDialogFrame : public QDialog
{
    Q_OBJECT
public:
    static constexpr int buttonWidth = 150;
    static constexpr int buttonHeight = 44;
    static constexpr qreal buttonFontSize = 14;
    static constexpr auto mainSprite = "pos_botoes_azul_peq.png";
    static constexpr auto plainSprite = "pos_botoes_cinza_peq.png";

    ClassicDialogFrame(const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return _body; }
    // A button of the bottom row, in the order added.
    ClassicButton *addButton(const QString &objectName, const QString &label, const QString &sprite);
    // A button with a tap is enabled; one without is inert and drawn faded.
    static void setButtonTap(ClassicButton *button, ClassicButton::Tap onTap, const QString &sprite);

    // A caption over a field, and the line under it that shows the field's check message.
    static QLabel *caption(const QString &objectName, const QString &text);
    static QLabel *errorLine(const QString &objectName);
    static void showError(QLabel *line, const std::optional<QString> &message);

private:
    QVBoxLayout *_body;
    QHBoxLayout *_buttons;
};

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
    // The session ended while loading: the dialog goes, as the login replaces everything.
    void sessionEnded();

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
