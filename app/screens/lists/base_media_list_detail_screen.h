#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/screens/lists/list_page_rows.h"
#include "app/screens/media_detail/focusable_detail_screen_mixin.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/dialogs/download_options_dialogs.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

class MediaCardEnvironment;
class MediaServerClient;
class ServerClientLookup;

// What a list page shows: a media item (collection, person placeholder) or a playlist.
using ListPageSubject = std::variant<MediaItem, MediaPlaylist>;

// Playback of a whole collection or playlist through the launcher of its backend.
struct ListPlaybackRequest
{
    ListPageSubject subject;
    bool shuffle = false;
    std::optional<MediaItem> startItem;
    bool showLoadingIndicator = false;
};

// An audio playlist through the music player.
struct AudioPlaylistRequest
{
    std::shared_ptr<MediaServerClient> client;
    MediaPlaylist playlist;
    bool shuffle = false;
    std::optional<MediaItem> startTrack;
    // The whole playlist when it is loaded, else the music side fetches it.
    std::optional<QList<MediaItem>> preloadedItems;
    std::function<void(std::exception_ptr)> onError;
};

// The list download flow: which items, keep synced or once, then queued.
struct ListDownloadRequest
{
    std::shared_ptr<MediaServerClient> client;
    QList<MediaItem> items;
    MediaItem listItem;
    QString listKind; // "collection" or "playlist"
};

// The display settings the grid follows ("view_mode", "library_density",
// "tv_full_card_layout") and whether the TV layout runs.
struct ListPageViewSettings
{
    bool listMode = false;
    int density = 3;
    bool tvFullCardLayout = false;
    bool isTv = false;
    bool operator==(const ListPageViewSettings &) const = default;
};

// What the list pages read and ask of the application: texts, clients, cards,
// the input mode and frames, dialogs and snack bars, leaving the page, the
// playback launchers and the downloads and sync rules. The application's is
// made over the context for each page; tests give a recording one.
class DetailPageEnvironment : public QObject, public ListActionHost
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const ServerClientLookup *servers() const = 0;
    virtual MediaCardEnvironment &cards() = 0;
    virtual ListPageViewSettings viewSettings() const = 0;
    virtual bool isKeyboardMode() const = 0;
    virtual bool isAppleTv() const { return false; }
    virtual void afterNextFrame(std::function<void()> action) = 0;
    virtual void showInfoSnackBar(const QString &text) = 0;
    // Closes the page with `result` (null: none).
    virtual void popPage(const QVariant &result) = 0;
    // Shows the sheet page `page` (a QML file under screens/, such as
    // "libraries/SortBottomSheet.qml") in the page's overlay sheet host, its
    // `sheet` set to `state`; completes once it has closed. Without a view it
    // completes at once.
    virtual QCoro::Task<void> showSheet(QString page, QObject *state)
    {
        (void)page;
        (void)state;
        co_return;
    }
    // Closes the sheet shown last.
    virtual void closeSheet() {}

    virtual QCoro::Task<void> launchListPlayback(ListPlaybackRequest request) = 0;
    virtual QCoro::Task<void> playAudioPlaylist(AudioPlaylistRequest request) = 0;

    // Sync rules and downloads.
    virtual QString syncRuleKeyFor(const QString &serverId, const QString &itemId) const = 0;
    virtual bool hasSyncRule(const QString &key) const = 0;
    virtual QCoro::Task<void> manageSyncRule(QString key, QString title) = 0;
    virtual QCoro::Task<void> removeSyncRule(QString key, QString title) = 0;
    // The snack-bar text of what was queued, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> downloadList(ListDownloadRequest request) = 0;
    // A playlist's entries fetched and queued; the flow shows its own messages.
    virtual QCoro::Task<void> downloadPlaylist(std::shared_ptr<MediaServerClient> client, MediaPlaylist playlist) = 0;

    // The collections or playlists of the libraries changed: open lists reload.
    virtual void notifyCollectionsChanged() {}

Q_SIGNALS:
    void syncRulesChanged();
    void viewSettingsChanged();
};

