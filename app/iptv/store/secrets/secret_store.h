#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// Named secrets kept protected for the current user. Every call finishes
// without waiting; a store belongs to the one thread that uses it (the IPTV
// engine's worker).
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // The secret under `key`; none when there is none or it can no longer be
    // unprotected (another user's or machine's key, a damaged value). Never
    // throws.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Keeps `value` under `key`, or removes the key for none. Throws
    // StateError "Live TV could not keep a secret" when the change cannot be
    // made; nothing has changed then.
    virtual void write(const QString &key, const std::optional<QString> &value) = 0;
    // The keys held, in the store's order; none when the store cannot be read.
    virtual QStringList keys() = 0;
    // Removes every key of `keys` in one change; nothing is touched when none
    // is held. Throws like `write`.
    virtual void remove(const QStringList &keys) = 0;
    // The name of a damaged file the store set aside and started anew in
    // place of (its secrets are gone), if it did; none by default.
    virtual std::optional<QString> keptAside() const { return std::nullopt; }
};

} // namespace zorvan
