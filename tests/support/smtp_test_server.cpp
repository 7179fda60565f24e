/*
 * Answers SMTP clients from a thread of its own and records what they send. The constructor starts
 * the thread, moves the listener to it and makes it listen there; each accepted connection becomes
 * a session that cuts its input into lines and runs them through a small state machine. Sessions
 * and the test meet in the shared SmtpTestState, under its mutex, and the getters hand out copies.
 * The destructor deletes the listener on the server thread before it ends that thread.
 */
#include "smtp_test_server.h"

#include "test_tls.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace {

// The `index`th blank-separated word of a line, or an empty text.
QByteArray wordOf(const QByteArray &line, int index)
{
    // Runs of blanks are joined first, so "AUTH  PLAIN" still has PLAIN as word 1.
    const QList<QByteArray> words = line.simplified().split(' ');
    return index < words.size() ? words.at(index) : QByteArray();
}

// One client connection: reads command lines (or message data) and answers them.
class SmtpTestSession : public QObject
{
public:
    SmtpTestSession(qintptr descriptor, const SmtpTestServerOptions &options, const QSslConfiguration &tls,
                    std::shared_ptr<SmtpTestState> state, QObject *parent)
        : QObject(parent), _options(options), _state(std::move(state))
    {
        // The socket is a child of the session, so deleting the session deletes it too.
        _socket = new QSslSocket(this);
        _socket->setSslConfiguration(tls);
        connect(_socket, &QSslSocket::readyRead, this, [this] { _read(); });
        connect(_socket, &QSslSocket::disconnected, this, [this] { deleteLater(); });
        connect(_socket, &QSslSocket::errorOccurred, this, [this] { _socket->abort(); });
        // This signal also comes after STARTTLS, where SMTP has no second greeting, so only
        // implicit TLS greets here.
        connect(_socket, &QSslSocket::encrypted, this, [this] {
            if (_options.implicitTls && !_options.stallGreeting)
                _reply("220 mail.test ESMTP ready");
        });
        if (!_socket->setSocketDescriptor(descriptor)) {
            deleteLater();
            return;
        }
        {
            // The connection is counted before the greeting is written, so a client that has read
            // the greeting is already in the count.
            QMutexLocker lock(&_state->mutex);
            ++_state->connections;
        }
        // With implicit TLS the greeting has to wait for the handshake; the `encrypted` handler
        // above sends it.
        if (_options.implicitTls)
            _socket->startServerEncryption();
        else if (!_options.stallGreeting)
            _reply("220 mail.test ESMTP ready");
    }

private:
    // What the next line is taken for: a command, a line of the message, or the answer to a step
    // of AUTH.
    enum class Expect { command, data, authPlain, authLoginUser, authLoginPassword };

    void _reply(const QByteArray &line) { _socket->write(line + "\r\n"); }

    void _read()
    {
        // TCP may deliver half a line or several at once. The loop takes every complete line, and
        // the rest stays in `_buffer` until more arrives.
        _buffer += _socket->readAll();
        for (;;) {
            const qsizetype end = _buffer.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = _buffer.left(end);
            _buffer.remove(0, end + 2);
            if (_expect == Expect::data)
                _dataLine(line);
            else
                _line(line);
            // `_line` only sets the flag; the switch to TLS happens here, so that the loop ends
            // before it could take another plain line as a command.
            if (_upgrading) {
                // Anything the client sent after STARTTLS before the handshake is not to be trusted: drop it.
                _buffer.clear();
                _upgrading = false;
                _socket->startServerEncryption();
                return;
            }
        }
    }

    void _record(const QByteArray &line)
    {
        // The encryption state is that of the moment the line is handled, so STARTTLS itself is
        // recorded as plain and the EHLO after the handshake as encrypted.
        QMutexLocker lock(&_state->mutex);
        _state->commands.append({line, _socket->isEncrypted()});
    }

    void _dataLine(const QByteArray &line)
    {
        // A lone dot ends the message. It is stored before any reply goes out, so a client that
        // has its 250 can count on the message being in the list.
        if (line == ".") {
            _message.data = _data;
            _message.encrypted = _socket->isEncrypted();
            _message.authenticatedUser = _authenticatedUser;
            {
                QMutexLocker lock(&_state->mutex);
                _state->messages.append(_message);
            }
            _message = {};
            _data.clear();
            _expect = Expect::command;
            // The session already expects commands again, so only the reply to the message is
            // missing; a later command is still answered.
            if (_options.stallAfterData)
                return;
            if (_options.dataReplyDelay.count() > 0) {
                // The socket is the timer's context object, so the late reply is dropped if the
                // connection goes away first.
                QSslSocket *socket = _socket;
                QTimer::singleShot(_options.dataReplyDelay, socket, [socket] { socket->write("250 2.0.0 queued\r\n"); });
                return;
            }
            _reply("250 2.0.0 queued");
            return;
        }
        // Undoes dot-stuffing: "..x" becomes ".x". The line end that `_read` cut off is put back.
        _data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
    }

