#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

class SecretStore;

// The secrets of the IPTV playlists, by playlist id: the playlist secret (an
// M3U playlist's whole address, an Xtream account's password) and the guide
// addresses an M3U header announced. Writes throw the store's StateError.
class IptvSecrets
{
public:
    explicit IptvSecrets(SecretStore &store) : m_store(store) {}

    // "iptv_secret_<id>".
    static QString key(const QString &playlistId);
    // "iptv_epg_<id>".
    static QString epgKey(const QString &playlistId);

    std::optional<QString> secret(const QString &playlistId) const;
    void setSecret(const QString &playlistId, const QString &value);
    // Both secrets of the playlist, in one change.
    void remove(const QString &playlistId);

    // The announced guide addresses in header order; empty when there are none.
    QStringList providerEpg(const QString &playlistId) const;
    // An empty list removes them.
    void setProviderEpg(const QString &playlistId, const QStringList &addresses);

    // Removes, in one change, the secrets of every playlist that is not in
    // `playlistIds` (left behind when a playlist's rows went without them).
    // Other entries of the store stay.
    void retainPlaylists(const QSet<QString> &playlistIds);

private:
    SecretStore &m_store;
};

} // namespace zorvan
