#pragma once

#include <QByteArray>

#include <optional>

namespace zorvan {

// Cryptographic building blocks through OpenSSL.

// AES-256-GCM. The key is 32 bytes, the nonce 12, the tag 16.
struct GcmSealed {
    QByteArray cipherText;
    QByteArray tag;
};

// Throws ArgumentError for a key or nonce of the wrong length.
GcmSealed aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plainText,
                        const QByteArray &associatedData = QByteArray());
// None when the key, nonce or tag is malformed or the tag does not verify.
std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipherText,
                                        const QByteArray &tag, const QByteArray &associatedData = QByteArray());

// Bytes from the operating system's secure random source; throws on failure.
QByteArray secureRandomBytes(int count);

// HKDF with SHA-256 (RFC 5869).
QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info, int length);

} // namespace zorvan
