/*
 * Takes HTTP requests from the TLS server, reads their SOAP body into a record and answers them
 * from a script. Each request goes through _read, which stores it, then _respond, which asks
 * onArrival and has _replyFor pick the reply, and ends in _send unless the reply is to be stalled,
 * dropped or held back. Replies are plain values: the static makers build one and the with-style
 * methods return changed copies. Held and delayed replies keep a guarded pointer to their socket,
 * since the client may leave before they are sent.
 */
#include "back_office.h"
#include "http_request.h"

#include "build_constants.h"
#include "test_tls.h"

#include <QCoroSignal>
#include <QFile>
#include <QSslSocket>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <sys/socket.h>

namespace {

constexpr auto soapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// Drops the namespace prefix, so "soap:Body" gives "Body" whatever prefix the client chose. The
// result points into the node's own name and is valid only as long as the document.
const char *localName(const pugi::xml_node &node)
{
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node &node, const char *local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

pugi::xml_node findFirst(const pugi::xml_node &root, const char *local)
{
    return root.find_node([local](const pugi::xml_node &node) { return isNamed(node, local); });
}

// Collects text and CDATA in document order through nested elements, so <a>x<b>y</b>z</a> gives
// "xyz". Comments and processing instructions add nothing.
void appendText(const pugi::xml_node &node, std::string &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, out);
    }
}

// A null node has no children and gives an empty string, so callers that must tell a missing
// element from an empty one have to test the node first.
QString textOf(const pugi::xml_node &node)
{
    std::string out;
    appendText(node, out);
    return QString::fromStdString(out);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A status outside the list still gets a valid status line, such as "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

QString envelope(const QString &bodyContent)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"%1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>%2</soap:Body></soap:Envelope>")
        .arg(QLatin1String(soapNamespace), bodyContent);
}

} // namespace

// ----- BackOfficeRequest -----

std::optional<QByteArray> BackOfficeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Parses the raw body anew on each call. A body that is not well-formed gives an empty list, the
// same as one without the element.
QStringList BackOfficeRequest::values(const QString &local) const
{
    QStringList out;
    pugi::xml_document doc;
    const QByteArray utf8 = rawBody;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return out;
    const QByteArray wanted = local.toUtf8();
    for (auto node : doc.select_nodes("//*")) {
        if (isNamed(node.node(), wanted.constData()))
            out << textOf(node.node());
    }
    return out;
}

