#pragma once

#include "pos_document_language.h"

#include <QString>

#include <optional>

// The captions of printed and PDF documents in Portuguese with the chosen second language beside them
// ("Data / Fecha"). These are the documents' own fixed tables, apart from the interface texts.
class PosInvoiceLabels
{
public:
    explicit PosInvoiceLabels(PosDocumentLanguage language) : _language(language) {}

    PosDocumentLanguage language() const { return _language; }

    // The caption of a key ("invoiceDate", ...) in the second language; none without one or for an unknown key.
    std::optional<QString> invoice(const QString &key) const;
    // "Portuguese / translation", or the Portuguese text alone when the translation is missing or the same word.
    static QString dual(const QString &portuguese, const std::optional<QString> &translated);
    // The second title line of a document title: the title of its document type in the second language; the title
    // unchanged for a Portuguese language or a title of no known type.
    QString documentTitle(const QString &title) const;
    // The payment status with its translation.
    QString paymentStatusValue(const QString &status) const;
    bool hasSecondDocumentTitle() const { return _language != PosDocumentLanguage::none; }
    // The caption of the receipts' total line, without the currency (the amount carries it).
    QString thermalTotal() const;

    QString date() const;
    QString customerSection() const;
    QString itemsSection() const;
    QString taxSummarySection() const;
    QString quantity() const;
    QString price() const;
    QString vat() const;
    QString amount() const;
    QString rate() const;
    QString taxable() const;
    QString subtotal() const;
    QString taxes() const;
    QString paymentSection() const;
    QString paymentMethod() const;
    QString paidAmount() const;
    QString change() const;
    QString paymentStatus() const;
    QString total() const;

private:
    QString _caption(const char *portuguese, const char *key) const;
    // The canonical language code of the chosen locale ("fr" for fr_BE); empty for `none`.
    QString _languageCode() const;

    PosDocumentLanguage _language;
};
