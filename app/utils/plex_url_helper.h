#pragma once

#include <QString>

namespace zorvan {

// `url` with the Plex access token appended as "X-Plex-Token=<token>", after
// "&" when the URL already has a query, else after "?". The token goes in as
// it is; an empty token leaves the URL unchanged.
QString withPlexToken(const QString &url, const QString &token);

} // namespace zorvan
