// The SMTP transport over libcurl, driven by the Qt event loop.
//
// Each delivery has its own multi handle with one easy handle. libcurl tells us which sockets to watch
// (CURLMOPT_SOCKETFUNCTION) and when to call it back (CURLMOPT_TIMERFUNCTION); QSocketNotifiers and a QTimer
// hand those events back with curl_multi_socket_action. Connecting, TLS, the greeting, EHLO, STARTTLS,
// authentication, MAIL, RCPT and the upload of the message all run this way without blocking. libcurl 7.88
// itself waits in place for the server's reply to the end of the message (a known limitation of its SMTP "done"
// phase in this version), bounded by the step limit; the connection is then closed without a QUIT, whose reply
// it would wait for the same way.
//
// Nothing here logs a user name, a password, an address or message content, and libcurl's verbose output is
// never switched on.

#include "smtp_client.h"

#include "logging.h"
#include "pos_error.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>

#include <curl/curl.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <memory>

namespace {

using namespace std::chrono_literals;

void initialiseCurl()
{
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!initialised)
        throw PosException(QStringLiteral("Não foi possível preparar o envio de email."));
}

// Whole seconds for the libcurl options that take no milliseconds, never below one.
long wholeSeconds(std::chrono::milliseconds limit)
{
    return std::max<long>(1, long((limit.count() + 999) / 1000));
}

QByteArray withCrLf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.toUtf8().replace("\n", "\r\n");
}

QByteArray senderDomain(const QString &address)
{
    const QString domain = address.section(u'@', -1);
    return domain.isEmpty() ? QByteArrayLiteral("localhost") : domain.toLatin1();
}

