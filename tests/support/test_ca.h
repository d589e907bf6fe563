#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace zorvan::test {

// A throwaway certificate authority made at test time (EC P-256, valid for two
// days from an hour ago) and a server certificate it signed for 127.0.0.1 and
// localhost. Clients trust it by adding the CA to their SSL configuration; no
// test ever ignores SSL errors.
class TestCa
{
public:
    // Makes a fresh CA and server certificate. Throws std::runtime_error when
    // OpenSSL fails.
    TestCa();

    // The one made for this test process (made on first use).
    static const TestCa &shared();

    const QSslCertificate &caCertificate() const { return m_caCert; }
    const QSslCertificate &serverCertificate() const { return m_serverCert; }
    const QSslKey &serverKey() const { return m_serverKey; }

    // What a loopback HTTPS server presents.
    QSslConfiguration serverConfiguration() const;
    // A client configuration that trusts this CA and nothing else.
    QSslConfiguration clientConfiguration() const;

private:
    QSslCertificate m_caCert;
    QSslCertificate m_serverCert;
    QSslKey m_serverKey;
};

} // namespace zorvan::test