// The base state of the list pages of one subject (collection, person,
// playlist): the items with their loading and error state, the state row
// (error, spinner, empty), the subject's server and client, play and shuffle
// of the whole subject, its sync-rule key, in-place item updates and the
// cards of the grid. A page derives, supplies the subject, the texts and
// loadItems(), and draws it in QML. UI thread only.
class BaseMediaListDetailScreen : public QObject, public FocusableDetailScreenMixin
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Error, Loading, Empty or None (the content is shown).
    Q_PROPERTY(zorvan::ListPageRowModel::RowState stateRow READ stateRow NOTIFY contentStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY contentStateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentStateChanged)
    Q_PROPERTY(int emptyIcon READ emptyIcon NOTIFY contentStateChanged)
    Q_PROPERTY(zorvan::KeyedListModel *appBarActions READ appBarActionsModel CONSTANT)
    Q_PROPERTY(bool appBarFocused READ isAppBarFocused NOTIFY appBarChanged)
    Q_PROPERTY(int cellCount READ cellCount NOTIFY gridChanged)
    Q_PROPERTY(bool listMode READ listMode NOTIFY gridChanged)
    Q_PROPERTY(int density READ density NOTIFY gridChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout NOTIFY gridChanged)
    Q_PROPERTY(QString cardShape READ cardShapeName NOTIFY gridChanged)

public:
    static constexpr int defaultEmptyIcon = 0xE2C7; // folder_open

    BaseMediaListDetailScreen(DetailPageEnvironment &environment, QObject *parent = nullptr);
    ~BaseMediaListDetailScreen() override;

    // The first show: loadItems() runs.
    void mount();
    // The page went away: later results change nothing.
    virtual void unmount();
    bool isMounted() const { return m_mounted; }

    const QList<MediaItem> &items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    ListPageRowModel::RowState stateRow() const;

    virtual ListPageSubject subject() const = 0;
    virtual QString title() const = 0;
    virtual QString emptyMessage() const = 0;
    virtual int emptyIcon() const { return defaultEmptyIcon; }
    virtual QCoro::Task<void> loadItems() = 0;

    // The subject's own server id (a media item's or a playlist's), else none.
    std::optional<QString> mediaItemServerId() const;
    // The subject's server, else the first visible online one.
    std::optional<QString> resolveMediaItemServerId() const;
    // The client for the subject; fails with "No client available".
    std::shared_ptr<MediaServerClient> getMediaClientForMediaItem() const;
    // The key of the subject's sync rule; empty when no server resolves.
    QString syncRuleKey() const;

    QCoro::Task<void> playItems();
    QCoro::Task<void> shufflePlayItems();
    virtual void updateItemInLists(const QString &globalKey, const MediaItem &item);
    Q_INVOKABLE void refresh();

    // Grid cells for the view.
    virtual int cellCount() const { return int(m_items.size()); }
    // The item of a cell, none while it is not loaded.
    virtual std::optional<MediaItem> itemAt(int index) const;
    // A cell built without an item.
    virtual void onSkeletonVisible(int index) { Q_UNUSED(index); }
    virtual std::optional<CardShape> cardShape() const { return std::nullopt; }
    QString cardShapeName() const;
    virtual std::optional<QString> collectionId() const { return std::nullopt; }
    bool listMode() const { return m_view.listMode; }
    int density() const { return m_view.density; }
    // The TV full-card layout for shapes other than square.
    bool fullCardLayout() const;

    Q_INVOKABLE bool hasItemAt(int index) const { return itemAt(index).has_value(); }
    // The card of a loaded cell (null for a skeleton, which is reported).
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index);
    Q_INVOKABLE QString tileLabel(int index, int columnCount, bool isGrid) const;
    Q_INVOKABLE QQuickItem *tileFocusAnchor(int index) { return focusAnchorForIndex(index); }
    Q_INVOKABLE void tileFocusChanged(int index, bool hasFocus) { trackGridItemFocus(index, hasFocus); }
    // Up from a tile: true when it went to the app bar.
    Q_INVOKABLE bool tileUp(int index, int columnCount);
    Q_INVOKABLE void tileBack() { handleBackFromContent(); }
    Q_INVOKABLE void appBarDown() { navigateToGrid(); }
    Q_INVOKABLE void appBarBack() { popPage(); }
    // A back request that reached the page (system back, Escape).
    Q_INVOKABLE void backRequested();
    Q_INVOKABLE void runAction(const QString &actionId);

    QList<DetailAppBarAction> appBarActions() const { return getAppBarActions(); }
    QVariantList appBarActionsForView() const { return detailAppBarActionsForView(getAppBarActions()); }
    KeyedListModel *appBarActionsModel() const { return m_appBarActionsModel; }

