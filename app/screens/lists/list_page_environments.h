#pragma once

#include "app/navigation/view_handle.h"
#include "app/screens/context_download_dialogs.h"
#include "app/screens/lists/base_media_list_detail_screen.h"
#include "app/screens/search_screen.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace zorvan {

class AppContext;
class ContextMediaCardEnvironment;
class HiddenLibrariesProvider;
class LibrariesProvider;

// The search screen's environment over the application context and the
// profile session's providers (either may be absent: no hidden libraries,
// no library labels).
class ContextSearchScreenEnvironment final : public SearchScreenEnvironment
{
    Q_OBJECT
public:
    ContextSearchScreenEnvironment(AppContext &context, HiddenLibrariesProvider *hidden, LibrariesProvider *libraries,
                                   QObject *parent = nullptr);
    ~ContextSearchScreenEnvironment() override;
    void setView(QQuickItem *view) { m_view.setView(view); }
    // The main screen's rail takes the focus (set by the tab that holds the screen).
    std::function<void()> onFocusSideRail;

    const i18n::Translations &texts() const override;
    QStringList visibleOnlineServerIds() const override;
    bool showsServerNames() const override;
    QCoro::Task<void> hiddenLibrariesLoaded() override;
    QSet<QString> hiddenLibraryKeys() const override;
    QCoro::Task<SearchAggregation> searchAcrossServers(QString query, AbortController *abort,
                                                       QSet<QString> hiddenLibraryKeys) override;
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override;
    std::optional<QString> libraryLabelFor(const MediaItem &item) const override;
    void showInfoSnackBar(const QString &text) override { m_view.showSnackBar(text, 0); }
    void showErrorSnackBar(const QString &text) override { m_view.showSnackBar(text, 2); }
    void afterNextFrame(std::function<void()> action) override { m_view.afterNextFrame(std::move(action)); }
    void focusSideRail() override;
    MediaCardEnvironment &cards() override;

private:
    AppContext &m_context;
    QPointer<HiddenLibrariesProvider> m_hidden;
    QPointer<LibrariesProvider> m_libraries;
    ViewHandle m_view;
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
};

// A list page's environment over the application context; the page's view
// is set once it exists. The downloads and sync rules are the context's
// DownloadProvider's, driven through the download dialogs over the view;
// `syncRulesChanged` fires when the profile's set of rules changes.
class ContextDetailPageEnvironment final : public DetailPageEnvironment
{
    Q_OBJECT
public:
    explicit ContextDetailPageEnvironment(AppContext &context, QObject *parent = nullptr);
    ~ContextDetailPageEnvironment() override;
    void setView(QQuickItem *view) { m_view.setView(view); }
    // The host of the download dialogs; a Quick one over the view by default.
    void setDialogHostFactory(DownloadDialogHostFactory factory) { m_dialogHosts = std::move(factory); }

    const i18n::Translations &texts() const override;
    QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) override;
    void showSuccessSnackBar(const QString &text) override { m_view.showSnackBar(text, 1); }
    void showErrorSnackBar(const QString &text) override { m_view.showSnackBar(text, 2); }
    const ServerClientLookup *servers() const override { return m_lookup.get(); }
    MediaCardEnvironment &cards() override;
    ListPageViewSettings viewSettings() const override;
    bool isKeyboardMode() const override { return m_view.isKeyboardMode(); }
    void afterNextFrame(std::function<void()> action) override { m_view.afterNextFrame(std::move(action)); }
    void showInfoSnackBar(const QString &text) override { m_view.showSnackBar(text, 0); }
    void popPage(const QVariant &result) override { m_view.pop(result); }
    QCoro::Task<void> showSheet(QString page, QObject *state) override;
    void closeSheet() override;
    QCoro::Task<void> launchListPlayback(ListPlaybackRequest request) override;
    QCoro::Task<void> playAudioPlaylist(AudioPlaylistRequest request) override;
    QString syncRuleKeyFor(const QString &serverId, const QString &itemId) const override;
    bool hasSyncRule(const QString &key) const override;
    QCoro::Task<void> manageSyncRule(QString key, QString title) override;
    QCoro::Task<void> removeSyncRule(QString key, QString title) override;
    QCoro::Task<std::optional<QString>> downloadList(ListDownloadRequest request) override;
    QCoro::Task<void> downloadPlaylist(std::shared_ptr<MediaServerClient> client, MediaPlaylist playlist) override;
    void notifyCollectionsChanged() override;

private:
    DownloadDialogSession dialogSession() const;
    void onDownloadsChanged();

    AppContext &m_context;
    std::unique_ptr<ServerClientLookup> m_lookup;
    ViewHandle m_view;
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    DownloadDialogHostFactory m_dialogHosts;
    std::shared_ptr<DownloadRequests> m_downloads;
    QSet<QString> m_ruleKeys;
};

} // namespace zorvan
