#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <string>

// The fields of the small JSON records that the sales services keep in the secure store.
namespace JsonFields {

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The text of a string field; empty when the field is missing or not a string.
inline QString textOf(const nlohmann::ordered_json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace JsonFields
