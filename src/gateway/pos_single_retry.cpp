#include "pos_single_retry.h"

namespace PosSingleRetry {

QCoro::Task<std::optional<QString>> postWithSingleRetry(QString request, Sender sender)
{
    auto first = co_await sender(request);
    if (first)
        co_return first;
    co_return co_await sender(request);
}

} // namespace PosSingleRetry
