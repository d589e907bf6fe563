#pragma once

#include "app/downloads/screens/downloads_screen.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace zorvan {

class AppContext;
class ContextMediaCardEnvironment;

// The downloads screen's environment in the running application: the
// context's downloads state (DownloadProvider), servers, texts, settings,
// gamepad and dialogs, and the screen's view for frames and dialogs. The view
// is set once it exists. UI thread only.
class ContextDownloadsScreenEnvironment final : public DownloadsScreenEnvironment
{
    Q_OBJECT
public:
    explicit ContextDownloadsScreenEnvironment(AppContext &context, QObject *parent = nullptr);
    ~ContextDownloadsScreenEnvironment() override;

    void setView(QQuickItem *view) { m_view = view; }
    QQuickItem *view() const { return m_view.data(); }
    // The main screen's side rail takes the focus (set by the body that holds the screen).
    std::function<void()> onFocusSidebar;
    // Opens the sync rules page over the screen; unset, the screen offers no
    // sync-rules action.
    std::function<void(QQuickItem *from)> onOpenSyncRules;

    const i18n::Translations &texts() const override;
    PreferenceServices &preferences() override;
    MediaCardEnvironment &cards() override;
    QList<DownloadProgress> downloads() const override;
    QHash<QString, MediaItem> metadata() const override;
    QList<MediaItem> downloadedShows() const override;
    QList<MediaItem> downloadedMovies() const override;
    QList<MediaItem> downloadedAlbums() const override;
    QList<MediaItem> downloadedTracksForAlbum(const QString &albumId) const override;
    std::optional<QString> artworkLocalPath(const QString &serverId, const QString &path) const override;
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override;
    QCoro::Task<void> pauseDownload(QString key) override;
    QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client) override;
    QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client) override;
    QCoro::Task<void> cancelDownload(QString key) override;
    QCoro::Task<void> deleteDownload(QString key) override;
    QCoro::Task<bool> confirmDeletion(QString title, QString message) override;
    QCoro::Task<void> playTracks(DownloadedTracksPlayRequest request) override;
    MusicPlaybackService *musicService() const override;
    // The profile navigator's (the screen is one of its pages).
    MiniPlayerInsetController *miniPlayerInset() const override;
    bool canOpenSyncRules() const override { return bool(onOpenSyncRules); }
    void openSyncRules() override;
    bool usesSideNavigation() const override;
    bool isTv() const override;
    void focusSidebar() override;
    GamepadService *gamepad() const override;
    void addPostFrameCallback(std::function<void()> callback) override;

private:
    AppContext &m_context;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
};

} // namespace zorvan
