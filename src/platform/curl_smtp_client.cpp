// The SMTP transport over libcurl, on a worker thread of its own.
//
// libcurl's SMTP cannot be driven from the event loop to the end: whatever interface is used (the multi
// interface with socket notifiers and a timer included), its "done" phase sends the end of the message and then
// waits in place, in a blocking poll, for the server's answer to it, and its disconnect waits the same way for
// the answer to QUIT. With a slow server that froze the till for up to the step limit. So each delivery runs
// whole (connection, TLS, EHLO, STARTTLS, authentication, envelope, message, QUIT) with curl_easy_perform on the
// client's one worker thread, and the waiting coroutine is resumed on the event loop through a QFuture. The
// transfer owns copies of everything it sends; nothing of the event loop's is touched from the worker.
//
// Nothing here logs a user name, a password, an address or message content, and libcurl's verbose output is
// never switched on.

#include "smtp_client.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <curl/curl.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <atomic>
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

// What a finished transfer tells the event loop.
struct SmtpOutcome
{
    CURLcode result = CURLE_OK;
    long reply = 0;
    QByteArray detail;
};

// One delivery: its easy handle and everything the handle points at. Set up on the caller's thread, then run and
// destroyed on the worker thread.
class CurlSmtpTransfer
{
public:
    explicit CurlSmtpTransfer(std::shared_ptr<const std::atomic<bool>> stopping) : _stopping(std::move(stopping)) {}
    ~CurlSmtpTransfer();
    CurlSmtpTransfer(const CurlSmtpTransfer &) = delete;
    CurlSmtpTransfer &operator=(const CurlSmtpTransfer &) = delete;

    // Sets the transfer up; a failure to set it up throws.
    void prepare(const CurlSmtpClient::Options &options, const SmtpSettings &settings, const SmtpMessage &message);
    // Runs the whole session, blocking; ends it with QUIT after an accepted message, and without one when the
    // session failed (the server did not answer, or answered no), so that a dead server costs no second wait.
    SmtpOutcome run();

private:
    static int _onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void _setText(CURLoption option, const QByteArray &value);
    template<typename T>
    void _set(CURLoption option, T value)
    {
        if (curl_easy_setopt(_easy, option, value) != CURLE_OK)
            throw PosException(QStringLiteral("Não foi possível preparar o envio de email."));
    }

    std::shared_ptr<const std::atomic<bool>> _stopping;
    CURL *_easy = nullptr;
    curl_mime *_mime = nullptr;
    curl_slist *_headers = nullptr;
    curl_slist *_recipients = nullptr;
    char _error[CURL_ERROR_SIZE] = {};
};

CurlSmtpTransfer::~CurlSmtpTransfer()
{
    if (_easy)
        curl_easy_cleanup(_easy); // sends QUIT on a connection still open, and waits for its answer
    curl_mime_free(_mime);
    curl_slist_free_all(_headers);
    curl_slist_free_all(_recipients);
}

void CurlSmtpTransfer::_setText(CURLoption option, const QByteArray &value)
{
    _set(option, value.constData()); // libcurl copies every string option
}

int CurlSmtpTransfer::_onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Also called, about once a second, while libcurl waits for a reply: the client going away ends the wait.
    return static_cast<CurlSmtpTransfer *>(self)->_stopping->load() ? 1 : 0;
}

void CurlSmtpTransfer::prepare(const CurlSmtpClient::Options &options, const SmtpSettings &settings,
                               const SmtpMessage &message)
{
    const auto setupFailure = [] { return PosException(QStringLiteral("Não foi possível preparar o envio de email.")); };
    _easy = curl_easy_init();
    if (!_easy)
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
    _set(CURLOPT_NOPROGRESS, 0L);
    _set(CURLOPT_XFERINFOFUNCTION, &CurlSmtpTransfer::_onProgress);
    _set(CURLOPT_XFERINFODATA, static_cast<void *>(this));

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
}

SmtpOutcome CurlSmtpTransfer::run()
{
    SmtpOutcome outcome;
    outcome.result = curl_easy_perform(_easy);
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &outcome.reply);
    outcome.detail = QByteArray(_error);
    if (outcome.result != CURLE_OK) {
        // No QUIT into a session that has failed: its answer would be waited for the same way.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(_easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            ::shutdown(socket, 2); // both directions (SHUT_RDWR, SD_BOTH)
    }
    curl_easy_cleanup(_easy);
    _easy = nullptr;
    return outcome;
}

} // namespace

CurlSmtpClient::CurlSmtpClient() : CurlSmtpClient(Options{}) {}

CurlSmtpClient::CurlSmtpClient(Options options)
    : _options(std::move(options)), _worker(std::make_unique<QThreadPool>()),
      _stopping(std::make_shared<std::atomic<bool>>(false))
{
    _worker->setMaxThreadCount(1);
}

CurlSmtpClient::~CurlSmtpClient()
{
    // A delivery under way ends at its next check (about a second); the worker thread is joined here.
    _stopping->store(true);
    _worker->waitForDone();
}

QCoro::Task<void> CurlSmtpClient::send(SmtpSettings settings, SmtpMessage message)
{
    checkSendable(settings, message);
    initialiseCurl();

    qCDebug(lcPlatform) << "SMTP delivery to" << settings.host << settings.port
                        << (settings.security == SmtpSecurity::implicitTls ? "over TLS" : "with STARTTLS")
                        << "with" << message.attachments.size() << "attachments";
    auto transfer = std::make_shared<CurlSmtpTransfer>(_stopping);
    transfer->prepare(_options, settings, message);

    auto promise = std::make_shared<QPromise<SmtpOutcome>>();
    QFuture<SmtpOutcome> future = promise->future();
    promise->start();
    _worker->start([transfer, promise]() mutable {
        promise->addResult(transfer->run());
        transfer.reset(); // freed on the worker, before the event loop is told
        promise->finish();
    });
    // The future outlives this frame if the caller goes away: the worker finishes the delivery on its own.
    auto finished = qCoro(future).waitForFinished();
    const SmtpOutcome outcome = co_await std::move(finished);

    if (outcome.result != CURLE_OK) {
        qCWarning(lcPlatform) << "SMTP delivery failed:" << curl_easy_strerror(outcome.result) << "reply" << outcome.reply;
        throw PosException(failureMessage(outcome.result, outcome.reply, outcome.detail));
    }
    qCDebug(lcPlatform) << "SMTP delivery accepted";
}
