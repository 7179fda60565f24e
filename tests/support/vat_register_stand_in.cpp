/*
 * Answers HTTPS requests on loopback with scripted SOAP replies. The TLS server hands each parsed
 * request to _read, which logs it, asks the current handler for a reply, then sends that or holds
 * the socket until release(). The signal emitted at the end wakes waitForRequests, which checks
 * the log's size. The static builders produce replies for the handler to return.
 */
#include "vat_register_stand_in.h"
#include "http_request.h"

#include "test_tls.h"

#include <QCoroSignal>
#include <QSslSocket>

#include <utility>

namespace {
// The ampersand goes first: replaced last, it would turn the "&lt;" made from "<" into "&amp;lt;".
QString escaped(QString text)
{
    return text.replace(u'&', u"&amp;"_qs).replace(u'<', u"&lt;"_qs).replace(u'>', u"&gt;"_qs);
}

void send(QSslSocket *socket, const VatRegisterReply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error") + "\r\n";
    head += "Content-Type: text/xml; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    // Pending bytes are still written before the socket closes.
    socket->disconnectFromHost();
}
} // namespace

std::optional<QByteArray> VatRegisterRequest::header(const QByteArray &name) const
{
    // When a header is repeated, the first one sent wins.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

VatRegisterStandIn::VatRegisterStandIn(QObject *parent)
    : QObject(parent), _server("VAT register stand-in", [this](QSslSocket *socket, HttpRequest http) {
          _read(socket, std::move(http));
      })
{
    // Gives _read a handler to call before a test scripts one; calling an empty std::function
    // would throw.
    answer(fault(QStringLiteral("nothing scripted")));
}

VatRegisterStandIn::~VatRegisterStandIn()
{
    // Members are destroyed in reverse order, so _server would outlast the log, held sockets and
    // handler its callback uses.
    _server.close();
}

QUrl VatRegisterStandIn::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/taxation_customs/vies/services/checkVatService").arg(_server.port()));
}

void VatRegisterStandIn::answer(VatRegisterReply reply)
{
    _handler = [reply](const VatRegisterRequest &) { return reply; };
}

void VatRegisterStandIn::answerWith(Handler handler)
{
    _handler = std::move(handler);
}

QCoro::Task<bool> VatRegisterStandIn::waitForRequests(int count, std::chrono::milliseconds limit)
{
    // One deadline covers all the waits: with a 10 s limit and a request after 4 s, the next wait
    // gets at most 6 s.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The object may be destroyed while this coroutine is suspended; the pointer then turns null
    // and the result is false.
    QPointer<VatRegisterStandIn> alive(this);
    while (alive && _requests.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            co_return false;
        co_await qCoro(this, &VatRegisterStandIn::requestArrived, left);
    }
    co_return alive && _requests.size() >= count;
}

VatRegisterReply VatRegisterStandIn::response(const QString &fields)
{
    const QString body = QStringLiteral(R"(<env:Envelope xmlns:env="%1"><env:Header/><env:Body>)"
                                        R"(<ns2:checkVatResponse xmlns:ns2="%2">%3</ns2:checkVatResponse>)"
                                        R"(</env:Body></env:Envelope>)")
                             .arg(QLatin1String(envelopeNamespace), QLatin1String(typesNamespace), fields);
    return {200, body.toUtf8(), false};
}

QString VatRegisterStandIn::fields(const QString &country, const QString &number, const QString &valid,
                                   const QString &name, const QString &address)
{
    // The multi-argument arg() replaces in one pass, so a "%1" inside a name stays as text.
    // Country, number and valid go in unescaped.
    return QStringLiteral("<ns2:countryCode>%1</ns2:countryCode><ns2:vatNumber>%2</ns2:vatNumber>"
                          "<ns2:requestDate>2026-12-15+01:00</ns2:requestDate><ns2:valid>%3</ns2:valid>"
                          "<ns2:name>%4</ns2:name><ns2:address>%5</ns2:address>")
        .arg(country, number, valid, escaped(name), escaped(address));
}

VatRegisterReply VatRegisterStandIn::fault(const QString &faultString)
{
    const QString body = QStringLiteral(R"(<env:Envelope xmlns:env="%1"><env:Body><env:Fault>)"
                                        R"(<faultcode>env:Server</faultcode><faultstring>%2</faultstring>)"
                                        R"(</env:Fault></env:Body></env:Envelope>)")
                             .arg(QLatin1String(envelopeNamespace), escaped(faultString));
    return {500, body.toUtf8(), false};
}

void VatRegisterStandIn::_read(QSslSocket *socket, HttpRequest http)
{
    VatRegisterRequest request;
    request.method = http.method;
    request.target = http.target;
    request.headers = http.headers;
    request.body = http.body;
    // Logged before the handler runs, so stalled requests count too.
    _requests.append(request);
    const VatRegisterReply reply = _handler(request);
    if (!reply.stall)
        send(socket, reply);
    else
        _held.append(socket);
    // Comes last, so a resumed waiter finds a stalled request already in _held, ready for
    // release().
    emit requestArrived();
}

void VatRegisterStandIn::release(const VatRegisterReply &reply)
{
    // The list is emptied before sending, so a second release() does not answer the same sockets
    // again. Sockets deleted meanwhile are null and skipped.
    const QList<QPointer<QSslSocket>> held = std::exchange(_held, {});
    for (const QPointer<QSslSocket> &socket : held)
        if (socket)
            send(socket, reply);
}
