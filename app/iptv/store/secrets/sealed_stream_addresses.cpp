/*
 * Turns a stream address into a sealed text and back, with one key cached in the object. Both
 * directions go through keptKey(), which asks the secret store at most once. Sealing makes and
 * stores a key when none is usable; opening never does. Scope guards wipe the local copies of key
 * and address on return and on an exception.
 */
#include "app/iptv/store/secrets/sealed_stream_addresses.h"

#include "app/iptv/store/secrets/secret_bytes.h"
#include "app/iptv/store/secrets/secret_store.h"
#include "app/utils/crypto.h"

#include <QScopeGuard>

namespace zorvan {

namespace {

constexpr int kStreamKeyBytes = 32;
constexpr int kSealNonceBytes = 12;
constexpr int kSealTagBytes = 16;
constexpr QLatin1String kSealedPrefix("v1:");

// Binds a sealed text to this use of the key.
QByteArray sealedAddressData()
{
    // GCM authenticates these bytes without storing them, so changing them makes the texts sealed
    // before fail to open.
    return QByteArrayLiteral("zorvan-iptv-stream-address-v1");
}

} // namespace

QString SealedStreamAddresses::keyName()
{
    return QStringLiteral("iptv_stream_key");
}

SealedStreamAddresses::~SealedStreamAddresses()
{
    wipe(m_key);
}

const QByteArray &SealedStreamAddresses::keptKey()
{
    if (m_looked)
        return m_key;
    // Set before the read, so a missing or unusable key is remembered too; after that only seal()
    // fills m_key.
    m_looked = true;
    std::optional<QString> text = m_store.read(keyName());
    if (!text)
        return m_key;
    const auto wiped = qScopeGuard([&text] { wipe(*text); });
    QByteArray base64 = text->toLatin1();
    const auto wipedBase64 = qScopeGuard([&base64] { wipe(base64); });
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // A value of another length counts as no key: seal() then replaces it and open() gives none.
    if (decoded && decoded.decoded.size() == kStreamKeyBytes)
        m_key = decoded.decoded;
    else if (decoded)
        wipe(decoded.decoded);
    return m_key;
}

QString SealedStreamAddresses::seal(const QString &address)
{
    if (keptKey().isEmpty()) {
        // No key yet, or one that no longer opens: what it sealed is lost
        // either way, and a new key serves from here on.
        QByteArray key = secureRandomBytes(kStreamKeyBytes);
        QString text = QString::fromLatin1(key.toBase64());
        const auto wiped = qScopeGuard([&text, &key] {
            wipe(text);
            wipe(key);
        });
        // Stored before it is cached: when the write throws, m_key stays empty and no address is
        // sealed under a key that was not kept.
        m_store.write(keyName(), text);
        m_key = QByteArray(key.constData(), key.size());
    }
    QByteArray plain = address.toUtf8();
    const auto wiped = qScopeGuard([&plain] { wipe(plain); });
    // A new nonce for each seal, as GCM must not repeat one under the same key; equal addresses
    // therefore give different texts.
    const QByteArray nonce = secureRandomBytes(kSealNonceBytes);
    const GcmSealed sealed = aesGcmEncrypt(m_key, nonce, plain, sealedAddressData());
    // A 20-byte address gives 12 + 20 + 16 = 48 bytes, so 64 Base64 characters and 67 with the
    // prefix.
    return kSealedPrefix + QString::fromLatin1((nonce + sealed.cipherText + sealed.tag).toBase64());
}

std::optional<QString> SealedStreamAddresses::open(const QString &sealed)
{
    if (!sealed.startsWith(kSealedPrefix) || keptKey().isEmpty())
        return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(sealed.sliced(kSealedPrefix.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 28 bytes cannot hold nonce and tag, and the slices below would go out of range;
    // exactly 28 is a sealed empty address.
    if (!bytes || bytes.decoded.size() < kSealNonceBytes + kSealTagBytes)
        return std::nullopt;
    const QByteArray &blob = bytes.decoded;
    std::optional<QByteArray> plain =
            aesGcmDecrypt(m_key, blob.first(kSealNonceBytes),
                          blob.sliced(kSealNonceBytes, blob.size() - kSealNonceBytes - kSealTagBytes),
                          blob.last(kSealTagBytes), sealedAddressData());
    if (!plain)
        return std::nullopt;
    return takeUtf8Text(*plain);
}

} // namespace zorvan
