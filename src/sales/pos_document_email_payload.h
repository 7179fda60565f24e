#pragma once

#include <QString>

// What the back office sends for e-mailing one document: the company's SMTP settings, the sender, the document's
// fiscal XML and the texts that name the document. The SMTP password lives only in this record, for one delivery;
// the record has no text form so that it cannot end up in a log.
class PosDocumentEmailPayload
{
public:
    static constexpr int defaultSmtpPort = 587;

    struct Fields
    {
        QString smtpHost = {};
        int smtpPort = defaultSmtpPort;
        QString smtpUser = {};
        QString smtpPassword = {};
        QString fromEmail = {};
        bool smtpSecure = false;
        QString smtpSecurity = {};
        QString documentXml = {};
        QString documentType = {};
        QString documentSeries = {};
        QString documentNumber = {};
        QString documentLabel = {};
        QString companyName = {};

        bool operator==(const Fields &) const = default;
    };

    explicit PosDocumentEmailPayload(Fields fields) : _f(std::move(fields)) {}

    // Reads the reply of the e-mail data job. Raises a PosException with the server's own error text, with
    // "O servidor não devolveu os dados de envio." when the reply holds no settings, or with the message of the
    // first missing setting; a reply that is not XML raises a FormatException.
    static PosDocumentEmailPayload fromSoapResponse(const QString &reply);

    const QString &smtpHost() const { return _f.smtpHost; }
    int smtpPort() const { return _f.smtpPort; }
    const QString &smtpUser() const { return _f.smtpUser; }
    const QString &smtpPassword() const { return _f.smtpPassword; }
    const QString &fromEmail() const { return _f.fromEmail; }
    bool smtpSecure() const { return _f.smtpSecure; }
    const QString &smtpSecurity() const { return _f.smtpSecurity; }
    const QString &documentXml() const { return _f.documentXml; }
    const QString &documentType() const { return _f.documentType; }
    const QString &documentSeries() const { return _f.documentSeries; }
    const QString &documentNumber() const { return _f.documentNumber; }
    const QString &documentLabel() const { return _f.documentLabel; }
    const QString &companyName() const { return _f.companyName; }

    // The mail subject: the document's label (or type, series and number) and the company name.
    QString subject() const;
    // The file name of the attached XML: the label (or the subject) reduced to letters, digits, "_" and "-".
    QString xmlFileName() const;

    bool operator==(const PosDocumentEmailPayload &other) const { return _f == other._f; }

private:
    void _validate() const;
    static QString _safeName(const QString &text);

    Fields _f;
};