    void _checkCredentials(const QString &user, const QString &password)
    {
        // Set before the check, so that a refused login also returns to commands and the client
        // can try again.
        _expect = Expect::command;
        if (user == _options.user && password == _options.password) {
            _authenticatedUser = user;
            _reply("235 2.7.0 authenticated");
            return;
        }
        {
            QMutexLocker lock(&_state->mutex);
            _state->authFailures.append(user);
        }
        _reply("535 5.7.8 authentication failed");
    }

    void _plainResponse(const QByteArray &encoded)
    {
        // The decoded text is three fields parted by NUL, as in "\0mailer\0word": an identity that
        // is not looked at, the user and the password.
        const QList<QByteArray> fields = QByteArray::fromBase64(encoded).split('\0');
        if (fields.size() != 3) {
            _expect = Expect::command;
            _reply("501 5.5.2 malformed");
            return;
        }
        _checkCredentials(QString::fromUtf8(fields.at(1)), QString::fromUtf8(fields.at(2)));
    }

    bool _offers(const QByteArray &mechanism) const
    {
        for (const auto &offered : _options.authMechanisms)
            if (offered.compare(mechanism, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // The text between the brackets: "FROM:<a@b> SIZE=9" gives "a@b". Without a pair of brackets
    // the whole argument comes back.
    static QByteArray path(const QByteArray &argument)
    {
        const qsizetype open = argument.indexOf('<');
        const qsizetype close = argument.indexOf('>', open);
        return open >= 0 && close > open ? argument.mid(open + 1, close - open - 1) : argument.trimmed();
    }

    void _line(const QByteArray &line)
    {
        // While an AUTH exchange is open the line is its answer, whatever it looks like, and must
        // not be read as a command. The log gets a placeholder in place of the encoded text.
        switch (_expect) {
        case Expect::authPlain:
            _record("(credentials)");
            _plainResponse(line);
            return;
        case Expect::authLoginUser:
            _record("(credentials)");
            _loginUser = QString::fromUtf8(QByteArray::fromBase64(line));
            _expect = Expect::authLoginPassword;
            _reply("334 UGFzc3dvcmQ6");
            return;
        case Expect::authLoginPassword:
            _record("(credentials)");
            _checkCredentials(_loginUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        default:
            break;
        }

        const QByteArray verb = wordOf(line, 0).toUpper();
        const QByteArray argument = line.mid(verb.size()).trimmed();
        // For AUTH only the mechanism is logged, since the credentials may follow it on the same
        // line.
        _record(verb == "AUTH" ? "AUTH " + wordOf(argument, 0) : line);

        if (verb == "EHLO" || verb == "HELO") {
            QList<QByteArray> lines{"mail.test greets " + argument};
            if (!_socket->isEncrypted() && !_options.implicitTls && _options.offerStartTls)
                lines.append("STARTTLS");
            if (!_options.authMechanisms.isEmpty())
                lines.append("AUTH " + _options.authMechanisms.join(' '));
            lines.append("HELP");
            // All lines but the last carry "250-", which tells the client that more follow. By
            // default a plain session sends three of those and ends with "250 HELP".
            for (qsizetype i = 0; i < lines.size(); ++i)
                _reply((i + 1 < lines.size() ? "250-" : "250 ") + lines.at(i));
        } else if (verb == "STARTTLS") {
            if (_socket->isEncrypted() || _options.implicitTls || !_options.offerStartTls) {
                _reply("502 5.5.1 not offered");
            } else if (_options.refuseStartTls) {
                _reply("454 4.7.0 TLS not available");
            } else {
                _reply("220 2.0.0 go ahead");
                // What was said in the clear does not carry over into the encrypted session: the
                // client has to log in and name its sender again.
                _authenticatedUser.clear();
                _message = {};
                _upgrading = true;
            }
        } else if (verb == "AUTH") {
            const QByteArray mechanism = wordOf(argument, 0).toUpper();
            const QByteArray initial = wordOf(argument, 1);
            // The options decide first; a mechanism they offer but this session does not implement
            // falls through to the last branch.
            if (!_offers(mechanism)) {
                _reply("504 5.5.4 mechanism not offered");
            } else if (mechanism == "PLAIN") {
                // The client may send its credentials along with AUTH; otherwise an empty
                // challenge asks for them and the next line is the answer.
                if (initial.isEmpty()) {
                    _expect = Expect::authPlain;
                    _reply("334 ");
                } else {
                    _plainResponse(initial);
                }
            } else if (mechanism == "LOGIN") {
                if (initial.isEmpty()) {
                    _expect = Expect::authLoginUser;
                    _reply("334 VXNlcm5hbWU6");
                } else {
                    // The user name came with the command, so only the password step is left.
                    _loginUser = QString::fromUtf8(QByteArray::fromBase64(initial));
                    _expect = Expect::authLoginPassword;
                    _reply("334 UGFzc3dvcmQ6");
                }
            } else {
                _reply("504 5.5.4 mechanism not supported");
            }
        } else if (verb == "MAIL") {
            // Offering any mechanism makes a login compulsory; with an empty list mail is taken
            // from anyone.
            if (!_options.authMechanisms.isEmpty() && _authenticatedUser.isEmpty()) {
                _reply("530 5.7.0 authentication required");
                return;
            }
            // A new MAIL starts afresh, dropping the recipients of an unfinished message.
            _message = {};
            _message.mailFrom = path(argument);
            _reply("250 2.1.0 sender ok");
        } else if (verb == "RCPT") {
            // Null means that no MAIL was given; the empty sender of "MAIL FROM:<>" is empty but
            // not null, so it passes.
            if (_message.mailFrom.isNull()) {
                _reply("503 5.5.1 MAIL first");
            } else if (_options.refuseRecipient) {
                // A refused recipient is not added, so when all are refused DATA is answered 503.
                _reply(QByteArray::number(_options.refuseRecipient) + " 5.1.1 recipient refused");
            } else {
                _message.recipients.append(path(argument));
                _reply("250 2.1.5 recipient ok");
            }
        } else if (verb == "DATA") {
            if (_message.recipients.isEmpty()) {
                _reply("503 5.5.1 RCPT first");
                return;
            }
            _expect = Expect::data;
            _reply("354 end with <CRLF>.<CRLF>");
        } else if (verb == "RSET") {
            // Only the message is forgotten; the login stays valid.
            _message = {};
            _reply("250 2.0.0 reset");
        } else if (verb == "NOOP") {
            _reply("250 2.0.0 ok");
        } else if (verb == "QUIT") {
            _reply("221 2.0.0 bye");
            // The socket closes only after the pending bytes are written, so the reply still
            // reaches the client.
            _socket->disconnectFromHost();
        } else {
            _reply("502 5.5.2 unknown command");
        }
    }

    SmtpTestServerOptions _options;
    std::shared_ptr<SmtpTestState> _state;
    QSslSocket *_socket = nullptr;
    QByteArray _buffer;
    Expect _expect = Expect::command;
    bool _upgrading = false;
    QString _authenticatedUser;
    // Holds the user name between the two steps of AUTH LOGIN.
    QString _loginUser;
    SmtpTestMessage _message;
    QByteArray _data;
};

} // namespace

// Turns each accepted connection into a session on the listener's thread. It stands outside the
// unnamed namespace because the header declares it.
class SmtpTestListener : public QTcpServer
{
public:
    SmtpTestListener(SmtpTestServerOptions options, QSslConfiguration tls, std::shared_ptr<SmtpTestState> state)
        : _options(std::move(options)), _tls(std::move(tls)), _state(std::move(state))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The session is a child of the listener: it deletes itself on disconnect, and sessions
        // still open go with the listener.
        new SmtpTestSession(descriptor, _options, _tls, _state, this);
    }

private:
    SmtpTestServerOptions _options;
    QSslConfiguration _tls;
    std::shared_ptr<SmtpTestState> _state;
};

// When the certificates or listening fail, the port stays 0 and errorString() says why; without
// certificates no thread is started.
SmtpTestServer::SmtpTestServer(SmtpTestServerOptions options)
    : _options(std::move(options)), _state(std::make_shared<SmtpTestState>())
{
    const TestTls &tls = TestTls::instance();
    if (!tls.isValid()) {
        _error = tls.error();
        return;
    }
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("smtp-test-server"));
    _thread->start();
    // The listener has no parent, as an object with one cannot be moved to another thread. It
    // moves before it listens, so its socket work belongs to the server thread.
    _listener = new SmtpTestListener(_options, tls.serverConfiguration(), _state);
    _listener->moveToThread(_thread);
    quint16 port = 0;
    QString error;
    SmtpTestListener *listener = _listener;
    // The call blocks until the lambda has run, which keeps the captured locals alive and the port
    // known when the constructor returns.
    QMetaObject::invokeMethod(
        _listener,
        [listener, &port, &error] {
            // Port 0 lets the system choose a free one, so servers can run side by side.
            if (listener->listen(QHostAddress::LocalHost, 0))
                port = listener->serverPort();
            else
                error = listener->errorString();
        },
        Qt::BlockingQueuedConnection);
    _port = port;
    _error = error;
}

SmtpTestServer::~SmtpTestServer()
{
    if (!_thread)
        return;
    // The listener, its sessions and their sockets must be deleted on the thread they live on.
    // This comes before quit(), because the blocking call needs that thread's event loop to run
    // it.
    SmtpTestListener *listener = _listener;
    QMetaObject::invokeMethod(listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    // A QThread must not be destroyed while it still runs.
    _thread->wait();
    delete _thread;
}

QList<SmtpTestCommand> SmtpTestServer::commands() const
{
    // The copy is made while the lock is held, so the test can go through it while sessions add
    // more.
    QMutexLocker lock(&_state->mutex);
    return _state->commands;
}

QList<SmtpTestMessage> SmtpTestServer::messages() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->messages;
}

QStringList SmtpTestServer::authFailures() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->authFailures;
}

int SmtpTestServer::connectionCount() const
{
    // Connections that have ended, or that were never greeted, are counted too.
    QMutexLocker lock(&_state->mutex);
    return _state->connections;
}
