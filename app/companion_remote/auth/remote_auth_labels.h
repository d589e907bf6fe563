#pragma once

#include <QByteArrayView>

#include <string_view>

// The fixed ASCII labels the companion-remote derivations mix in. Both peers
// must use the same bytes: these values never change once released, and
// tests/app/companion_remote/auth/remote_auth_vectors.json repeats them.

namespace zorvan::remote_auth_labels {

// HKDF salt of both shared-secret derivations.
inline constexpr std::string_view kDerivationSalt = "ZorvanRemoteKdf";
// HKDF info of a Plex home's secret.
inline constexpr std::string_view kPlexHome = "PlexHomeKey";
// HKDF info of a Jellyfin or Emby user's secret.
inline constexpr std::string_view kMediaBrowser = "MediaBrowserKey";
// HKDF info of the discovery key.
inline constexpr std::string_view kBeaconKey = "BeaconKey";
// HMAC message of the public auth-context id.
inline constexpr std::string_view kPublicId = "AuthContextIdV1";
// HKDF info of the session key.
inline constexpr std::string_view kSession = "RemoteSessionKey";
// HKDF info of the frame encryption key.
inline constexpr std::string_view kCipherKey = "FrameKeyV1";
// First bytes of the authentication transcript.
inline constexpr std::string_view kTranscript = "AuthTranscript";
// First bytes of a discovery tag's message.
inline constexpr std::string_view kDiscoveryTag = "BeaconTag";

static_assert(kDerivationSalt.size() == 15);
static_assert(kPlexHome.size() == 11);
static_assert(kMediaBrowser.size() == 15);
static_assert(kBeaconKey.size() == 9);
static_assert(kPublicId.size() == 15);
static_assert(kSession.size() == 16);
static_assert(kCipherKey.size() == 10);
static_assert(kTranscript.size() == 14);
static_assert(kDiscoveryTag.size() == 9);

inline QByteArrayView bytes(std::string_view label)
{
    return QByteArrayView(label.data(), qsizetype(label.size()));
}

} // namespace zorvan::remote_auth_labels