std::optional<QString> BackOfficeRequest::value(const QString &local) const
{
    const QStringList all = values(local);
    // A missing element gives none, while one that is present but empty gives an empty string.
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QString BackOfficeRequest::soapAction() const
{
    QString text = QString::fromUtf8(header("SOAPAction").value_or(QByteArray()));
    // The length check keeps a lone quote as it is, since it would otherwise count as both the
    // opening and the closing one.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

// ----- BackOfficeReply -----

BackOfficeReply BackOfficeReply::text(const QString &text, const QByteArray &charset)
{
    BackOfficeReply reply;
    reply.charset = charset;
    // With no charset named, the text goes out as ISO-8859-1 and the header stays silent about it.
    // A name Qt does not know falls back to UTF-8 bytes, but the header still carries that name.
    QStringEncoder encoder(charset.isEmpty() ? "ISO-8859-1" : charset.constData());
    reply.body = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
    return reply;
}

BackOfficeReply BackOfficeReply::soapResult(const QString &operation, const QString &result)
{
    // The arguments are filled in by one arg() call, so a "%1" inside the result is sent as it
    // stands and not taken for a placeholder.
    return text(envelope(QStringLiteral("<%1Response xmlns=\"%2\"><%1Result>%3</%1Result></%1Response>")
                             .arg(operation, QLatin1String(BuildConstants::serviceNamespace),
                                  BackOffice::escape(result))));
}

BackOfficeReply BackOfficeReply::mobResult(const QString &result)
{
    return soapResult(QStringLiteral("Mob"), result);
}

BackOfficeReply BackOfficeReply::fault(const QString &faultString, const QString &faultCode)
{
    return text(envelope(QStringLiteral("<soap:Fault><faultcode>%1</faultcode><faultstring>%2</faultstring>"
                                        "<detail/></soap:Fault>")
                             .arg(BackOffice::escape(faultCode), BackOffice::escape(faultString))))
        .withStatus(500);
}

BackOfficeReply BackOfficeReply::fixture(const QString &name)
{
    const QString path = name.startsWith(u'/') ? name : QStringLiteral(VELTARO_SUPPORT_FIXTURES "/") + name;
    QFile file(path);
    BackOfficeReply reply;
    // An unreadable file becomes a fault reply that names it, so the client under test gets an
    // answer instead of waiting.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("back-office fixture %s cannot be read", qPrintable(path));
        return fault(QStringLiteral("missing fixture ") + name);
    }
    reply.body = file.readAll();
    return reply;
}

BackOfficeReply BackOfficeReply::stalled()
{
    BackOfficeReply reply;
    reply.stall = true;
    return reply;
}

BackOfficeReply BackOfficeReply::dropped(bool reset)
{
    BackOfficeReply reply;
    reply.drop = true;
    reply.reset = reset;
    return reply;
}

BackOfficeReply BackOfficeReply::withStatus(int value) const
{
    auto copy = *this;
    copy.status = value;
    return copy;
}

BackOfficeReply BackOfficeReply::withDelay(std::chrono::milliseconds value) const
{
    auto copy = *this;
    copy.delay = value;
    return copy;
}

BackOfficeReply BackOfficeReply::withContentType(const QByteArray &type, const QByteArray &charsetName) const
{
    auto copy = *this;
    copy.contentType = type;
    copy.charset = charsetName;
    return copy;
}

BackOfficeReply BackOfficeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    auto copy = *this;
    copy.headers.append({name, value});
    return copy;
}

BackOfficeReply BackOfficeReply::held() const
{
    auto copy = *this;
    copy.hold = true;
    return copy;
}

BackOfficeReply BackOfficeReply::endless(std::optional<qint64> announced)
{
    BackOfficeReply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/"
                 "soap/envelope/\"><soap:Body><MobResponse xmlns=\"http://tempuri.org/\"><MobResult>";
    reply.announcedLength = announced;
    // Copies of the reply share this counter, so a standing endless reply adds up the filler of
    // all the requests it answers.
    reply.streamed = std::make_shared<qint64>(0);
    return reply;
}

BackOfficeReply BackOfficeReply::chunkedAs(const QByteArray &framed)
{
    BackOfficeReply reply;
    reply.body = framed;
    reply.chunked = true;
    return reply;
}

// For example, "<partial" with a length of 500 announces 500 bytes, sends 8 and closes.
BackOfficeReply BackOfficeReply::cutOff(qint64 length) const
{
    auto copy = *this;
    copy.announcedLength = length;
    return copy;
}

BackOfficeReply BackOfficeReply::inPieces(QList<qsizetype> offsets) const
{
    auto copy = *this;
    copy.cuts = std::move(offsets);
    return copy;
}

// ----- BackOfficeModel -----

BackOfficeModel::Ticket *BackOfficeModel::openTicketOf(const QString &mesa)
{
    for (auto &ticket : tickets)
        if (ticket.mesa == mesa && !ticket.closed)
            return &ticket;
    return nullptr;
}

BackOfficeModel::Ticket *BackOfficeModel::ticket(const QString &talao)
{
    for (auto &ticket : tickets)
        if (ticket.talao == talao)
            return &ticket;
    return nullptr;
}

// Closed tickets count for the number too: after "7" and "12" comes "13", and an empty list starts
// at "1". A number that is not numeric counts as 0. The reference holds only until the list
// changes again.
BackOfficeModel::Ticket &BackOfficeModel::openTicket(const QString &mesa)
{
    int highest = 0;
    for (const auto &ticket : std::as_const(tickets))
        highest = std::max(highest, ticket.talao.toInt());
    Ticket ticket;
    ticket.talao = QString::number(highest + 1);
    ticket.mesa = mesa;
    tickets.append(ticket);
    return tickets.last();
}

