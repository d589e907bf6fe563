#pragma once

#include "app/widgets/cards/media_card.h"

#include <QMetaObject>

#include <functional>
#include <vector>

namespace zorvan {

class AppContext;

// The card environment of a running application: the context's texts and
// settings (the six card settings, followed for changes), the profile
// session's watch-state store, the form factor and the platform's
// accessible-navigation flag. The item navigation and the menus are the
// host's (a screen that shows cards passes them in, mediaCardHooks); a hook
// not given does nothing, and an item navigation not given answers
// `unsupported`.
class ContextMediaCardEnvironment final : public MediaCardEnvironment
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<QCoro::Task<MediaNavigationResult>(MediaItem, MediaNavigationOptions)> navigateToMediaItem;
        std::function<QCoro::Task<MediaNavigationResult>(MediaPlaylist)> navigateToPlaylist;
        std::function<void(const MediaItem &, bool, std::function<void(const MediaItem &)>)> navigateToMediaItemDetails;
        std::function<QCoro::Task<void>(MediaContextMenuRequest, std::optional<QPointF>)> showMediaContextMenu;
        std::function<void(const CatalogItem &, std::optional<QPointF>)> showCatalogItemMenu;
        std::function<void(const QString &)> showAppSnackBar;
        std::function<std::optional<QString>(const MediaItem &)> downloadedArtworkPath;
    };

    ContextMediaCardEnvironment(AppContext &context, WatchStateStore *store, Hooks hooks, QObject *parent = nullptr);
    ~ContextMediaCardEnvironment() override;

    const i18n::Translations &texts() const override;
    MediaCardSettings settings() const override { return m_settings; }
    WatchStateStore *watchStateStore() const override { return m_store; }
    bool isTvLayout() const override;
    bool accessibleNavigation() const override;
    std::optional<QString> downloadedArtworkPath(const MediaItem &item) const override;
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem item, MediaNavigationOptions options) override;
    QCoro::Task<MediaNavigationResult> navigateToPlaylist(MediaPlaylist playlist) override;
    void navigateToMediaItemDetails(const MediaItem &item, bool isOffline,
                                    std::function<void(const MediaItem &)> onRefresh) override;
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request,
                                           std::optional<QPointF> globalPosition) override;
    void showCatalogItemMenu(const CatalogItem &entry, std::optional<QPointF> globalPosition) override;
    void showAppSnackBar(const QString &text) override;
    // The engine's, shared by every card of the application.
    FailedPosterUrls &failedPosterUrls() override;

private:
    void reread();

    AppContext &m_context;
    WatchStateStore *m_store;
    Hooks m_hooks;
    MediaCardSettings m_settings;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace zorvan
