#pragma once

#include "http_client.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// HttpClient on Qt Network (the network module).
class QtHttpClient final : public HttpClient
{
public:
    QtHttpClient();
    ~QtHttpClient() override;

    QCoro::Task<HttpReply> exchange(HttpRequestPlan plan) override;

    // The back office's one client (see NetworkLink::backOfficeExchange).
    static QCoro::Task<HttpReply> backOfficeExchange(HttpRequestPlan plan);
    static void openAhead(const QUrl &target, std::chrono::milliseconds life);
    static int backOfficeRepliesHeld();

private:
    std::shared_ptr<QNetworkAccessManager> _client;
};
