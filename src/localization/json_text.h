#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The text form of a JSON value read as an innermost text of the text files: a string as it is, null as the
// empty text, a number or boolean (or anything else) in its plain JSON form.
inline QString jsonText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}
