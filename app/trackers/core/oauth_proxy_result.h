#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// The tokens of a finished relay sign-in.
struct OAuthProxyResult
{
    QString accessToken;
    std::optional<QString> refreshToken;
    // Seconds the access token lives.
    std::optional<qint64> expiresIn;
};

} // namespace zorvan
