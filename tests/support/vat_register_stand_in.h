#pragma once

// A stand-in for the EU VAT register's checkVat service: an HTTPS server on 127.0.0.1 (an ephemeral port, a
// certificate of TestTls that the test process trusts) that records every request and answers each with the
// reply its handler gives.
//
//   VatRegisterStandIn registry;
//   registry.answer(VatRegisterStandIn::valid("PT", "123456789", "Loja", "Rua 1"));
//   EntityTaxIdService service(10s, registry.url());
//   ... validate ...
//   QCOMPARE(registry.requests().size(), 1);

#include "loopback_tls_server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QSslSocket;

struct VatRegisterRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // The value of a header (name compared ignoring case), or none.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

struct VatRegisterReply
{
    int status = 200;
    QByteArray body;
    bool stall = false; // read the request and never answer
};

class VatRegisterStandIn : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<VatRegisterReply(const VatRegisterRequest &)>;

    explicit VatRegisterStandIn(QObject *parent = nullptr);
    ~VatRegisterStandIn() override;

    bool isListening() const { return _server.isListening(); }
    QUrl url() const;

    void answer(VatRegisterReply reply);
    void answerWith(Handler handler);

    const QList<VatRegisterRequest> &requests() const { return _requests; }
    // Answers every request held so far (by a reply with `stall`) with `reply`, as a slow register would at last.
    void release(const VatRegisterReply &reply);
    // Waits until at least `count` requests have arrived; false when `limit` passed first.
    QCoro::Task<bool> waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    static constexpr char envelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
    static constexpr char typesNamespace[] = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

    // A checkVatResponse as the register writes it (prefixes env and ns2); `fields` go inside it as written.
    static VatRegisterReply response(const QString &fields);
    // The fields of an answer; name and address are escaped.
    static QString fields(const QString &country, const QString &number, const QString &valid,
                          const QString &name = QStringLiteral("---"), const QString &address = QStringLiteral("---"));
    static VatRegisterReply fault(const QString &faultString);

signals:
    void requestArrived();

private:
    void _read(QSslSocket *socket, HttpRequest http);

    LoopbackTlsServer _server;
    QList<VatRegisterRequest> _requests;
    QList<QPointer<QSslSocket>> _held;
    Handler _handler;
};