QString failureMessage(CURLcode code, long reply, const QByteArray &detail)
{
    const bool refused = reply >= 400;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("O servidor SMTP não foi encontrado.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Não foi possível ligar ao servidor SMTP.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor SMTP não respondeu a tempo.");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("O servidor SMTP não aceitou uma ligação cifrada (STARTTLS); o email não foi enviado.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
        return QStringLiteral("O certificado do servidor SMTP não é válido; o email não foi enviado.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Não foi possível estabelecer uma ligação segura ao servidor SMTP.");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("O servidor SMTP recusou o utilizador ou a senha.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        if (refused && detail.startsWith("MAIL"))
            return QStringLiteral("O servidor SMTP recusou o remetente (resposta %1).").arg(reply);
        if (refused && detail.startsWith("RCPT"))
            return QStringLiteral("O servidor SMTP recusou o destinatário (resposta %1).").arg(reply);
        if (refused)
            return QStringLiteral("O servidor SMTP recusou a mensagem (resposta %1).").arg(reply);
        return QStringLiteral("A ligação ao servidor SMTP foi interrompida.");
    default:
        return QStringLiteral("Não foi possível enviar o email (%1).").arg(QString::fromUtf8(curl_easy_strerror(code)));
    }
}

class CurlSmtpTransfer : public QObject
{
    Q_OBJECT
public:
    CurlSmtpTransfer()
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { _act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~CurlSmtpTransfer() override;

    // Sets the transfer up and starts it; a failure to set it up throws.
    void start(const CurlSmtpClient::Options &options, const SmtpSettings &settings, const SmtpMessage &message);

    bool finished() const { return _finished; }
    CURLcode result() const { return _result; }
    long reply() const { return _reply; }
    QByteArray detail() const { return QByteArray(_error); }

signals:
    void done();

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int _onSocket(CURL *, curl_socket_t socket, int what, void *self, void *);
    static int _onTimer(CURLM *, long milliseconds, void *self);
    void _watch(curl_socket_t socket, int what);
    void _act(curl_socket_t socket, int events);
    void _collect();
    static void _drop(QSocketNotifier *&notifier);
    void _setText(CURLoption option, const QByteArray &value);
    template<typename T>
    void _set(CURLoption option, T value)
    {
        if (curl_easy_setopt(_easy, option, value) != CURLE_OK)
            throw PosException(QStringLiteral("Não foi possível preparar o envio de email."));
    }

    CURLM *_multi = nullptr;
    CURL *_easy = nullptr;
    curl_mime *_mime = nullptr;
    curl_slist *_headers = nullptr;
    curl_slist *_recipients = nullptr;
    bool _added = false;
    bool _finished = false;
    CURLcode _result = CURLE_OK;
    long _reply = 0;
    char _error[CURL_ERROR_SIZE] = {};
    QTimer _timer;
    QHash<curl_socket_t, Watch> _watches;
};

CurlSmtpTransfer::~CurlSmtpTransfer()
{
    _timer.stop();
    if (_multi && _easy && _added) {
        // The connection ends without a QUIT: libcurl would wait for its reply in place, holding up the event
        // loop. The server has accepted the message (or the delivery failed) by now, so nothing is lost.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(_easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            ::shutdown(socket, 2); // both directions (SHUT_RDWR, SD_BOTH)
        curl_multi_remove_handle(_multi, _easy);
    }
    if (_easy)
        curl_easy_cleanup(_easy);
    if (_multi)
        curl_multi_cleanup(_multi);
    curl_mime_free(_mime);
    curl_slist_free_all(_headers);
    curl_slist_free_all(_recipients);
    for (auto &watch : _watches) {
        _drop(watch.read);
        _drop(watch.write);
    }
}

void CurlSmtpTransfer::_setText(CURLoption option, const QByteArray &value)
{
    _set(option, value.constData()); // libcurl copies every string option
}

void CurlSmtpTransfer::start(const CurlSmtpClient::Options &options, const SmtpSettings &settings,
                             const SmtpMessage &message)
{
    const auto setupFailure = [] { return PosException(QStringLiteral("Não foi possível preparar o envio de email.")); };
    _multi = curl_multi_init();
    _easy = curl_easy_init();
    if (!_multi || !_easy)
        throw setupFailure();

    // Where, and never in the clear.
    const bool implicitTls = settings.security == SmtpSecurity::implicitTls;
    const QByteArray host = settings.host.contains(u':') ? QByteArray('[' + settings.host.toLatin1() + ']')
                                                         : settings.host.toLatin1();
    _setText(CURLOPT_URL, QByteArray(QByteArray(implicitTls ? "smtps://" : "smtp://") + host + ':' +
                                     QByteArray::number(settings.port)));
    _setText(CURLOPT_PROTOCOLS_STR, QByteArrayLiteral("smtp,smtps"));
    _set(CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    _set(CURLOPT_SSL_VERIFYPEER, 1L);
    _set(CURLOPT_SSL_VERIFYHOST, 2L);
    _set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.isEmpty())
        _setText(CURLOPT_CAINFO, options.caFile.toLocal8Bit());
#ifdef Q_OS_WIN
    else
        _set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
    if (!settings.user.isEmpty()) {
        _setText(CURLOPT_USERNAME, settings.user.toUtf8());
        _setText(CURLOPT_PASSWORD, settings.password.toUtf8());
    }

    // How long each step may take.
    _set(CURLOPT_CONNECTTIMEOUT_MS, long(options.stepLimit.count()));
    _set(CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSeconds(options.stepLimit));
    _set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    _set(CURLOPT_LOW_SPEED_TIME, wholeSeconds(options.stepLimit));
    _set(CURLOPT_NOSIGNAL, 1L);
    _set(CURLOPT_VERBOSE, 0L);
    _set(CURLOPT_ERRORBUFFER, _error);

    // The envelope.
    _setText(CURLOPT_MAIL_FROM, QByteArray('<' + message.from.address.toLatin1() + '>'));
    _recipients = curl_slist_append(nullptr, QByteArray('<' + message.to.address.toLatin1() + '>').constData());
    if (!_recipients)
        throw setupFailure();
    _set(CURLOPT_MAIL_RCPT, _recipients);

    // The headers of the message.
    const QList<QByteArray> headers{
        "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1(),
        "From: " + SmtpHeaderText::mailbox(message.from),
        "To: " + SmtpHeaderText::mailbox(message.to),
        "Subject: " + SmtpHeaderText::encodeText(message.subject),
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + senderDomain(message.from.address) + '>',
    };
    for (const auto &header : headers) {
        curl_slist *grown = curl_slist_append(_headers, header.constData());
        if (!grown)
            throw setupFailure();
        _headers = grown;
    }
    _set(CURLOPT_HTTPHEADER, _headers);

    // The body: the plain and the HTML text as alternatives, then the attachments in their order.
    _mime = curl_mime_init(_easy);
    curl_mime *alternatives = curl_mime_init(_easy);
    if (!_mime || !alternatives)
        throw setupFailure();
    const auto addText = [&](const QString &text, const char *type) {
        const QByteArray bytes = withCrLf(text);
        curl_mimepart *part = curl_mime_addpart(alternatives);
        if (!part || curl_mime_data(part, bytes.constData(), size_t(bytes.size())) != CURLE_OK ||
            curl_mime_type(part, type) != CURLE_OK || curl_mime_encoder(part, "quoted-printable") != CURLE_OK)
            throw setupFailure();
    };
    addText(message.plainText, "text/plain; charset=UTF-8");
    addText(message.htmlText, "text/html; charset=UTF-8");
    curl_mimepart *bodies = curl_mime_addpart(_mime);
    if (!bodies || curl_mime_subparts(bodies, alternatives) != CURLE_OK) {
        curl_mime_free(alternatives);
        throw setupFailure();
    }
    if (curl_mime_type(bodies, "multipart/alternative") != CURLE_OK)
        throw setupFailure();
    for (const auto &attachment : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(_mime);
        if (!part || curl_mime_data(part, attachment.data.constData(), size_t(attachment.data.size())) != CURLE_OK ||
            curl_mime_filename(part, SmtpHeaderText::encodeText(attachment.fileName, " ").constData()) != CURLE_OK ||
            curl_mime_type(part, attachment.contentType.constData()) != CURLE_OK ||
            curl_mime_encoder(part, "base64") != CURLE_OK)
            throw setupFailure();
    }
    _set(CURLOPT_MIMEPOST, _mime);

    // Into the event loop.
    curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlSmtpTransfer::_onSocket);
    curl_multi_setopt(_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlSmtpTransfer::_onTimer);
    curl_multi_setopt(_multi, CURLMOPT_TIMERDATA, this);
    if (curl_multi_add_handle(_multi, _easy) != CURLM_OK)
        throw setupFailure();
    _added = true;
}

int CurlSmtpTransfer::_onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlSmtpTransfer *>(self)->_watch(socket, what);
    return 0;
}

