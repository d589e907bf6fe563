/*
 * Derives the companion remote's secrets and keys, and computes the tags and encrypted frames that
 * use them. A Plex home or a media server user, together with the pairing code, gives the shared
 * secret; the discovery key, the public context id and the frame key of a session all come from
 * that. Each peer does this on its own, so letter case, field order and byte layout must stay
 * identical on both sides. The secret derivations share a cache of one entry, while the other
 * computations depend only on their arguments.
 */
#include "app/companion_remote/auth/remote_auth_service.h"

#include "app/companion_remote/auth/remote_auth_labels.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/models/plex/plex_account_models.h"
#include "app/utils/crypto.h"
#include "app/utils/logging/app_logger.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

QByteArray remoteAuthLabel(std::string_view label)
{
    return remote_auth_labels::bytes(label).toByteArray();
}

// Writes the byte count as four big-endian bytes before the text, so neighbouring fields cannot
// run together: "ab", "c" starts with 00 00 00 02, but "a", "bc" with 00 00 00 01, although the
// joined letters are equal.
void appendLengthPrefixed(QByteArray &out, const QByteArray &utf8)
{
    char length[4];
    qToBigEndian<quint32>(quint32(utf8.size()), length);
    out.append(length, 4);
    out.append(utf8);
}

void appendLengthPrefixed(QByteArray &out, const QString &text)
{
    // The length counts UTF-8 bytes, not characters: "é" is written with length 2.
    appendLengthPrefixed(out, text.toUtf8());
}

// Compares two texts in a time that depends only on their lengths: every
// character pair is folded into one accumulator, with no early exit.
bool remoteAuthTextsEqual(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t accumulator = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        accumulator |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    // A differing pair leaves a bit set in its XOR, and OR never clears one, so zero means that
    // all pairs matched.
    return accumulator == 0;
}

QString canonicalPairingText(const QString &pairingCode)
{
    // Only the case is evened out here. Hyphens and blanks would become part of the secret, so
    // callers must pass the canonical form, not the grouped one.
    const QString code = pairingCode.toUpper();
    if (code.isEmpty())
        throw ArgumentError(QStringLiteral("A shared secret needs a pairing code"), QStringLiteral("pairingCode"),
                            QString());
    return code;
}

} // namespace

QByteArray RemoteAuthService::deriveHomeSecret(qint64 homeId, const QString &adminUuid, const QString &pairingCode)
{
    const QString code = canonicalPairingText(pairingCode);
    // Lower-cased so that peers holding the same UUID in different case derive the same secret.
    const QString admin = adminUuid.toLower();
    const QString id = QString::number(homeId);
    QByteArray keyingMaterial;
    appendLengthPrefixed(keyingMaterial, id);
    appendLengthPrefixed(keyingMaterial, admin);
    appendLengthPrefixed(keyingMaterial, code);
    // The "plex:" prefix keeps this cache entry apart from a media server's entry.
    return cachedOrDerive(QStringLiteral("plex:%1:%2:%3").arg(id, admin, code), keyingMaterial,
                          remote_auth_labels::bytes(remote_auth_labels::kPlexHome), "RemoteAuth: Derived home secret");
}

QByteArray RemoteAuthService::deriveHomeSecretFromHome(const PlexHome &home, const QString &pairingCode)
{
    const std::optional<PlexHomeUser> admin = home.adminUser();
    if (!admin)
        throw StateError(QStringLiteral("PlexHome has no admin user"));
    return deriveHomeSecret(home.id, admin->uuid, pairingCode);
}

// Works as deriveHomeSecret does, with the server and user ids as fields. Its own HKDF info
// separates these secrets from those of Plex homes.
QByteArray RemoteAuthService::deriveJellyfinSecret(const QString &serverMachineId, const QString &userId,
                                                   const QString &pairingCode)
{
    const QString code = canonicalPairingText(pairingCode);
    const QString machine = serverMachineId.toLower();
    const QString user = userId.toLower();
    QByteArray keyingMaterial;
    appendLengthPrefixed(keyingMaterial, machine);
    appendLengthPrefixed(keyingMaterial, user);
    appendLengthPrefixed(keyingMaterial, code);
    return cachedOrDerive(QStringLiteral("jellyfin:%1:%2:%3").arg(machine, user, code), keyingMaterial,
                          remote_auth_labels::bytes(remote_auth_labels::kMediaBrowser),
                          "RemoteAuth: Derived MediaBrowser secret");
}