// ----- BackOffice -----

BackOffice::BackOffice(QObject *parent)
    : QObject(parent), _server("back-office", [this](QSslSocket *socket, HttpRequest http) {
          _read(socket, std::move(http));
      })
{
}

BackOffice::~BackOffice()
{
    // Wakes the coroutines suspended in waitForRequests(), which would otherwise sit out their
    // full time limit.
    for (const auto &waiter : std::as_const(_waiters))
        waiter->fire();
    _server.close();
}

bool BackOffice::isListening() const
{
    return _server.isListening();
}

QString BackOffice::errorString() const
{
    return _server.errorString();
}

quint16 BackOffice::port() const
{
    return _server.port();
}

QUrl BackOffice::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

QString BackOffice::endpoint(const QString &path) const
{
    return QStringLiteral("127.0.0.1:%1%2").arg(port()).arg(path);
}

void BackOffice::answer(const QString &key, BackOfficeReply reply)
{
    _standing.insert(key, std::move(reply));
}

void BackOffice::answerOnce(const QString &key, BackOfficeReply reply)
{
    _once[key].append(std::move(reply));
}

// A standing reply on the same key wins over the handler, whichever was set first.
void BackOffice::answerWith(const QString &key, Handler handler)
{
    _handlers.insert(key, std::move(handler));
}

void BackOffice::clearScript()
{
    _once.clear();
    _standing.clear();
    _handlers.clear();
}

int BackOffice::release()
{
    // The list is emptied before anything is sent, so a reply held from now on waits for the next
    // release.
    const auto held = std::exchange(_held, {});
    for (const auto &entry : held)
        if (entry.socket)
            _send(entry.socket, entry.reply);
    return int(held.size());
}

QList<BackOfficeRequest> BackOffice::requestsFor(const QString &key) const
{
    QList<BackOfficeRequest> out;
    // A request that has an action is found only under that action: one for "POS.Get" is not
    // listed under "Mob", although a script for "Mob" may have answered it.
    for (const auto &request : _requests)
        if ((request.action.isEmpty() ? request.operation : request.action) == key)
            out << request;
    return out;
}

// Counts all recorded requests, including those that came before the call, so a test that waits
// for new ones must clear the list or raise the count.
QCoro::Task<bool> BackOffice::waitForRequests(int count, std::chrono::milliseconds limit)
{
    if (_requests.size() >= count)
        co_return true;
    auto waiter = std::make_shared<BackOfficeWaiter>();
    waiter->count = count;
    _waiters.append(waiter);
    QTimer timer;
    timer.setSingleShot(true);
    // Time running out wakes the waiter in the same way as enough requests do, so the result comes
    // from counting again at the end.
    QObject::connect(&timer, &QTimer::timeout, waiter.get(), &BackOfficeWaiter::fire);
    timer.start(limit);
    // The back-office may be destroyed while the coroutine is suspended, and then no member may be
    // touched.
    QPointer<BackOffice> alive(this);
    co_await qCoro(waiter.get(), &BackOfficeWaiter::done);
    if (!alive)
        co_return false;
    _waiters.removeAll(waiter);
    co_return _requests.size() >= count;
}

