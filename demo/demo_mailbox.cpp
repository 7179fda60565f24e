/*
 * Polls the mail server every 250 ms and writes each message not yet saved to its own file, with
 * the list of saved paths doubling as the position reached in the server's list.
 */
#include "demo_mailbox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {
SmtpTestServerOptions mailOptions()
{
    SmtpTestServerOptions options;
    options.user = QStringLiteral("demo");
    options.password = QString::number(QRandomGenerator::system()->generate64(), 36);
    return options;
}
} // namespace

DemoMailbox::DemoMailbox(QString folder, QObject *parent)
    : QObject(parent), _folder(std::move(folder)), _server(mailOptions())
{
    QDir().mkpath(_folder);
    _check.setInterval(250);
    connect(&_check, &QTimer::timeout, this, &DemoMailbox::_collect);
    _check.start();
}

void DemoMailbox::_collect()
{
    const QList<SmtpTestMessage> received = _server.messages();
    // With two saved and three received, i starts at 2 and writes mail-003.eml.
    for (qsizetype i = _saved.size(); i < received.size(); ++i) {
        const QString path = QDir(_folder).filePath(QStringLiteral("mail-%1.eml").arg(i + 1, 3, 10, QChar(u'0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning("the message cannot be saved in %s", qPrintable(path));
            // _saved has not grown, so the next tick starts again at this message.
            return;
        }
        file.write(received.at(i).data);
        file.close();
        _saved << path;
        emit messageSaved(path);
    }
}