QByteArray RemoteAuthService::cachedOrDerive(const QString &cacheKey, const QByteArray &keyingMaterial,
                                             QByteArrayView info, const char *logLine)
{
    // Only the latest secret is kept: asking for A, B, A derives three times. The cache key
    // includes the pairing code, so a replaced code misses the cache and gives a new secret.
    if (m_cachedSecret && m_cacheKey == cacheKey) {
        m_lastWasCached = true;
        return *m_cachedSecret;
    }
    const QByteArray secret = hkdfSha256(keyingMaterial, remoteAuthLabel(remote_auth_labels::kDerivationSalt),
                                         info.toByteArray(), kKeyLength);
    m_cachedSecret = secret;
    m_cacheKey = cacheKey;
    m_lastWasCached = false;
    appLogger(lcCompanionRemote()).debug(QString::fromLatin1(logLine));
    return secret;
}

void RemoteAuthService::clearCache()
{
    m_cachedSecret.reset();
    // The cache key holds the pairing code in plain text, so it must go together with the secret.
    m_cacheKey.reset();
    m_lastWasCached = false;
}

QByteArray RemoteAuthService::deriveDiscoveryKey(const QByteArray &secret)
{
    // The separate info label makes this key independent of the others, and HKDF is one-way, so
    // the discovery key does not reveal the secret.
    return hkdfSha256(secret, QByteArray(), remoteAuthLabel(remote_auth_labels::kBeaconKey), kKeyLength);
}

