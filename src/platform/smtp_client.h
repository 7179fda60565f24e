#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QThreadPool;

// One mailbox of a message: the address and an optional display name.
struct SmtpAddress
{
    QString address;
    QString displayName = {};
    bool operator==(const SmtpAddress &) const = default;
};

// A file attached to a message, sent in base64 under its file name.
struct SmtpAttachment
{
    QString fileName;
    QByteArray contentType; // "application/pdf"
    QByteArray data;
    bool operator==(const SmtpAttachment &) const = default;
};

// One message with a single recipient: a plain-text body, an HTML body offered as its alternative, and the
// attachments in the order they are given.
struct SmtpMessage
{
    SmtpAddress from;
    SmtpAddress to;
    QString subject;
    QString plainText;
    QString htmlText;
    QList<SmtpAttachment> attachments = {};
    bool operator==(const SmtpMessage &) const = default;
};

enum class SmtpSecurity {
    implicitTls, // TLS from the first byte (smtps)
    startTls,    // a plain connection upgraded with STARTTLS before anything else is said
};

// Where and how to deliver. There is no unencrypted mode: a server that cannot be reached over TLS is refused.
// The password is only handed to the mail transport; nothing here has a text form.
struct SmtpSettings
{
    QString host;
    int port = 587;
    SmtpSecurity security = SmtpSecurity::startTls;
    QString user;
    QString password;
};

// The mail transport port. `send` completes once the server has accepted the message and fails with a
// PosException carrying a Portuguese message otherwise (connection, refused unencrypted session, certificate,
// authentication, refused sender or recipient, time-out). Values that cannot go into a message (an address that
// is not one, a line break in a header value, a port outside 1-65535) fail with an ArgumentError before any
// connection is made.
class SmtpClient
{
public:
    virtual ~SmtpClient() = default;
    virtual QCoro::Task<void> send(SmtpSettings settings, SmtpMessage message) = 0;

    // Throws the ArgumentError `send` raises for values that cannot be sent. Shared by every implementation.
    static void checkSendable(const SmtpSettings &settings, const SmtpMessage &message);
    static bool isSendableAddress(const QString &address);
};

// The header forms of message texts (RFC 5322 with RFC 2047 encoded words for text outside printable ASCII).
namespace SmtpHeaderText {
// The text as it stands when it is printable ASCII without "=?", else UTF-8 base64 encoded words of at most
// 75 characters, joined by `separator` (by default folded onto continuation lines).
QByteArray encodeText(const QString &text, const QByteArray &separator = "\r\n ");
// "address", or the display name (quoted, or encoded) followed by "<address>".
QByteArray mailbox(const SmtpAddress &mailbox);
} // namespace SmtpHeaderText

// The production transport: libcurl's SMTP, run on one worker thread that the client owns (libcurl waits in place
// for some server replies, which on the event loop would freeze the till). `send` is awaited on the event loop as
// usual. Deliveries of one client run one after another. Server certificates are always verified.
class CurlSmtpClient final : public SmtpClient
{
public:
    static constexpr std::chrono::milliseconds defaultStepLimit{std::chrono::seconds(60)};

    struct Options
    {
        // A PEM file of the certificate authorities to trust in place of the system's; empty for the system's.
        QString caFile = {};
        // The longest wait for the connection (TCP, TLS and the server's greeting), for each server reply and
        // for the upload to make progress.
        std::chrono::milliseconds stepLimit = defaultStepLimit;
    };

    CurlSmtpClient();
    explicit CurlSmtpClient(Options options);
    // Stops a delivery under way at its next check and joins the worker thread.
    ~CurlSmtpClient() override;

    QCoro::Task<void> send(SmtpSettings settings, SmtpMessage message) override;

private:
    Options _options;
    std::unique_ptr<QThreadPool> _worker;     // at most one thread
    std::shared_ptr<std::atomic<bool>> _stopping;
};
