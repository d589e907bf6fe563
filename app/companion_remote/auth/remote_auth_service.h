#pragma once

#include "app/utils/errors.h"
#include "app/utils/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

struct PlexHome;

// A frame that does not authenticate under the key, counter and direction
// given (a wrong key, a replayed or reordered frame, a changed byte).
class RemoteDecryptionError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(RemoteDecryptionError)
};

// Every key derivation and primitive of the companion remote: HKDF-SHA-256
// and HMAC-SHA-256 over the labels of remote_auth_labels.h, AES-256-GCM for
// frames. Two installations that share a media identity and a pairing code
// derive the same 32-byte secret; everything else is keyed from it.
//
// One object, owned by the companion-remote provider; its only state is a
// one-entry cache of the last derived secret (a Plex and a media-browser
// derivation evict each other). The derivations take the pairing code's
// canonical text (PairingCode::canonical()) and throw ArgumentError for an
// empty one: no secret is ever made from the identity alone. UI thread only.
//
// "Hex" below is the lowercase hexadecimal of a 32-byte HMAC (64 characters);
// a length-prefixed field is a 4-byte big-endian byte count and the UTF-8.
class APP_EXPORT RemoteAuthService
{
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kNonceLength = 32;
    static constexpr int kGcmTagLength = 16;
    // The width of a discovery-tag slot: five minutes.
    static constexpr qint64 kDiscoveryBucketMs = 300000;

    RemoteAuthService() = default;
    RemoteAuthService(const RemoteAuthService &) = delete;
    RemoteAuthService &operator=(const RemoteAuthService &) = delete;

    // The secret of a Plex home: keying material = the decimal home id, the
    // lower-cased admin uuid and the pairing code, each length-prefixed.
    // Cached under "plex:<homeId>:<admin uuid lower-cased>:<code>".
    QByteArray deriveHomeSecret(qint64 homeId, const QString &adminUuid, const QString &pairingCode);
    // deriveHomeSecret(home.id, the home's first admin's uuid, code); a
    // StateError "PlexHome has no admin user" without one.
    QByteArray deriveHomeSecretFromHome(const PlexHome &home, const QString &pairingCode);
    // The secret of a Jellyfin or Emby user: keying material = the
    // lower-cased server machine id, user id and the pairing code, each
    // length-prefixed. Cached under "jellyfin:<machine id>:<user id>:<code>".
    QByteArray deriveJellyfinSecret(const QString &serverMachineId, const QString &userId, const QString &pairingCode);
    // Forgets the cached secret (all profiles logged out, provider disposed).
    void clearCache();
    // Whether the last derivation was answered from the cache (for tests).
    bool lastDerivationWasCached() const { return m_lastWasCached; }

    // HKDF(secret, empty salt, beacon-key label).
    static QByteArray deriveDiscoveryKey(const QByteArray &secret);
    // "v1." + base64url (no padding) of the first 16 bytes of
    // HMAC(secret, public-id label): 25 characters.
    static QString computeAuthContextId(const QByteArray &secret);
    // 32 bytes from the secure random source.
    static QByteArray generateNonce();
    // HKDF(HKDF(secret, hostNonce + clientNonce, session label), empty salt,
    // cipher-key label).
    static QByteArray deriveSessionEncKey(const QByteArray &secret, const QByteArray &hostNonce,
                                          const QByteArray &clientNonce);
    // Hex of HMAC(secret, transcript label + host nonce + client nonce +
    // length-prefixed hostClientId, userUuid, clientIdentifier, deviceName,
    // platform).
    static QString computeAuthTag(const QString &clientIdentifier, const QByteArray &clientNonce,
                                  const QString &deviceName, const QByteArray &secret, const QString &hostClientId,
                                  const QByteArray &hostNonce, const QString &platform, const QString &userUuid);
    // Recomputes the tag and compares in constant time; false for any other
    // length or text.
    static bool verifyAuthTag(const QString &authTag, const QString &clientIdentifier, const QByteArray &clientNonce,
                              const QString &deviceName, const QByteArray &secret, const QString &hostClientId,
                              const QByteArray &hostNonce, const QString &platform, const QString &userUuid);
    // Hex of HMAC(discoveryKey, tag label + decimal slot number), the slot
    // being floor(nowMs / 300000).
    static QString computeDiscoveryTag(const QByteArray &discoveryKey, qint64 nowMsSinceEpoch);
    // Whether `tag` is the tag of the slot before, the current or the next.
    static bool matchesDiscoveryTag(const QString &tag, const QByteArray &discoveryKey, qint64 nowMsSinceEpoch);
    // Hex of HMAC(discoveryKey, length-prefixed decimal version, homeHash,
    // name, platform, clientId, decimal port, and the ips sorted ascending
    // and joined with ","). `ips` itself is not reordered.
    static QString computeBeaconHmac(const QString &clientId, const QByteArray &discoveryKey, const QString &homeHash,
                                     const QStringList &ips, const QString &name, const QString &platform, int port,
                                     int version);
    // The 12-byte GCM nonce: 0, 0, 0, 1 from the host or 2 from the remote,
    // then the counter as 64-bit big-endian.
    static QByteArray frameNonce(quint64 counter, bool fromHost);
    // AES-256-GCM without associated data: ciphertext followed by the tag.
    static QByteArray encrypt(const QByteArray &key, const QByteArray &plainText, quint64 counter, bool fromHost);
    // The plaintext. ArgumentError "Encrypted data too short" under 16
    // bytes; RemoteDecryptionError when the frame does not authenticate.
    static QByteArray decrypt(const QByteArray &data, const QByteArray &key, quint64 counter, bool fromHost);

private:
    QByteArray cachedOrDerive(const QString &cacheKey, const QByteArray &keyingMaterial, QByteArrayView info,
                              const char *logLine);

    std::optional<QByteArray> m_cachedSecret;
    std::optional<QString> m_cacheKey;
    bool m_lastWasCached = false;
};

} // namespace zorvan
