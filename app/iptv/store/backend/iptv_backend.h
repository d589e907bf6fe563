#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/iptv_dispatcher.h"
#include "app/utils/async/life_guard.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DataProtection;
class Downloader;
class IptvDb;
class IptvSecrets;
class PlaylistRefresher;
class RequestArgs;
class RefreshCoordinator;
class SecretStore;
class StreamAddressCipher;
struct PlaylistRow;
struct XtreamAccount;

// The IPTV engine inside its worker: owns the database, the playlist secrets,
// the downloader, the playlist refresher and the refresh coordinator, serves
// every request of the UI side and announces what each change touched.
//
// Worker thread only. Requests run as tasks that interleave where one waits
// (the network, a playlist's lock, the end of a refresh); database statements
// run synchronously. Secrets it reads are registered with the log redaction,
// and it logs addresses only by their host.
class IptvBackend final : public IptvRequestDispatcher
{
public:
    using NowMs = std::function<qint64()>;

    // Sweeps the "downloads" folder beside the database, opens the database
    // and drops the secrets of playlists that no longer exist. Throws when the
    // database cannot be opened. `nowMs` defaults to the app clock.
    static std::unique_ptr<IptvBackend> open(const QString &dbPath, IptvBackendHooks hooks,
                                             std::unique_ptr<SecretStore> store, NowMs nowMs = {});
    ~IptvBackend() override;

    QCoro::Task<QVariant> dispatch(QString method, QVariantList args) override;

    // The requests the backend decides itself; the others go to the database.
    QList<Playlist> playlists();
    std::optional<PlaylistInput> input(const QString &playlistId);
    // None for a valid input, else what is wrong with it. Changes nothing.
    QCoro::Task<std::optional<IptvFailure>> validate(PlaylistInput input, std::optional<QString> playlistId);
    // The playlist id; fails with IptvFailure for a deleted playlist or a
    // blank secret across a change of kind.
    QCoro::Task<QString> save(PlaylistInput input, std::optional<QString> playlistId);
    QCoro::Task<std::optional<IptvFailure>> addEpgSource(QString playlistId, QString address);
    QCoro::Task<void> deletePlaylist(QString playlistId);
    QCoro::Task<ChannelStream> streamUrl(QString playlistId, QString channelId);
    QCoro::Task<XtreamAccount> xtreamAccount(QString playlistId);
    // Refreshes, one after another, every playlist whose auto refresh is due.
    QCoro::Task<void> refreshStale();
    // Cancels and joins every refresh, then closes the downloader and the
    // database.
    QCoro::Task<void> close();

    // The database, for the engine's tools and tests.
    IptvDb &database() { return *m_db; }

    // The host of an http or https address without white space, else none.
    static std::optional<QString> httpHost(const QString &text);
    // What is wrong with a guide address; none for a usable or empty one.
    static std::optional<IptvFailureCode> guideAddressProblem(const QString &text);

private:
    using RequestHandler = QCoro::Task<QVariant> (*)(IptvBackend &, const RequestArgs &);

    IptvBackend(IptvBackendHooks hooks, NowMs nowMs);

    // Every request of IptvRequests (iptv_requests.h) by its name.
    static const QHash<QString, RequestHandler> &requestTable();
    QCoro::Task<QVariant> serve(const QString &method, const QVariantList &args);
    void post(const QSet<QString> &topics) const;
    void postPlaylistChanged(const QString &playlistId) const;
    QString newId() const;

    // The first `limit` bytes of the body, inflated when they are gzip.
    QCoro::Task<QByteArray> head(QString address, qint64 limit);
    PlaylistInput withStoredSecrets(PlaylistInput input, const std::optional<QString> &playlistId);
    std::optional<QString> readSecret(const QString &playlistId, PlaylistKind kind);
    void writeEdit(const PlaylistInput &input, const QString &id, bool isNew);
    void writeDetails(const std::optional<PlaylistRow> &row, const QString &displayHost, const QString &id,
                      PlaylistKind kind, const QString &name, const std::optional<QString> &server,
                      const std::optional<QString> &user);
    void replaceGuideAddress(const QString &playlistId, const QString &address);
    void insertUserGuide(const QString &playlistId, const QString &address, qint64 position);
    void setEpgSourceEnabled(const QString &sourceId, bool enabled);
    void removeEpgSource(const QString &sourceId);
    void eraseStored(const QString &playlistId);
    QCoro::Task<void> reloadAfterNewGuide(QString playlistId);
    void dropOrphanSecrets();
    void registerStoredSecrets();
    void registerSecretsOf(const PlaylistRow &row);
    void registerSecretsOf(const QString &playlistId);

    IptvBackendHooks m_hooks;
    NowMs m_nowMs;
    std::unique_ptr<Downloader> m_downloader;
    std::unique_ptr<SecretStore> m_store;
    std::unique_ptr<StreamAddressCipher> m_cipher;
    std::unique_ptr<IptvDb> m_db;
    std::unique_ptr<IptvSecrets> m_secrets;
    std::unique_ptr<PlaylistRefresher> m_refresher;
    std::unique_ptr<RefreshCoordinator> m_coordinator;
    LifeGuard m_life;
};

// The engine's backend factory: the platform secret store beside the
// database, protected by `protection` (which must outlive every backend it
// opens and be usable from the worker thread), then the backend over it.
IptvBackendFactory makeIptvBackend(DataProtection &protection);

} // namespace zorvan
