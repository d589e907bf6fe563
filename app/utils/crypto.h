#pragma once

#include <QByteArray>

#include <optional>

namespace zorvan {

// Cryptographic building blocks through OpenSSL.

// AES-256-GCM. The key is 32 bytes, the nonce 12, the tag 16.
struct GcmSealed
{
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

// HMAC-SHA-256 (RFC 2104): 32 bytes.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);

// PBKDF2 with HMAC-SHA-256 (RFC 8018); throws ArgumentError for a count or
// length below 1.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// Whether two byte strings are equal, in a time that depends only on their
// lengths, not on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

// Frees what OpenSSL keeps for the calling thread. A thread of our own that
// ran crypto work calls it before it ends: OpenSSL would free it only as the
// thread exits, which can fall after a QThread's wait() has returned and the
// process has begun its own exit, where OpenSSL frees it a second time.
void releaseThreadCryptoState();

} // namespace zorvan
