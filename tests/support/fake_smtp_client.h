#pragma once

#include "smtp_client.h"

#include <QList>

#include <exception>
#include <functional>

// An SMTP port that records what it is asked to send, for tests of the services above it. It refuses what the
// real transport refuses before connecting (SmtpClient::checkSendable), and fails with `failure` when one is set.
//
//   FakeSmtpClient smtp;                        // installs itself into AppContext, puts back the previous one
//   smtp.failure = std::make_exception_ptr(PosException("O servidor SMTP recusou o utilizador ou a senha."));
class FakeSmtpClient final : public SmtpClient
{
public:
    struct Delivery
    {
        SmtpSettings settings;
        SmtpMessage message;
    };

    FakeSmtpClient();
    ~FakeSmtpClient() override;
    FakeSmtpClient(const FakeSmtpClient &) = delete;
    FakeSmtpClient &operator=(const FakeSmtpClient &) = delete;

    QCoro::Task<void> send(SmtpSettings settings, SmtpMessage message) override;

    QList<Delivery> deliveries; // the accepted ones, in order
    int calls = 0;              // every call, also those that failed
    std::exception_ptr failure;

private:
    SmtpClient *_previous = nullptr;
};
