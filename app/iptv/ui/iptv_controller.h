#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/iptv_feature.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class AppPaths;
class DataProtection;
class IptvLiveQueryBase;
class IptvService;
template <typename T>
class IptvLiveQuery;

// The IPTV side's root: starts the engine on first use, follows its
// playlists and the Live TV source the user chose, and refreshes stale
// playlists when the application comes back. Every IPTV screen reaches the
// engine through `service()`. One per running application. UI thread only.
class IptvController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY playlistsChanged)
    // "server", a playlist id, or empty for none.
    Q_PROPERTY(QString selectedSource READ selectedSourceText NOTIFY selectedSourceChanged)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId NOTIFY selectedSourceChanged)
    Q_PROPERTY(QString selectedPlaylistName READ selectedPlaylistName NOTIFY selectedPlaylistNameChanged)
    Q_PROPERTY(bool enabled READ isEnabled CONSTANT)
    Q_PROPERTY(bool desktop READ isDesktop CONSTANT)

public:
    // Starts the engine; owned by the controller once started.
    using StartEngine = std::function<QCoro::Task<std::shared_ptr<IptvService>>()>;

    IptvController(IptvFeature feature, StartEngine start, QObject *parent = nullptr);
    ~IptvController() override;

    // The engine on the database "iptv.db" in `folder` below the data
    // folder (made when missing), its secrets protected by `protection`,
    // which must outlive the engine and may be used from its thread.
    static QCoro::Task<std::shared_ptr<IptvService>> startEngine(const AppPaths &paths, DataProtection &protection,
                                                                 QString folder = QStringLiteral("iptv"));

    // Where the screens' texts come from (the current locale's table); none
    // given or none returned: the base table.
    void setTexts(std::function<const i18n::Translations *()> texts) { m_texts = std::move(texts); }
    const i18n::Translations &texts() const;

    const IptvFeature &feature() const { return m_feature; }
    bool isEnabled() const { return m_feature.isEnabled(); }
    bool isDesktop() const { return m_feature.isDesktop(); }

    // The engine, started on the first call and kept (also when it failed).
    // Fails with a StateError while IPTV is off.
    QCoro::Task<IptvService *> service();
    // The engine when it has started, else none; never starts it.
    IptvService *readyService() const;
    // Starts the engine without waiting.
    void warmUp();
    // Asks the engine to refresh stale playlists, when it was ever asked
    // for; never fails.
    QCoro::Task<void> refreshStale();
    void didChangeAppLifecycleState(AppLifecycleState state);

    bool loaded() const { return m_loaded; }
    const QList<Playlist> &playlists() const { return m_playlists; }
    int playlistCount() const { return int(m_playlists.size()); }
    std::optional<QString> selectedSource() const;
    std::optional<Playlist> selectedPlaylist() const;
    // Remembers the choice at once, then stores it in the engine; a failure
    // reaches the caller and leaves the choice changed.
    QCoro::Task<void> selectSource(QString source);
    // From QML: the same, with a failure logged.
    Q_INVOKABLE void chooseSource(const QString &source);

    // The engine found its stored data newer than this build or damaged,
    // set it aside as `fileName` and started empty.
    struct KeptAside
    {
        // salvaged: damaged, the playlists kept; secrets: the secrets file damaged
        enum class Reason { newer, damaged, salvaged, secrets };
        Reason reason = Reason::damaged;
        QString fileName;
    };
    // What the engine set aside and nobody has said yet, if anything.
    const std::optional<KeptAside> &keptAside() const { return m_keptAside; }
    // Takes it to say it: it is not said again, in this run or the next.
    std::optional<KeptAside> takeKeptAside();

    // Stops following the engine and closes it in the background.
    void dispose();

Q_SIGNALS:
    void loadedChanged();
    void playlistsChanged();
    void selectedSourceChanged();
    void selectedPlaylistNameChanged();
    // After either of the two.
    void selectionChanged();
    // The engine set its stored data aside (keptAside() is set).
    void keptAsideChanged();

private:
    QCoro::Task<std::shared_ptr<IptvService>> boot();
    void watch(IptvService *service);
    void takePlaylists(const QList<Playlist> &playlists);
    void setLoaded();
    QString selectedSourceText() const { return selectedSource().value_or(QString()); }
    QString selectedPlaylistId() const;
    QString selectedPlaylistName() const;

    IptvFeature m_feature;
    StartEngine m_start;
    std::function<const i18n::Translations *()> m_texts;
    std::optional<SharedFuture<std::shared_ptr<IptvService>>> m_engine;
    std::shared_ptr<IptvService> m_service;
    QList<Playlist> m_playlists;
    std::optional<QString> m_storedSource;
    std::optional<KeptAside> m_keptAside;
    bool m_loaded = false;
    bool m_disposed = false;
    bool m_observing = false;
    std::unique_ptr<IptvLiveQuery<QList<Playlist>>> m_playlistsQuery;
    ClockTimer m_rewatch;
    LifeGuard m_life;
};

// The texts of a screen that follows `controller`: its texts, or the base
// table's once it is gone. UI thread only.
const i18n::Translations &iptvTexts(const IptvController *controller);

} // namespace zorvan
