#pragma once

#include "global_data.h"

#include <QCoroTask>
#include <QString>

// What a confirmed registration of a command card echoes back.
class PosCommandRegistration
{
public:
    PosCommandRegistration(QString name, QString phone) : _name(std::move(name)), _phone(std::move(phone)) {}

    const QString &name() const { return _name; }
    const QString &phone() const { return _phone; }

    bool operator==(const PosCommandRegistration &) const = default;

private:
    QString _name;
    QString _phone;
};

// Registration of command cards on the server (POS.Command): a card number with the customer's name and phone
// is registered, or its registration read back. A reply counts only when it confirms exactly this request.
class PosCommandService
{
public:
    static constexpr int maxTextLength = 50;

    static QCoro::Task<PosCommandRegistration> read(GlobalData session, QString table);
    static QCoro::Task<PosCommandRegistration> register_(GlobalData session, QString table, QString nome,
                                                         QString telefone);

    // Builds, sends (once more with the same text when the first attempt gives no reply) and checks one job.
    static QCoro::Task<PosCommandRegistration> _request(GlobalData session, QString table, QString operation,
                                                        QString nome = {}, QString telefone = {});

    // The request text of one job; raises a FormatException for a name or phone longer than 50 characters.
    static QString buildEnvelope(const GlobalData &session, const QString &comId, const QString &table,
                                 const QString &operation, const QString &nome, const QString &telefone);

    // The registration confirmed by `reply` for the request (ComId, card number, operation), or a FormatException.
    static PosCommandRegistration parseResponse(const QString &reply, const QString &comId, const QString &table,
                                                const QString &operation);
};
