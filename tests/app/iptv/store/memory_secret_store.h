/*
 * Keeps secrets in a map in memory and reaches them through a reference, which points either at
 * the store's own values or at a caller's SecretValues, so that two stores can share one set.
 */
#pragma once

#include "app/iptv/store/secrets/secret_store.h"
#include "app/utils/errors.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan::test {

// What a MemorySecretStore holds; it may outlive the stores opened on it.
struct SecretValues
{
    QMap<QString, QString> values;
    bool failWrites = false;
};

// The secrets in memory, with writes that can be made to fail.
class MemorySecretStore final : public SecretStore
{
public:
    MemorySecretStore() : m_held(m_own) {}
    explicit MemorySecretStore(SecretValues &held) : m_held(held) {}

    std::optional<QString> read(const QString &key) override
    {
        return m_held.values.contains(key) ? std::optional<QString>(m_held.values.value(key)) : std::nullopt;
    }

    // A value of nullopt erases the key, so a later read gives nullopt too, while an empty string
    // is stored and reads back as a present value. The failure check comes first, so a refused
    // write leaves the map as it was.
    void write(const QString &key, const std::optional<QString> &value) override
    {
        if (m_held.failWrites)
            throw StateError(QStringLiteral("Live TV could not keep a secret"));
        if (value)
            m_held.values.insert(key, *value);
        else
            m_held.values.remove(key);
    }

    QStringList keys() override { return m_held.values.keys(); }

    void remove(const QStringList &keys) override
    {
        if (m_held.failWrites)
            throw StateError(QStringLiteral("Live TV could not keep a secret"));
        for (const QString &key : keys)
            m_held.values.remove(key);
    }

private:
    SecretValues m_own;
    SecretValues &m_held;
};

} // namespace zorvan::test
