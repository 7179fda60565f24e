#pragma once

// The demo's mail server: a mail server on loopback (STARTTLS, a user and a password of its own) that keeps each
// message it accepts as a file (mail-001.eml, ...) in a folder.

#include "smtp_test_server.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class DemoMailbox : public QObject
{
    Q_OBJECT
public:
    // The user is "demo"; the password is made anew for each run.
    explicit DemoMailbox(QString folder, QObject *parent = nullptr);

    bool isListening() const { return _server.isListening(); }
    QString errorString() const { return _server.errorString(); }
    quint16 port() const { return _server.port(); }
    QString user() const { return _server.options().user; }
    QString password() const { return _server.options().password; }
    QString folder() const { return _folder; }
    const QStringList &messages() const { return _saved; }

signals:
    void messageSaved(const QString &path);

private:
    void _collect();

    QString _folder;
    SmtpTestServer _server;
    QTimer _check; // the server runs on a thread of its own; what it took is collected on the event loop
    QStringList _saved;
};
