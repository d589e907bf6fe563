/*
 * Maps each playlist to two entries of the secret store, its secret and its provider guide
 * addresses, told apart by key prefix. The address list is stored as one newline-joined text, and
 * errors from the store pass through to the caller.
 */
#include "app/iptv/store/secrets/iptv_secrets.h"

#include "app/iptv/store/secrets/secret_store.h"

namespace zorvan {

namespace {

constexpr QLatin1String kSecretPrefix("iptv_secret_");
constexpr QLatin1String kEpgPrefix("iptv_epg_");

} // namespace

QString IptvSecrets::key(const QString &playlistId)
{
    return kSecretPrefix + playlistId;
}

QString IptvSecrets::epgKey(const QString &playlistId)
{
    return kEpgPrefix + playlistId;
}

std::optional<QString> IptvSecrets::secret(const QString &playlistId) const
{
    return m_store.read(key(playlistId));
}

void IptvSecrets::setSecret(const QString &playlistId, const QString &value)
{
    m_store.write(key(playlistId), value);
}

void IptvSecrets::remove(const QString &playlistId)
{
    // Both keys go in one call, so the store can drop them in a single change.
    m_store.remove({key(playlistId), epgKey(playlistId)});
}

QStringList IptvSecrets::providerEpg(const QString &playlistId) const
{
    const std::optional<QString> value = m_store.read(epgKey(playlistId));
    if (!value)
        return {};
    // Newline is the separator, so an address must not contain one; empty addresses are lost on
    // the way back.
    return value->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void IptvSecrets::setProviderEpg(const QString &playlistId, const QStringList &addresses)
{
    // An empty list removes the entry, and providerEpg() then answers an empty list again.
    if (addresses.isEmpty())
        m_store.write(epgKey(playlistId), std::nullopt);
    else
        m_store.write(epgKey(playlistId), addresses.join(QLatin1Char('\n')));
}

void IptvSecrets::retainPlaylists(const QSet<QString> &playlistIds)
{
    QStringList stale;
    for (const QString &name : m_store.keys()) {
        for (const QLatin1String prefix : {kSecretPrefix, kEpgPrefix}) {
            // With only p2 retained, iptv_secret_p1 is cut to p1 and becomes stale. Neither prefix
            // begins the other, so a name is added at most once, and names with neither prefix are
            // left alone.
            if (name.startsWith(prefix) && !playlistIds.contains(name.sliced(prefix.size())))
                stale.append(name);
        }
    }
    m_store.remove(stale);
}

} // namespace zorvan
