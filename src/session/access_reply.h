#pragma once

#include "global_data.h"

#include <QString>
#include <optional>

// The login request and the reading of its reply.
namespace AccessReply {

// Escapes a value for the login request: "&", "<", ">", the double and the single quote, in that order.
QString xmlText(const QString &value);
// The whole `Access` request for these credentials and this client identity.
QString request(const QString &user, const QString &password, const QString &clientIp);
// The session record of a reply. Throws FormatException when the text is not XML.
GlobalData read(const QString &replyText, const std::optional<QString> &apiOverride);

} // namespace AccessReply
