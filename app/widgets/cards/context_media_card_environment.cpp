/*
 * Serves media cards from the application context and from callbacks that the screen hands over.
 * The constructor subscribes to the card preferences and takes a first snapshot; later changes
 * pass through reread(), which replaces the snapshot and emits settingsChanged() if it differs.
 * Cards are given that snapshot, so they do not read the preferences themselves. Navigation, menus
 * and the snack bar go to the matching hook, with a fallback where that hook is empty.
 */
#include "app/widgets/cards/context_media_card_environment.h"

#include "app/composition/context/app_context.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/watch_state_store.h"
#include "app/theme/theme_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"

#include <QAccessible>

namespace zorvan {

// The context and the store are kept as a reference and a plain pointer and are not deleted here,
// so both must outlive this object; a null store is passed on to the cards as it is.
ContextMediaCardEnvironment::ContextMediaCardEnvironment(AppContext &context, WatchStateStore *store, Hooks hooks,
                                                         QObject *parent)
    : MediaCardEnvironment(parent), m_context(context), m_store(store), m_hooks(std::move(hooks))
{
    SettingsService &settings = m_context.preferences().settingsInstance();
    using K = SettingsCatalogue;
    // A preference that MediaCardSettings::read() uses has to be listed here too, or changing it
    // alone would reach no card until another listed one changes.
    const PrefBase *prefs[] = {
            &K::viewMode,     &K::libraryDensity,     &K::episodePosterMode, &K::showEpisodeNumberOnCards,
            &K::hideSpoilers, &K::showUnwatchedCount, &K::tvFullCardLayout};
    for (const PrefBase *pref : prefs)
        m_connections.push_back(connect(&pref->bindListenableValue(settings), &ObservableValueBase::changed, this,
                                        [this] { reread(); }));
    // The first snapshot needs no signal, since no card can be connected before the constructor
    // returns.
    m_settings = MediaCardSettings::read(settings);
}

ContextMediaCardEnvironment::~ContextMediaCardEnvironment()
{
    // Cut by hand because the automatic disconnect comes later, in the QObject base destructor,
    // when m_settings is already gone and reread() could no longer use it.
    for (const auto &connection : m_connections)
        disconnect(connection);
}

void ContextMediaCardEnvironment::reread()
{
    const MediaCardSettings next = MediaCardSettings::read(m_context.preferences().settingsInstance());
    // Preferences notify one by one, so a notification that leaves the combined settings equal
    // ends here and spares every connected card a rebuild.
    if (next == m_settings)
        return;
    // Stored before the signal, because listeners call settings() from their handlers and must
    // find the new values there.
    m_settings = next;
    Q_EMIT settingsChanged();
}

const i18n::Translations &ContextMediaCardEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

bool ContextMediaCardEnvironment::isTvLayout() const
{
    return PlatformDetector::isTV();
}

bool ContextMediaCardEnvironment::accessibleNavigation() const
{
    return QAccessible::isActive();
}

std::optional<QString> ContextMediaCardEnvironment::downloadedArtworkPath(const MediaItem &item) const
{
    // A given hook has the last word: its nullopt is returned as it is and the downloads are not
    // asked.
    if (m_hooks.downloadedArtworkPath)
        return m_hooks.downloadedArtworkPath(item);
    // The poster the card shows, as the downloads stored it for this server.
    if (!item.serverId())
        return std::nullopt;
    return m_context.downloadProvider().getArtworkLocalPath(*item.serverId(), item.posterThumb());
}

QCoro::Task<MediaNavigationResult> ContextMediaCardEnvironment::navigateToMediaItem(MediaItem item,
                                                                                    MediaNavigationOptions options)
{
    if (!m_hooks.navigateToMediaItem) {
        // Nothing was opened: the card must not take it for done.
        appLogger(lcNavigation()).warning(QStringLiteral("A card was activated on a screen without item navigation"));
        co_return MediaNavigationResult::unsupported;
    }
    const MediaNavigationResult result = co_await m_hooks.navigateToMediaItem(std::move(item), std::move(options));
    co_return result;
}

QCoro::Task<MediaNavigationResult> ContextMediaCardEnvironment::navigateToPlaylist(MediaPlaylist playlist)
{
    if (!m_hooks.navigateToPlaylist) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("A playlist card was activated on a screen without item navigation"));
        co_return MediaNavigationResult::unsupported;
    }
    const MediaNavigationResult result = co_await m_hooks.navigateToPlaylist(std::move(playlist));
    co_return result;
}

void ContextMediaCardEnvironment::navigateToMediaItemDetails(const MediaItem &item, bool isOffline,
                                                             std::function<void(const MediaItem &)> onRefresh)
{
    if (m_hooks.navigateToMediaItemDetails)
        m_hooks.navigateToMediaItemDetails(item, isOffline, std::move(onRefresh));
}

QCoro::Task<void> ContextMediaCardEnvironment::showMediaContextMenu(MediaContextMenuRequest request,
                                                                    std::optional<QPointF> globalPosition)
{
    // Without a hook the task completes at once, so a card waiting for the menu to close carries
    // on immediately.
    if (m_hooks.showMediaContextMenu)
        co_await m_hooks.showMediaContextMenu(std::move(request), globalPosition);
}

void ContextMediaCardEnvironment::showCatalogItemMenu(const CatalogItem &entry, std::optional<QPointF> globalPosition)
{
    if (m_hooks.showCatalogItemMenu)
        m_hooks.showCatalogItemMenu(entry, globalPosition);
}

void ContextMediaCardEnvironment::showAppSnackBar(const QString &text)
{
    if (m_hooks.showAppSnackBar)
        m_hooks.showAppSnackBar(text);
}

FailedPosterUrls &ContextMediaCardEnvironment::failedPosterUrls()
{
    // Handing out the context's record in place of the base class's own lets a failure noted by
    // one card count for cards in other environments of the same context.
    return m_context.artworkImages().failedPosterUrls();
}

} // namespace zorvan
