#pragma once

#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

// The account Trakt's /users/settings names.
struct TraktUser
{
    QString username;
    std::optional<QString> name;

    // From the settings answer's "user" object: FormatException 'Trakt
    // /users/settings response missing "user" field' without one, TypeError
    // for a "username" that is not a text or a "name" of another type.
    static TraktUser fromJson(const JsonValue &settings);
};

} // namespace zorvan
