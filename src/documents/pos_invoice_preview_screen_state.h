#pragma once

#include "email_suggestions.h"
#include "global_data.h"
#include "pos_document_language.h"
#include "pos_invoice.h"
#include "pos_text.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

// The paper width of the preview and of its PDF.
enum class _PreviewLayout { mm58, mm80 };

// What the e-mail dialog gives: the trimmed address and the suggestions it offered.
struct _EmailSelection
{
    QString email;
    PosEmailSuggestionResult suggestions;
};

// The state of the document preview: the paper width shown, the second language of the captions and the two busy
// flags, and the four things done with the document (print, share the PDF, e-mail, change the paper). Every step
// checks after each wait that the screen is still shown; none lets a failure escape. Drawn by
// PosInvoicePreviewScreen; tests drive it alone.
class _PosInvoicePreviewScreenState : public QObject
{
    Q_OBJECT
public:
    // The message when the document has no numeric internal id to e-mail it by.
    static const QString missingInternalIdMessage;

    _PosInvoicePreviewScreenState(PosInvoice invoice, GlobalData data, QObject *parent = nullptr);

    const PosInvoice &invoice() const { return _invoice; }
    const GlobalData &data() const { return _data; }

    bool printing = false;
    bool sendingEmail = false;
    _PreviewLayout layout = _PreviewLayout::mm58;
    PosDocumentLanguage secondLanguage = PosDocumentLanguage::none;

    // The texts of the screen's language.
    void setText(PosText text) { _text = std::move(text); }
    const PosText &text() const { return _text; }
    // Called once a print has succeeded while the screen is shown: the screen closes with true.
    std::function<void()> onPrinted;
    // The screen has gone: steps that end later change nothing.
    void dispose() { _shown = false; }
    bool isShown() const { return _shown; }

    void setLayout(_PreviewLayout value);
    void setSecondLanguage(PosDocumentLanguage value);

    // Reads the stored paper size once: 80 mm when the configuration says so, else 58 mm.
    QCoro::Task<void> _loadDefaultLayout();
    QCoro::Task<void> _printInvoice();
    QCoro::Task<void> _openPdf();
    QCoro::Task<void> _sendPdfByEmail();
    // The address to send to, with the suggestions offered; none when the operator cancelled.
    QCoro::Task<std::optional<_EmailSelection>> _askEmailAddress();
    // The PDF at the layout's width with the second language.
    QCoro::Task<QByteArray> _buildPdf() const;
    QString _pdfFileName() const;

    // The check of the dialog's address field: the message to show under it, none when the address may be sent.
    static std::optional<QString> _emailFieldError(const QString &text, const PosText &posText);

signals:
    void changed();

private:
    PosInvoice _invoice;
    GlobalData _data;
    PosText _text = PosText::current();
    bool _shown = true;
};
