#pragma once

#include "app/iptv/store/database/stream_address_cipher.h"

#include <QByteArray>

namespace zorvan {

class SecretStore;

// Seals stream addresses with AES-256-GCM under one random 32-byte key,
// which the secret store keeps under "iptv_stream_key". The key is made at
// the first seal, so a store that never sealed an address holds no key. A
// sealed text is "v1:" and the Base64 of the nonce, cipher text and tag.
// One thread (the engine's worker), like the store.
class SealedStreamAddresses final : public StreamAddressCipher
{
public:
    // The store's key of the column key.
    static QString keyName();

    explicit SealedStreamAddresses(SecretStore &store) : m_store(store) {}
    ~SealedStreamAddresses() override;
    SealedStreamAddresses(const SealedStreamAddresses &) = delete;
    SealedStreamAddresses &operator=(const SealedStreamAddresses &) = delete;

    // Throws the store's StateError when a new key cannot be kept.
    QString seal(const QString &address) override;
    std::optional<QString> open(const QString &sealed) override;

private:
    // Reads the kept key once; empty when there is none that opens.
    const QByteArray &keptKey();

    SecretStore &m_store;
    QByteArray m_key;
    bool m_looked = false;
};

} // namespace zorvan