int CurlSmtpTransfer::_onTimer(CURLM *, long milliseconds, void *self)
{
    auto *transfer = static_cast<CurlSmtpTransfer *>(self);
    if (milliseconds < 0)
        transfer->_timer.stop();
    else
        transfer->_timer.start(int(milliseconds)); // 0: as soon as the event loop is back
    return 0;
}

void CurlSmtpTransfer::_drop(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    // It may be the notifier whose signal is being handled right now: disable it at once, delete it later.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void CurlSmtpTransfer::_watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        auto found = _watches.find(socket);
        if (found != _watches.end()) {
            _drop(found->read);
            _drop(found->write);
            _watches.erase(found);
        }
        return;
    }
    Watch &watch = _watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, socket] { _act(socket, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        _drop(watch.read);
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, socket] { _act(socket, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        _drop(watch.write);
    }
}

void CurlSmtpTransfer::_act(curl_socket_t socket, int events)
{
    if (_finished)
        return;
    int running = 0;
    curl_multi_socket_action(_multi, socket, events, &running);
    _collect();
}

void CurlSmtpTransfer::_collect()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(_multi, &left)) {
        if (message->msg != CURLMSG_DONE || _finished)
            continue;
        _finished = true;
        _result = message->data.result;
        curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &_reply);
        _timer.stop();
        // Nothing more to hand to libcurl: a socket left readable (the server closing) must not keep waking us.
        for (auto &watch : _watches) {
            _drop(watch.read);
            _drop(watch.write);
        }
        _watches.clear();
        // Told from the event loop, never from inside libcurl: the waiting coroutine may end the transfer.
        QMetaObject::invokeMethod(this, [this] { emit done(); }, Qt::QueuedConnection);
    }
}

} // namespace

CurlSmtpClient::CurlSmtpClient() : CurlSmtpClient(Options{}) {}

CurlSmtpClient::CurlSmtpClient(Options options) : _options(std::move(options)) {}

QCoro::Task<void> CurlSmtpClient::send(SmtpSettings settings, SmtpMessage message)
{
    checkSendable(settings, message);
    initialiseCurl();

    qCDebug(lcPlatform) << "SMTP delivery to" << settings.host << settings.port
                        << (settings.security == SmtpSecurity::implicitTls ? "over TLS" : "with STARTTLS")
                        << "with" << message.attachments.size() << "attachments";
    auto transfer = std::make_unique<CurlSmtpTransfer>();
    transfer->start(_options, settings, message);
    if (!transfer->finished())
        co_await qCoro(transfer.get(), &CurlSmtpTransfer::done);

    const CURLcode code = transfer->result();
    if (code != CURLE_OK) {
        qCWarning(lcPlatform) << "SMTP delivery failed:" << curl_easy_strerror(code) << "reply" << transfer->reply();
        throw PosException(failureMessage(code, transfer->reply(), transfer->detail()));
    }
    qCDebug(lcPlatform) << "SMTP delivery accepted";
}

#include "curl_smtp_client.moc"