Q_SIGNALS:
    // Each build tells the sections whose values changed, then `changed`,
    // which the pages' own properties follow.
    void titleChanged();
    void contentStateChanged();
    void appBarChanged();
    void gridChanged();
    void changed();
    // The view focuses the first enabled action of its action row.
    void appBarFocusRequested();
    // The view animates to the top.
    void scrollToTopRequested();

protected:
    DetailPageEnvironment &environment() const { return m_environment; }
    const i18n::Translations &texts() const { return m_environment.texts(); }
    const ProviderExtensions &clients() const { return m_clients; }
    void setItems(QList<MediaItem> items);
    void setLoadState(bool loading, std::optional<QString> error);
    // One rebuild.
    void markNeedsBuild();
    // Ends the page's coroutines quietly once it is destroyed.
    const LifeGuard &screenLife() const { return m_life; }
    // The sync-rule actions of Download / Manage sync / Remove sync rule.
    QList<DetailAppBarAction> buildSyncRuleActions(const QString &title, bool hasRule, std::function<void()> download,
                                                   const QString &ruleKey, bool showDownload) const;
    // The page's back handling; the playlist page adds its move mode.
    virtual bool handlePageBack() { return handleBackNavigation(); }
    // Cards changed wholesale (a load): cached card states are dropped.
    void forgetCards();

    // FocusableDetailScreenMixin
    bool hasItems() const override { return !m_items.isEmpty(); }
    bool isFrameMounted() const override { return m_mounted; }
    bool isKeyboardMode() const override { return m_environment.isKeyboardMode(); }
    void runAfterNextFrame(std::function<void()> action) override;
    void focusFirstAppBarAction() override { Q_EMIT appBarFocusRequested(); }
    void scrollPageToTop() override { Q_EMIT scrollToTopRequested(); }
    void popPage() override;
    void frameChanged() override { markNeedsBuild(); }

private:
    QCoro::Task<void> play(bool shuffle);
    QVariantList titleSection() const { return {title()}; }
    QVariantList contentStateSection() const
    {
        return {QVariant::fromValue(stateRow()), errorMessageText(), emptyMessage(), emptyIcon()};
    }
    QVariantList appBarSection() const { return {appBarActionsForView(), isAppBarFocused()}; }
    QVariantList gridSection() const { return {cellCount(), listMode(), density(), fullCardLayout(), cardShapeName()}; }

    DetailPageEnvironment &m_environment;
    ProviderExtensions m_clients;
    QList<MediaItem> m_items;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    bool m_mounted = false;
    bool m_unmounted = false;
    ListPageViewSettings m_view;
    QHash<QString, MediaCardState *> m_cards;
    // Not remembered at construction, where the pages' overrides are not yet
    // there: the first build tells every section.
    NotifySections<BaseMediaListDetailScreen> m_sections{
            *this,
            {{&BaseMediaListDetailScreen::titleSection, &BaseMediaListDetailScreen::titleChanged},
             {&BaseMediaListDetailScreen::contentStateSection, &BaseMediaListDetailScreen::contentStateChanged},
             {&BaseMediaListDetailScreen::appBarSection, &BaseMediaListDetailScreen::appBarChanged},
             {&BaseMediaListDetailScreen::gridSection, &BaseMediaListDetailScreen::gridChanged}}};
    LifeGuard m_life;
    KeyedListModel *m_appBarActionsModel = nullptr;
};

} // namespace zorvan
