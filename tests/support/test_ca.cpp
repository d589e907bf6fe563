/*
 * Makes a self-signed CA and a server certificate with OpenSSL, then hands them to Qt as PEM text.
 * OpenSSL objects live in owning pointers, so a failed check can throw from any step and they are
 * still freed. The constructor does all the generating; the configuration methods only copy its
 * results into Qt's default SSL configuration.
 */
#include "tests/support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace zorvan::test {

namespace {

// Takes OpenSSL's free function as a template argument, so the owning pointers below store no
// function pointer.
template <auto Free>
struct Deleter
{
    template <typename T>
    void operator()(T *p) const
    {
        Free(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key makeKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context lets OpenSSL derive values from the certificates themselves: "hash" reads the
// subject's public key and "keyid:always" the issuer's key identifier, so both must be set before
// the call. X509_add_ext stores a copy, and `ext` still frees its own.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext.get(), -1) == 1, "adding an extension");
}

// A certificate for `key` named `commonName`, signed by `issuerKey` under
// `issuer` (itself when null).
Cert makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, bool isCa)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate allocation");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial at eight bytes or fewer in DER, which would put a zero
    // byte before a leading 0xff but not before 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())), "serial");
    BN_free(bn);
    // Both offsets count from now: 3600 seconds back and 172800 ahead, a window of 49 hours.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");

    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Zorvan tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    // A self-signed certificate is its own issuer, so its subject name has to be complete before
    // it is copied as the issuer name.
    X509 *signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");

    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        // A path length of 0 lets this CA sign server certificates but no further CA below it.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they connect to with these names, so a test server reached
        // under another name fails verification.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signed last, because the signature covers all the fields and extensions above. X509_sign
    // returns the signature's length, hence the test for more than 0.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

// The pointer leads into the BIO's own buffer; QByteArray copies the bytes, so the result outlives
// the BIO.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

QSslCertificate toQt(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate export");
    QSslCertificate out(bioBytes(bio.get()), QSsl::Pem);
    check(!out.isNull(), "certificate import");
    return out;
}

// No cipher is given, so the PEM is unencrypted and Qt needs no passphrase. QSsl::Ec has to agree
// with the key type makeKey() generates.
QSslKey toQt(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key export");
    QSslKey out(bioBytes(bio.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    check(!out.isNull(), "key import");
    return out;
}

} // namespace

// The CA comes first, as its certificate and key sign the server's. The CA key is not kept: once
// the constructor returns, nothing more can be signed under this CA.
TestCa::TestCa()
{
    Key caKey = makeKey();
    Cert ca = makeCert(caKey.get(), "Zorvan test CA", nullptr, caKey.get(), true);
    Key serverKey = makeKey();
    Cert server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    m_caCert = toQt(ca.get());
    m_serverCert = toQt(server.get());
    m_serverKey = toQt(serverKey.get());
}

const TestCa &TestCa::shared()
{
    static const TestCa ca;
    return ca;
}

QSslConfiguration TestCa::serverConfiguration() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(m_serverCert);
    conf.setPrivateKey(m_serverKey);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    return conf;
}

QSslConfiguration TestCa::clientConfiguration() const
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Replaces the default list instead of adding to it, so the system's roots do not count.
    conf.setCaCertificates({m_caCert});
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

} // namespace zorvan::test
