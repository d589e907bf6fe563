#pragma once

#include "app/media/events/media_event_aware.h"
#include "app/media/items/media_hub.h"
#include "app/screens/libraries/tabs/base_library_tab.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/media_parts/item_updatable.h"

#include <QPointer>
#include <QVariantList>

#include <functional>

namespace zorvan {

class HubFocusMemory;

// The inputs of the recommended tab beyond those of every tab.
struct LibraryRecommendedTab : BaseLibraryTab
{
    // Up from the TV rail's first hub: the screen's tab bar.
    std::function<void()> onNavigateUp;
};

// The hubs the server offers for a library, continue watching first (only
// the first such hub moves; the others keep the server's order).
QList<MediaHub> continueWatchingFirst(QList<MediaHub> hubs);

using LibraryRecommendedTabMixins =
        DeletionMirrorsWatchState<DeletionAware<WatchStateAware<BaseLibraryTabState<MediaHub>>>>;

// The recommended tab of a library: the library's hubs as rows of cards (or
// the TV rail), kept current while items are watched, removed from continue
// watching or deleted anywhere. Events of another server than the library's
// never apply. LibraryRecommendedTab.qml draws it. UI thread only.
class LibraryRecommendedTabState : public LibraryRecommendedTabMixins, public ItemUpdatable
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the libraries screen")
    // One row per hub, by position: each row's section takes its hub from the tab.
    Q_PROPERTY(zorvan::KeyedListModel *hubs READ hubModel CONSTANT)
    // On TV the tab is a spotlight page over a rail of its hubs.
    Q_PROPERTY(bool tv READ isTv CONSTANT)

public:
    static constexpr int hubItemCount = 20;

    LibraryRecommendedTabState(LibraryTabEnvironment &environment, LibraryRecommendedTab widget,
                               QObject *parent = nullptr);
    ~LibraryRecommendedTabState() override;

    void updateRecommendedWidget(LibraryRecommendedTab widget);
    const LibraryRecommendedTab &recommendedWidget() const { return m_recommended; }
    HubFocusMemory &hubFocusMemory() const { return *m_hubFocusMemory; }
    int hubKeyCount() const { return m_hubKeyCount; }
    QVariantList hubList() const;
    KeyedListModel *hubModel() const { return m_hubModel; }
    // Every item of every hub, hub by hub.
    QList<MediaItem> visibleItems() const;

    QCoro::Task<> loadItems() override;
    void focusFirstItem() override;
    QString errorContext() const override;
    QString emptyMessage() const override;
    IconGlyph emptyIconGlyph() const override;

    // The item of `globalKey` in every hub replaced by `fresh`.
    void updateItemInLists(const QString &globalKey, const MediaItem &fresh) override;

    // The view's focus hooks: the rows and the TV rail ask for focus.
    Q_INVOKABLE void navigateUpFromFirstRow();
    Q_INVOKABLE void navigateToSidebar();
    // The row drawn for hub `index` takes its inputs from the tab.
    Q_INVOKABLE void attachHubSection(int index, zorvan::HubSectionState *section);
    // The TV layout's rail and spotlight frame, when the view makes them.
    Q_INVOKABLE void attachTvRail(zorvan::TvBrowseRailState *rail);
    Q_INVOKABLE void attachSpotlight(zorvan::TvSpotlightScaffoldState *spotlight);
    bool isTv() const { return environment().isTv(); }

Q_SIGNALS:
    // The view focuses the first row's first item, or the TV rail.
    void focusFirstHubRequested();

protected:
    void dispose() override;
    void didUpdateWidget(const BaseLibraryTab &old) override;
    void reloadForNewLibrary() override;

    WatchStateNotifier &watchStateNotifier() override;
    DeletionNotifier &deletionNotifier() override;
    std::optional<QSet<QString>> watchedIds() const override;
    std::optional<QSet<QString>> watchedGlobalKeys() const override;
    std::optional<QString> watchStateServerId() const override;
    void onWatchStateChanged(const WatchStateEvent &event) override;
    void onDeletionEvent(const DeletionEvent &event) override;
    const ProviderExtensions *itemClientLookup() const override;
    bool isItemHostMounted() const override { return isMounted(); }

private:
    QCoro::Task<QList<MediaHub>> loadRecommendedHubs();
    // Removes from the hubs that pass `hubTest` the items `itemTest` picks,
    // adjusting each changed hub's size, in one rebuild.
    void removeItemsFromHubs(const std::function<bool(const MediaHub &)> &hubTest,
                             const std::function<bool(const MediaItem &)> &itemTest);
    void ensureHubKeys(int count);
    // Gives the spotlight and the rail the hubs, the rail only when they
    // changed (it keeps its position and focus across rebuilds).
    void updateTvLayout();
    // The first row's focus the tab asked for while the row was not drawn
    // yet: taken when it attaches, while the tab is shown, nothing else took
    // the rows' focus and the ask is under kFirstHubFocusWaitMs old.
    static constexpr qint64 kFirstHubFocusWaitMs = 3000;
    bool firstHubFocusStillWanted() const;
    void focusAskedFirstHub();
    void onHubFocusChanged(bool hasFocus);
    // The rows stay drawn across a change of the hubs: the sections drawn
    // get their hub again when the hubs changed.
    void reattachHubSections();

    LibraryRecommendedTab m_recommended;
    std::unique_ptr<HubFocusMemory> m_hubFocusMemory;
    int m_hubKeyCount = 0;
    QList<QPointer<HubSectionState>> m_sections;
    KeyedListModel *m_hubModel = nullptr;
    // The hubs the sections were last given.
    QList<MediaHub> m_attachedHubs;
    QPointer<TvBrowseRailState> m_tvRail;
    QPointer<TvSpotlightScaffoldState> m_spotlight;
    TvSpotlightController *m_spotlightController;
    // The hubs the rail was last given (shared with the tab's list while it
    // is the same).
    std::optional<QList<MediaHub>> m_tvRailHubs;
    // When (steady ms) the first row's focus was asked for, while it waits.
    std::optional<qint64> m_firstHubFocusAskedAt;
};

} // namespace zorvan
