#pragma once

// A mail server on 127.0.0.1 for tests of the SMTP transport: a real TCP listener on an ephemeral port with a
// certificate of TestTls, speaking the part of SMTP a submission client needs (EHLO, STARTTLS, AUTH PLAIN and
// LOGIN, MAIL FROM, RCPT TO, DATA, RSET, NOOP, QUIT), in STARTTLS mode (a plain greeting, TLS after STARTTLS) or
// implicit-TLS mode (TLS from the first byte). It records every command line and every message it accepted.
//
// It runs on a thread of its own, so that it answers whatever the test's event loop is doing (and so that a test
// can tell whether the client's waits leave that event loop free).
//
//   SmtpTestServer server;                                  // STARTTLS, AUTH PLAIN LOGIN, user "mailer"
//   CurlSmtpClient client({.caFile = TestTls::instance().caFile()});
//   syncAwait(client.send(settingsFor(server), message));
//   QCOMPARE(server.messages().size(), 1);
//   const MimePart mail = parseMime(server.messages().first().data);

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QThread;
class SmtpTestListener;

struct SmtpTestServerOptions
{
    bool implicitTls = false;         // TLS from the first byte in place of STARTTLS
    bool offerStartTls = true;        // EHLO names STARTTLS on a plain connection
    bool refuseStartTls = false;      // STARTTLS is answered 454
    QList<QByteArray> authMechanisms{"PLAIN", "LOGIN"}; // offered by EHLO, also in the clear
    QString user = QStringLiteral("mailer");
    QString password = QStringLiteral("s3gredo-SMTP");
    bool stallGreeting = false;       // the connection is accepted and nothing is ever said
    bool stallAfterData = false;      // the end of the message is never answered
    std::chrono::milliseconds dataReplyDelay{0}; // the end of the message is answered this much later
    int refuseRecipient = 0;          // a reply code (550) for every RCPT TO, 0 to accept
};

// One command line as it arrived, and whether the session was encrypted by then.
struct SmtpTestCommand
{
    QByteArray line;
    bool encrypted = false;
};

// One message the server accepted (the end of DATA was answered 250, or would have been when stalling).
struct SmtpTestMessage
{
    QByteArray mailFrom;              // the path of MAIL FROM, without the brackets
    QList<QByteArray> recipients;     // the paths of RCPT TO
    QByteArray data;                  // the message as sent, dot-stuffing undone, without the final "."
    bool encrypted = false;
    QString authenticatedUser;
};

struct SmtpTestState
{
    mutable QMutex mutex;
    QList<SmtpTestCommand> commands;
    QList<SmtpTestMessage> messages;
    QStringList authFailures;         // user names refused
    int connections = 0;
};

class SmtpTestServer
{
public:
    explicit SmtpTestServer(SmtpTestServerOptions options = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    bool isListening() const { return _port != 0; }
    QString errorString() const { return _error; }
    quint16 port() const { return _port; }
    const SmtpTestServerOptions &options() const { return _options; }

    QList<SmtpTestCommand> commands() const;
    QList<SmtpTestMessage> messages() const;
    QStringList authFailures() const;
    int connectionCount() const;

private:
    SmtpTestServerOptions _options;
    std::shared_ptr<SmtpTestState> _state;
    QThread *_thread = nullptr;
    SmtpTestListener *_listener = nullptr;
    quint16 _port = 0;
    QString _error;
};