QString BackOffice::escape(const QString &text)
{
    QString out = text;
    // The ampersand must go first. Replaced later, it would also hit the entities just written and
    // turn "&lt;" into "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

// Keys and the row name are written unescaped and must be valid element names. As the result of a
// job the whole text is escaped once more, so the value "a&b" travels as "a&amp;amp;b".
QString BackOffice::rowsXml(const QList<QList<QPair<QString, QString>>> &rows, const QString &rowName)
{
    QString out = QStringLiteral("<NewDataSet>");
    for (const auto &row : rows) {
        out += u'<' + rowName + u'>';
        for (const auto &[key, value] : row)
            out += QStringLiteral("<%1>%2</%1>").arg(key, escape(value));
        out += QStringLiteral("</") + rowName + u'>';
    }
    return out + QStringLiteral("</NewDataSet>");
}

void BackOffice::_read(QSslSocket *socket, HttpRequest http)
{
    BackOfficeRequest request;
    request.method = http.method;
    request.target = http.target;
    request.headers = http.headers;
    request.rawBody = http.body;
    request.body = QString::fromUtf8(request.rawBody);
    request.arrivedAt = std::chrono::steady_clock::now();
    request.peerPort = socket->peerPort();

    pugi::xml_document doc;
    // When parsing fails, as it does on an empty body, the fields below stay empty and only the
    // "*" key can match.
    if (doc.load_buffer(request.rawBody.constData(), size_t(request.rawBody.size()))) {
        request.wellFormed = true;
        const auto body = findFirst(doc, "Body");
        for (auto child = body.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                request.operation = QString::fromUtf8(localName(child));
                break;
            }
        }
        request.session = textOf(findFirst(doc, "Session"));
        const auto job = findFirst(doc, "xml");
        for (auto attr = job.first_attribute(); attr; attr = attr.next_attribute())
            if (std::strcmp(attr.name(), "ComId") == 0)
                request.comId = QString::fromUtf8(attr.value());
        // The search stays inside the job's xml element when there is one, so an element of the
        // same name elsewhere in the envelope is not taken for the job's.
        const auto scope = job ? job : doc.document_element();
        request.action = textOf(findFirst(scope, "Action"));
        // The node is tested first, so that an empty Version stays distinct from one left out.
        if (const auto version = findFirst(scope, "Version"))
            request.version = textOf(version);
        if (const auto query = findFirst(scope, "Query"))
            request.query = textOf(query);
    }

    // Recorded before the reply is chosen, so onArrival and the handlers already find the request
    // in requests().
    _requests.append(request);
    _respond(socket, request);
    emit requestArrived();
    for (const auto &waiter : std::as_const(_waiters))
        if (_requests.size() >= waiter->count)
            waiter->fire();
}

BackOfficeReply BackOffice::_replyFor(const BackOfficeRequest &request)
{
    QStringList keys;
    if (!request.action.isEmpty())
        keys << request.action;
    if (!request.operation.isEmpty())
        keys << request.operation;
    keys << QStringLiteral("*");
    // Each key is tried in full before the next: a standing reply for "POS.Get" wins over one
    // queued for "Mob". Within a key, queued replies go first, then the standing one, then the
    // handler.
    for (const auto &key : keys) {
        auto once = _once.find(key);
        if (once != _once.end() && !once->isEmpty())
            return once->takeFirst();
        if (_standing.contains(key))
            return _standing.value(key);
        if (_handlers.contains(key))
            return _handlers.value(key)(request);
    }
    return BackOfficeReply::fault(QStringLiteral("No script for %1").arg(keys.first()));
}

