#pragma once

#include "global_data.h"
#include "page_answer.h"
#include "pos_invoice.h"
#include "pos_invoice_preview_screen_state.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class Navigator;
class QAbstractButton;
class QComboBox;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class _DocumentPaper;

// The preview of an issued document as a sheet of receipt paper, with its print key, the second-language choice,
// the paper width pills, the PDF and the e-mail. A full page; a successful print closes it with true, its back
// key and Esc close it with nothing, also while a print or an e-mail is under way. A view over
// `_PosInvoicePreviewScreenState`.
class PosInvoicePreviewScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paperWidth = 338;

    // `notice`, when given, is a line shown under the title bar (what the operator must know about this document).
    PosInvoicePreviewScreen(PosInvoice invoice, GlobalData data, QWidget *parent = nullptr, QString notice = {});
    ~PosInvoicePreviewScreen() override;

    _PosInvoicePreviewScreenState &state() { return *_state; }
    const PosInvoice &invoice() const { return _state->invoice(); }
    const GlobalData &data() const { return _state->data(); }

    // Pushes the preview on `navigator` as a full page and ends once it is gone: true after a successful print,
    // false when the operator left it in any other way.
    static QCoro::Task<bool> open(Navigator *navigator, PosInvoice invoice, GlobalData data, QString notice = {});

    // Leaves the screen; `printed` is what `open` gives.
    void leave(bool printed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _build();
    void _redraw();
    // Puts the texts of the screen's language in place (the view's language is known once it is shown).
    void _retranslate();
    QWidget *_toolbar();
    QWidget *_secondaryLanguageSelector();

    std::unique_ptr<_PosInvoicePreviewScreenState> _state;
    std::shared_ptr<PageAnswer<bool>> _printed = PageAnswer<bool>::make();
    bool _closing = false;

    QToolButton *_back = nullptr;
    QLabel *_title = nullptr;
    QLabel *_languageCaption = nullptr;
    QToolButton *_print = nullptr;
    QProgressBar *_printProgress = nullptr;
    QStackedLayout *_printSlot = nullptr;
    QComboBox *_language = nullptr;
    QAbstractButton *_mm58 = nullptr;
    QAbstractButton *_mm80 = nullptr;
    QAbstractButton *_pdf = nullptr;
    QAbstractButton *_email = nullptr;
    QVBoxLayout *_paperSlot = nullptr;
    _DocumentPaper *_paper = nullptr;
};
