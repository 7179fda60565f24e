#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace PosSingleRetry {

// Sends a request text and gives the reply, or none when no reply came (the transport also gives none on a
// time-out).
using Sender = std::function<QCoro::Task<std::optional<QString>>(QString)>;

// One attempt through `sender`; when it gives no reply, exactly one more attempt with the identical text (its
// ComId included, so the server can recognise the repeat). The first reply wins; none when both gave none. Any
// failure of an attempt (the end of the server session) goes to the caller without a second attempt.
QCoro::Task<std::optional<QString>> postWithSingleRetry(QString request, Sender sender);

} // namespace PosSingleRetry
