#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Captures everything written through Qt's message handler while it lives, with debug output of every
// category switched on ("category message" per line), for tests that check what reaches the log.
//
//   LogCapture capture;
//   ... run the code ...
//   QVERIFY(!capture.lines().join('\n').contains(secret));
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    }
    ~LogCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(_previous);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        lines().append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
    }

    QtMessageHandler _previous = nullptr;
};
