/*
 * Wraps OpenSSL's authenticated encryption, key derivation, message authentication and random
 * source in functions that take and return byte arrays. The functions keep no state between calls:
 * each OpenSSL object lives in a smart pointer for one call and is freed on every way out.
 * Failures throw, except in aesGcmDecrypt, where malformed or unverified input gives an empty
 * optional.
 */
#include "app/utils/crypto.h"

#include "app/utils/errors.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

namespace zorvan {

namespace {
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw Error(QStringLiteral("could not create a cipher context"));
    return ctx;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}
} // namespace

// The caller supplies the nonce and must not use one twice with the same key, as GCM then loses
// both its secrecy and its protection against forgery. Decryption needs the same nonce and
// associated data again, and neither is part of the result.
GcmSealed aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plainText,
                        const QByteArray &associatedData)
{
    if (key.size() != kKeySize)
        throw ArgumentError(QStringLiteral("AES-256-GCM needs a 32-byte key, got %1 bytes").arg(key.size()));
    if (nonce.size() != kNonceSize)
        throw ArgumentError(QStringLiteral("AES-GCM needs a 12-byte nonce, got %1 bytes").arg(nonce.size()));
    auto ctx = newContext();
    GcmSealed sealed;
    // GCM adds no padding, so the cipher text is exactly as long as the plain text: 20 bytes give
    // 20, with the 16-byte tag kept apart.
    sealed.cipherText.resize(plainText.size());
    sealed.tag.resize(kTagSize);
    int length = 0;
    // The nonce length is not set because 12 bytes is OpenSSL's default for GCM. From here each
    // step runs only if the one before it succeeded, and a single check at the end covers them
    // all.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1;
    // A null output buffer marks the input as associated data: it is authenticated but not
    // encrypted, and must go in before the text.
    if (ok && !associatedData.isEmpty())
        ok = EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData), int(associatedData.size())) == 1;
    ok = ok
            && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(sealed.cipherText.data()), &length,
                                 bytes(plainText), int(plainText.size()))
                    == 1;
    ok = ok
            && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(sealed.cipherText.data()) + length,
                                   &length)
                    == 1;
    // The tag exists only once the final step has run.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed.tag.data()) == 1;
    if (!ok)
        throw Error(QStringLiteral("AES-GCM encryption failed"));
    return sealed;
}

// Bad input is an expected outcome here and gives none, without telling a wrong key from altered
// data. Failing to create the cipher context still throws.
std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipherText,
                                        const QByteArray &tag, const QByteArray &associatedData)
{
    if (key.size() != kKeySize || nonce.size() != kNonceSize || tag.size() != kTagSize)
        return std::nullopt;
    auto ctx = newContext();
    QByteArray plain(cipherText.size(), Qt::Uninitialized);
    // The control call takes a non-const pointer, so it is given a copy.
    QByteArray tagCopy = tag;
    int length = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1;
    if (ok && !associatedData.isEmpty())
        ok = EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData), int(associatedData.size())) == 1;
    ok = ok
            && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &length, bytes(cipherText),
                                 int(cipherText.size()))
                    == 1;
    // The expected tag must be set before the final step, which does the comparison. Until that
    // succeeds the bytes in `plain` are unverified, so they must not leave this function earlier.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tagCopy.data()) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + length, &length) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

QByteArray secureRandomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // The buffer starts uninitialized, so a failed call must throw rather than hand it back. A
    // count of 0 gives an empty array without asking for random bytes.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw Error(QStringLiteral("the secure random source failed"));
    return out;
}

QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info, int length)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    if (!kdf)
        throw Error(QStringLiteral("HKDF is not available"));
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!ctx)
        throw Error(QStringLiteral("could not create an HKDF context"));
    char digest[] = "SHA256";
    // OSSL_PARAM holds non-const pointers, hence the copies. It does not own what it points to, so
    // these and `digest` must live until EVP_KDF_derive returns.
    QByteArray ikm = inputKey, saltCopy = salt, infoCopy = info;
    OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size())),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), size_t(saltCopy.size())),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), size_t(infoCopy.size())),
            OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, Qt::Uninitialized);
    // HKDF yields at most 255 hash blocks, so a length above 255 * 32 = 8160 bytes fails here.
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), size_t(length), params) != 1)
        throw Error(QStringLiteral("HKDF derivation failed"));
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    static const unsigned char kNoKey = 0;
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    // An empty key is passed as a valid address with length 0, so the byte behind it is not read.
    const void *keyBytes = key.isEmpty() ? static_cast<const void *>(&kNoKey) : key.constData();
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()), bytes(message), size_t(message.size()),
              reinterpret_cast<unsigned char *>(out.data()), &length)
        || length != 32)
        throw Error(QStringLiteral("HMAC computation failed"));
    return out;
}

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        throw ArgumentError(QStringLiteral("PBKDF2 needs at least one iteration and one byte"));
    QByteArray out(length, Qt::Uninitialized);
    // The same password gives the same key only with the same salt and iteration count, so callers
    // need to keep both.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw Error(QStringLiteral("PBKDF2 derivation failed"));
    return out;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Two empty arrays are equal.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}

} // namespace zorvan
