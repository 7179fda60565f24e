#pragma once

#include "entity_records.h"
#include "global_data.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The entity jobs of the back-office service: the operation SX, beside Mob. Customers and suppliers, their
// sub-records and the code lists of the entity form are read and written through it. The server knows the jobs
// by codes ("Entity.Query", "Lookup.Country"); the screens still name most of them by their older names
// ("Soap_Sx.Ver_Entidades"), which are translated here. Every operation gives the reply text, or none when the
// transport gave none; PosSessionExpiredException passes through.
// The options of a code-list read.
struct PosSxLookupOptions
{
    QString query = {};
    std::optional<QString> state = {};    // for the city list: the state (district) the cities belong to
    std::optional<QString> language = {}; // none or blank: the session's language
};

class PosSxEntityService
{
public:
    using LookupOptions = PosSxLookupOptions;

    // The SOAP action of every job: the service namespace followed by "SX".
    static QString sxAction();

    static QCoro::Task<std::optional<QString>> searchEntities(GlobalData session, QString text);
    static QCoro::Task<std::optional<QString>> readEntityDetail(GlobalData session, QString entityCode);
    // `name`: an older name, a job code, or one of "ReadCountry", "ReadActivity", "ReadState", "ReadCity".
    static QCoro::Task<std::optional<QString>> readLookup(QString name, GlobalData session, LookupOptions options = {});
    // Creates (`isNew`) or updates an entity from its fields; the code of an existing one is its `Entidade`
    // (else `Codigo`) field.
    static QCoro::Task<std::optional<QString>> saveEntityValues(bool isNew, GlobalData session, EntityFields fields);
    // Any other job, with its fields.
    static QCoro::Task<std::optional<QString>> execute(QString name, GlobalData session, QString query,
                                                       EntityFields fields);

    // The job code of a name: the trimmed name without a leading "Soap_Sx.", translated when it is an older name.
    static QString _sxAction(const QString &name);
    // The whole request of one job. `extra` goes after Page as written (already escaped by its builder).
    static QString _envelope(const GlobalData &session, const QString &comId, const QString &jobCode,
                             const QString &query, const QString &extra);
    // Builds and sends one job with a new ComId to the session's endpoint.
    static QCoro::Task<std::optional<QString>> _request(QString name, GlobalData session, QString query,
                                                        QString extra = {});
    // Whether a field name can be written as an element: a letter or "_", then letters, digits or "_".
    static bool _isElementName(const QString &name);
};