void BackOffice::_respond(QSslSocket *socket, const BackOfficeRequest &request)
{
    const Arrival arrival = onArrival ? onArrival(request) : Arrival::answer;
    // Returns before a reply is picked, so a queued one stays for the next request. With
    // appliedUnanswered it has been used up and the handler has run.
    if (arrival == Arrival::unanswered)
        return;
    const BackOfficeReply reply = _replyFor(request);
    if (arrival == Arrival::appliedUnanswered)
        return;
    if (reply.stall)
        return;
    if (reply.drop) {
        if (reply.reset) {
            // No lingering: the close sends a reset.
            const struct linger now = {1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
        } else {
            socket->disconnectFromHost();
        }
        return;
    }
    if (reply.hold) {
        // Held is tested before the delay, so a reply with both goes out at once on release.
        _held.append({socket, reply});
        return;
    }
    if (reply.delay.count() > 0) {
        QPointer<QSslSocket> guarded(socket);
        // The back-office as context cancels the timer when it is destroyed, while the guarded
        // pointer covers a socket that goes first.
        QTimer::singleShot(reply.delay, this, [this, guarded, reply] {
            if (guarded)
                _send(guarded, reply);
        });
        return;
    }
    _send(socket, reply);
}

void BackOffice::_send(QSslSocket *socket, const BackOfficeReply &reply)
{
    QByteArray contentType = reply.contentType;
    if (!reply.charset.isEmpty())
        contentType += "; charset=" + reply.charset;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!reply.streamed || reply.announcedLength)
        head += "Content-Length: " + QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
    for (const auto &[name, value] : reply.headers + replyHeaders)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!reply.cuts.isEmpty() && !reply.streamed) {
        _sendInPieces(socket, head, reply.body, reply.cuts);
        return;
    }
    socket->write(head + reply.body);
    if (!reply.streamed) {
        // The watch is set up before the close begins, and disconnectFromHost() lets the queued
        // bytes go out before it closes.
        _noteWhenWritten(socket);
        socket->disconnectFromHost();
        return;
    }
    // Keeps about a megabyte queued, topping it up as the client takes it, until the client closes.
    static const QByteArray filler(256 * 1024, 'x');
    // The lambda outlives the reply it was given, so it holds its own share of the counter. What
    // it counts is filler handed to the socket, without the opening body.
    const std::shared_ptr<qint64> streamed = reply.streamed;
    const auto topUp = [socket, streamed] {
        // Both buffers count, since bytes move from the plain one to the encrypted one. Without
        // the state check the loop could run on for a closed socket, where writing queues nothing.
        while (socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 1024 * 1024) {
            socket->write(filler);
            *streamed += filler.size();
        }
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, topUp);
    topUp();
}

// The head and the first piece now, each further piece pieceGap after the one before.
void BackOffice::_sendInPieces(QSslSocket *socket, const QByteArray &head, const QByteArray &body,
                               QList<qsizetype> cuts)
{
    // Sorted cuts let the pieces follow one another: for 10 bytes, the cuts 7 and 3 give pieces of
    // 3, 4 and 3 bytes, sent at 0, 25 and 50 ms.
    std::sort(cuts.begin(), cuts.end());
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : std::as_const(cuts)) {
        // Keeps each cut between the end of the last piece and the end of the body, so no byte is
        // sent twice or left out.
        const qsizetype at = std::clamp<qsizetype>(cut, from, body.size());
        pieces.append(body.mid(from, at - from));
        from = at;
    }
    pieces.append(body.mid(from));
    socket->write(head + pieces.first());
    // Pushes the piece out now, so that it does not wait in the buffer and join the next one.
    socket->flush();
    const QPointer<QSslSocket> guarded(socket);
    // There is at least one cut, hence at least two pieces, so the closing step for the last one
    // always falls to a timer.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const bool last = i == pieces.size() - 1;
        QTimer::singleShot(BackOfficeReply::pieceGap * i, this, [this, guarded, piece = pieces.at(i), last] {
            if (!guarded)
                return;
            guarded->write(piece);
            guarded->flush();
            if (last) {
                _noteWhenWritten(guarded);
                guarded->disconnectFromHost();
            }
        });
    }
}

// The reply is written once nothing of it waits to be encrypted or to go to the socket.
void BackOffice::_noteWhenWritten(QSslSocket *socket)
{
    // The slot has to disconnect itself, but its connection is known only after connect() returns,
    // so both share it through this pointer.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket, watch] {
        if (socket->bytesToWrite() + socket->encryptedBytesToWrite() > 0)
            return;
        // Makes the watch fire once, so each reply moves the time and signals a single time.
        QObject::disconnect(*watch);
        _lastReplyWrittenAt = std::chrono::steady_clock::now();
        emit replyWritten();
    });
}
