#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// `url` with the Plex access token appended as "X-Plex-Token=<token>", after
// "&" when the URL already has a query, else after "?". The token goes in as
// it is; an empty token leaves the URL unchanged.
QString withPlexToken(const QString &url, const QString &token);

// A key the server named (a part, a stream) as a URL on the server at
// `baseUrl` (urlOnServer) with the token; none when the key leaves the
// server's origin, so the token never goes elsewhere.
std::optional<QString> plexServerUrl(const QString &baseUrl, const QString &key, const QString &token);

} // namespace zorvan