QString RemoteAuthService::computeAuthContextId(const QByteArray &secret)
{
    const QByteArray mac = hmacSha256(secret, remoteAuthLabel(remote_auth_labels::kPublicId));
    // Takes 16 of the 32 HMAC bytes; in base64 without padding they make the 22 characters after
    // "v1.".
    return QStringLiteral("v1.")
            + QString::fromLatin1(
                    mac.left(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray RemoteAuthService::generateNonce()
{
    return secureRandomBytes(kNonceLength);
}

QByteArray RemoteAuthService::deriveSessionEncKey(const QByteArray &secret, const QByteArray &hostNonce,
                                                  const QByteArray &clientNonce)
{
    // Both nonces form the salt, host first, so new nonces give new keys. A peer that joined them
    // the other way round could not read any frame.
    const QByteArray sessionKey =
            hkdfSha256(secret, hostNonce + clientNonce, remoteAuthLabel(remote_auth_labels::kSession), kKeyLength);
    return hkdfSha256(sessionKey, QByteArray(), remoteAuthLabel(remote_auth_labels::kCipherKey), kKeyLength);
}

QString RemoteAuthService::computeAuthTag(const QString &clientIdentifier, const QByteArray &clientNonce,
                                          const QString &deviceName, const QByteArray &secret,
                                          const QString &hostClientId, const QByteArray &hostNonce,
                                          const QString &platform, const QString &userUuid)
{
    // The nonces bind the tag to one exchange: a recorded tag no longer matches once the host
    // draws a new nonce. The append order below is what both peers must share, and it differs from
    // the parameter order.
    QByteArray transcript = remoteAuthLabel(remote_auth_labels::kTranscript);
    transcript += hostNonce;
    transcript += clientNonce;
    appendLengthPrefixed(transcript, hostClientId);
    appendLengthPrefixed(transcript, userUuid);
    appendLengthPrefixed(transcript, clientIdentifier);
    appendLengthPrefixed(transcript, deviceName);
    appendLengthPrefixed(transcript, platform);
    return QString::fromLatin1(hmacSha256(secret, transcript).toHex());
}

bool RemoteAuthService::verifyAuthTag(const QString &authTag, const QString &clientIdentifier,
                                      const QByteArray &clientNonce, const QString &deviceName,
                                      const QByteArray &secret, const QString &hostClientId,
                                      const QByteArray &hostNonce, const QString &platform, const QString &userUuid)
{
    // The expected tag is lower-case hex, so the same tag in upper case is refused.
    const QString expected = computeAuthTag(clientIdentifier, clientNonce, deviceName, secret, hostClientId, hostNonce,
                                            platform, userUuid);
    return remoteAuthTextsEqual(authTag, expected);
}

// The tag depends on the time only through its bucket number, so it stays the same within a
// bucket. With bucket length L, time -1 gives -((1 + L - 1) / L) = -1; plain division would give 0
// and make the bucket around zero twice as wide.
QString RemoteAuthService::computeDiscoveryTag(const QByteArray &discoveryKey, qint64 nowMsSinceEpoch)
{
    // floor, also before 1970.
    const qint64 bucket = nowMsSinceEpoch >= 0 ? nowMsSinceEpoch / kDiscoveryBucketMs
                                               : -((-nowMsSinceEpoch + kDiscoveryBucketMs - 1) / kDiscoveryBucketMs);
    const QByteArray message = remoteAuthLabel(remote_auth_labels::kDiscoveryTag) + QByteArray::number(bucket);
    return QString::fromLatin1(hmacSha256(discoveryKey, message).toHex());
}

bool RemoteAuthService::matchesDiscoveryTag(const QString &tag, const QByteArray &discoveryKey, qint64 nowMsSinceEpoch)
{
    // The previous, current and next buckets are tried, so peers whose clocks differ by up to one
    // bucket length still find each other.
    for (const qint64 offset : {-kDiscoveryBucketMs, qint64(0), kDiscoveryBucketMs}) {
        if (remoteAuthTextsEqual(tag, computeDiscoveryTag(discoveryKey, nowMsSinceEpoch + offset)))
            return true;
    }
    return false;
}

QString RemoteAuthService::computeBeaconHmac(const QString &clientId, const QByteArray &discoveryKey,
                                             const QString &homeHash, const QStringList &ips, const QString &name,
                                             const QString &platform, int port, int version)
{
    // Sorting a copy makes the HMAC independent of the order in which the addresses were listed.
    QStringList sorted = ips;
    std::sort(sorted.begin(), sorted.end());
    QByteArray message;
    appendLengthPrefixed(message, QString::number(version));
    appendLengthPrefixed(message, homeHash);
    appendLengthPrefixed(message, name);
    appendLengthPrefixed(message, platform);
    appendLengthPrefixed(message, clientId);
    appendLengthPrefixed(message, QString::number(port));
    appendLengthPrefixed(message, sorted.join(QLatin1Char(',')));
    return QString::fromLatin1(hmacSha256(discoveryKey, message).toHex());
}

QByteArray RemoteAuthService::frameNonce(quint64 counter, bool fromHost)
{
    // Bytes 0 to 2 stay zero, byte 3 is the direction and the last eight hold the counter: counter
    // 5 from the host ends in 01 00 00 00 00 00 00 00 05. GCM breaks when a key and nonce repeat,
    // so a sender must never reuse a counter under one key; the direction byte lets both sides use
    // equal counters.
    QByteArray nonce(12, '\0');
    nonce[3] = fromHost ? '\x01' : '\x02';
    qToBigEndian<quint64>(counter, nonce.data() + 4);
    return nonce;
}

QByteArray RemoteAuthService::encrypt(const QByteArray &key, const QByteArray &plainText, quint64 counter,
                                      bool fromHost)
{
    const GcmSealed sealed = aesGcmEncrypt(key, frameNonce(counter, fromHost), plainText);
    // The tag follows the cipher text, where decrypt splits it off. The counter is not part of the
    // output, so the receiver has to know it.
    return sealed.cipherText + sealed.tag;
}

QByteArray RemoteAuthService::decrypt(const QByteArray &data, const QByteArray &key, quint64 counter, bool fromHost)
{
    // Data of exactly the tag length passes and stands for an empty plain text; anything shorter
    // has no complete tag to split off.
    if (data.size() < kGcmTagLength)
        throw ArgumentError(QStringLiteral("Encrypted data too short"));
    const qsizetype textLength = data.size() - kGcmTagLength;
    const std::optional<QByteArray> plain =
            aesGcmDecrypt(key, frameNonce(counter, fromHost), data.left(textLength), data.mid(textLength));
    // A wrong key, counter or direction ends here just as altered data does, and no plain text is
    // returned.
    if (!plain)
        throw RemoteDecryptionError(QStringLiteral("Frame authentication failed"));
    return *plain;
}

} // namespace zorvan
