#pragma once

// Stream addresses of M3U channels often carry the provider's user name and
// password in their path or query, so the database keeps them sealed. The
// engine gives the database a cipher whose key lives in the secret store.

#include <QString>

#include <optional>

namespace zorvan {

class StreamAddressCipher
{
public:
    virtual ~StreamAddressCipher() = default;
    // The text stored in place of the address. Throws when no key can be kept.
    virtual QString seal(const QString &address) = 0;
    // The address again; none when the text no longer opens (another key, a
    // damaged value): the channel then counts as having no stored address.
    virtual std::optional<QString> open(const QString &sealed) = 0;
};

} // namespace zorvan
