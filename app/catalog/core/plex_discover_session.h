#pragma once

#include <QString>

namespace zorvan {

// What the Plex Discover client signs its requests with: the account token and
// this installation's client identifier.
struct PlexDiscoverSession
{
    QString token;
    QString clientIdentifier;

    bool isUsable() const { return !token.isEmpty() && !clientIdentifier.isEmpty(); }
    friend bool operator==(const PlexDiscoverSession &, const PlexDiscoverSession &) = default;
};

} // namespace zorvan
