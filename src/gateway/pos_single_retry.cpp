/*
 * Awaits one send, then a second only if the first gave nothing.
 */
#include "pos_single_retry.h"

namespace PosSingleRetry {

QCoro::Task<std::optional<QString>> postWithSingleRetry(QString request, Sender sender)
{
    auto attempt = sender(request);
    auto first = co_await std::move(attempt);
    // Tests presence only: an empty string still counts as a reply.
    if (first)
        co_return first;
    auto again = sender(request);
    co_return co_await std::move(again);
}

} // namespace PosSingleRetry
