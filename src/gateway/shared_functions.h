#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>


// The one transport of every request to the back-office server: it chooses and checks the endpoint, compacts
// the request text, posts it with the SOAP headers under a time limit and gives the reply text, or none. A
// reply that says the session has expired sends the operator back to the login and raises
// PosSessionExpiredException. It never retries, and a request reaches the server at most once: a connection lost
// after the request went out is a failure, never a request sent again.
class SharedFunctions
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(25);
    // The largest reply body taken (64 MiB, far above any real reply). A reply that announces more, or goes on
    // past it, is dropped as soon as that is known and gives none, whatever the status.
    static constexpr qint64 replyLimit = qint64(64) * 1024 * 1024;
    // How much of a reply the network reads ahead of the decoding at most: room for the longest tickets (a
    // 10,000-line ticket is about 3 MB), so that the network does not wait on the decoding for them, and a sixteenth
    // of the cap.
    static constexpr qint64 replyReadAhead = qint64(4) * 1024 * 1024;

    // Posts `requestXml` with the SOAP action to `endpoint` (the configured endpoint when none). Gives the reply
    // text of status 200, or of another status when `returnBodyOnError` and the reply is not blank; else none.
    // `timeout` covers connecting, sending and reading the whole reply; none takes the default limit. A reply
    // longer than replyLimit gives none.
    static QCoro::Task<std::optional<QString>> soapPost(QString soapAction, QString requestXml,
                                                        std::optional<QUrl> endpoint = std::nullopt,
                                                        bool returnBodyOnError = false,
                                                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The endpoint a request goes to: https, a host and no user part, the path ending in "/service.asmx".
    static std::optional<QUrl> normalizeApiUri(const QString &text);
    // The endpoint of the stored configuration, or none.
    static QCoro::Task<std::optional<QUrl>> _configuredApiUri();
    // The request text without the white space between tags.
    static QString _compactXml(const QString &text);

    // The limit taken when a request names none. Tests shorten it; production keeps defaultTimeout.
    static std::chrono::milliseconds defaultLimit();
    static void setDefaultLimit(std::chrono::milliseconds limit);

    // The longest the connection opened after an answer is kept for the next request: longer than the pause
    // between two taps of an operator at work.
    static constexpr std::chrono::milliseconds aheadConnectionLife = std::chrono::seconds(3);
    // How long the connection opened after an answer whose Keep-Alive header is `keepAlive` is kept: half the idle
    // time the server gives there ("timeout=5"), at most aheadLife. None when the server gives none: a server that
    // says nothing may close an idle connection at any moment, and a request written as that close comes cannot be
    // told from one the server read before closing (it fails, and is never sent again), so the next request opens a
    // connection of its own.
    static std::optional<std::chrono::milliseconds> _aheadLifeFor(const QByteArray &keepAlive);
    // The longest life of a connection opened ahead. Tests shorten it; production keeps aheadConnectionLife.
    static std::chrono::milliseconds aheadLife();
    static void setAheadLife(std::chrono::milliseconds life);
};
