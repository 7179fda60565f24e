#pragma once

#include "global_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// One suggested address of the document e-mail and where it came from.
struct PosEmailCandidate
{
    QString email;  // as found, trimmed
    QString source; // one of the source texts of PosEmailSuggestionService
    bool operator==(const PosEmailCandidate &) const = default;
};

struct PosEmailSuggestionResult
{
    QList<PosEmailCandidate> candidates; // in the order of the sources
    bool entityFound = false;            // the tax id belongs to a customer record on the server
    QString normalizedVat;               // the customer's tax id without anything but A-Z, a-z and 0-9
    bool operator==(const PosEmailSuggestionResult &) const = default;
};

// The addresses offered when a document is e-mailed: the operator's own, those of entity 0 and of the customer's
// record on the server, those found on earlier documents of the tax id, and those typed before on this terminal
// for a tax id without a customer record. The first source that names an address wins. Keeps no state.
class PosEmailSuggestionService
{
public:
    static const QString sourceUser;         // "Utilizador"
    static const QString sourceEntityZero;   // "Entidade 0"
    static const QString sourceCustomer;     // "Ficha do cliente"
    static const QString sourceDocuments;    // "Talões do NIF"
    static const QString sourceStored;       // "Guardado no POS"
    static constexpr int storedLimit = 8;    // addresses kept per tax id
    static const QString storageKeyPrefix;   // "pos_document_email_by_vat_"

    // The suggestions for a document whose customer has the tax id `customerVat`. Server and reading failures
    // only leave sources out; a settings-store failure fails the call.
    static QCoro::Task<PosEmailSuggestionResult> resolve(GlobalData session, QString customerVat);
    // Stores an address typed for a tax id that has no customer record (newest first, no repeats ignoring case).
    static QCoro::Task<void> rememberManualEmail(QString email, PosEmailSuggestionResult result);

    static bool isValidEmailAddress(const QString &text);
    static QString normalizeVat(const QString &text);
    // The distinct addresses (compared ignoring case) of the elements named like "mail" in a reply, also inside
    // XML carried as text, in order of appearance; a text that is not XML is searched as a whole.
    static QStringList emailsFromXmlResponse(const QString &reply);

    // The tax id is real when its digits are neither none nor the final consumer's "999999990".
    static bool _hasRealVat(const QString &normalizedVat);
    // The code of the customer whose tax id is `normalizedVat`, "" when none or on any failure.
    static QCoro::Task<QString> _findEntityByVat(GlobalData session, QString normalizedVat);
};
