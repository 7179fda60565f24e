/*
 * Puts itself into the shared application context for its lifetime and records the messages that
 * pass the checks.
 */
#include "fake_smtp_client.h"

#include "app_context.h"

FakeSmtpClient::FakeSmtpClient() : _previous(AppContext::instance().smtpClient)
{
    AppContext::instance().smtpClient = this;
}

FakeSmtpClient::~FakeSmtpClient()
{
    // Restores only while still installed, so a client put in later stays.
    if (AppContext::instance().smtpClient == this)
        AppContext::instance().smtpClient = _previous;
}

QCoro::Task<void> FakeSmtpClient::send(SmtpSettings settings, SmtpMessage message)
{
    ++calls;
    checkSendable(settings, message);
    if (failure)
        std::rethrow_exception(failure);
    deliveries.append({std::move(settings), std::move(message)});
    co_return;
}
