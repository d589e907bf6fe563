#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/services/catalog_source.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/screens/debounced_media_search.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

class BrowseNavigation;
class CatalogSourcesProvider;
class ExploreProvider;
class HubFocusMemory;
class MediaCardEnvironment;
class MediaServerClient;
struct ExploreRowHub;

namespace i18n {
class Translations;
}

// What the explore screen reads and asks of the application around it. The
// application's is made over the context and the profile session; tests
// record.
class ExploreScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Both outlive the screen; none makes a screen with nothing to show.
    virtual ExploreProvider *explore() const = 0;
    virtual CatalogSourcesProvider *sources() const = 0;
    virtual const i18n::Translations &texts() const = 0;
    virtual bool isTv() const { return false; }
    virtual bool hideSpoilers() const { return false; }
    // "tv_corner_spotlight_backdrop".
    virtual bool tvCornerSpotlightBackdrop() const { return false; }
    // The rows' cards and their pages; null in tests that draw nothing.
    virtual MediaCardEnvironment *cards() { return nullptr; }
    virtual BrowseNavigation *browseNavigation() { return nullptr; }
    // The client of an item's server, for the spotlight's clear logo.
    virtual std::shared_ptr<MediaServerClient> clientForItem(const MediaItem &) const { return nullptr; }
    virtual void focusSidebar() = 0;
    // Opens the search page of one catalogue source.
    virtual void openCatalogSearch(std::shared_ptr<CatalogSource> source) = 0;

Q_SIGNALS:
    // A setting the TV layout draws with changed.
    void settingsChanged();
};

// The glyph of a row and whether it is drawn mirrored in right-to-left layouts.
struct ExploreRowIcon
{
    IconGlyph glyph;
    bool mirrored = false;
};

// The explore rows in order, one ListView delegate each, known by hub key so
// that a row kept across a rebuild keeps its delegate.
class ExploreRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the explore screen")
public:
    enum Role { HubKeyRole = Qt::UserRole + 1, RowIndexRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_keys.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the keys: rows whose key stays keep their place when only
    // rows went away; any other change lists the rows afresh.
    void setKeys(QStringList keys);
    const QStringList &keys() const { return m_keys; }

private:
    QStringList m_keys;
};

// The source switcher's menu: one entry per connected source, in the
// sources provider's order, the active one marked.
class ExploreSourceMenuModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the explore screen")
public:
    enum Role { SourceIdRole = Qt::UserRole + 1, ValueRole, LabelRole, SelectedRole };

    struct Entry
    {
        CatalogSourceId id;
        QString label;
        bool selected = false;
        bool operator==(const Entry &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(QList<Entry> entries);
    const QList<Entry> &entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};

// The search of the explore screen: the active catalogue source's own search,
// as you type ("ExploreSearchInput", "ExploreSearchFirstResult").
class ExploreSearch final : public DebouncedMediaSearch
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the explore screen")
public:
    ExploreSearch(ExploreScreenEnvironment &environment, QObject *parent = nullptr);

protected:
    QCoro::Task<QList<MediaItem>> performSearchQuery(QString query) override;

private:
    ExploreScreenEnvironment &m_env;
};

// The explore tab's state: the rows of the explore provider for the active
// catalogue source, the title with its source switcher, the search of the
// active source, the TV toolbar, and the hooks the main screen drives the tab
// through. ExploreScreen.qml draws it. UI thread only.
class ExploreScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the explore tab")
    Q_PROPERTY(zorvan::ExploreRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(zorvan::ExploreSourceMenuModel *sourceMenu READ sourceMenu CONSTANT)
    Q_PROPERTY(zorvan::ExploreSearch *search READ search CONSTANT)
    Q_PROPERTY(bool tv READ isTv CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(SearchView searchView READ searchView NOTIFY contentChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY sourcesChanged)
    Q_PROPERTY(bool showSwitcher READ showSwitcher NOTIFY sourcesChanged)
    Q_PROPERTY(QString activeSourceId READ activeSourceId NOTIFY sourcesChanged)
    Q_PROPERTY(QString activeSourceName READ activeSourceName NOTIFY sourcesChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY sourcesChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(QString searchEmptyText READ searchEmptyText NOTIFY contentChanged)
    // The TV toolbar's actions, in order: "switcher", "search", "refresh".
    Q_PROPERTY(QStringList tvActions READ tvActions NOTIFY sourcesChanged)
    // A pull-to-refresh runs.
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)

public:
    // What the page shows below the search field (desktop) or in its body (TV).
    enum class Content { SearchResults, Loading, Error, Empty, Rows };
    Q_ENUM(Content)
    // What the search results area shows.
    enum class SearchView { Nothing, Searching, Failed, NoResults, Results };
    Q_ENUM(SearchView)
    // Where Down from the search field goes.
    enum class FocusTarget { None, FirstResult, FirstRow };
    Q_ENUM(FocusTarget)

    explicit ExploreScreenState(ExploreScreenEnvironment &environment, QObject *parent = nullptr);
    ~ExploreScreenState() override;

    // The icon of a row (a source's own hub: none).
    static ExploreRowIcon rowIcon(std::optional<CatalogRowId> row);

    ExploreRowModel *rows() const { return m_rows; }
    ExploreSourceMenuModel *sourceMenu() const { return m_sourceMenu; }
    ExploreSearch *search() const { return m_search; }
    bool isTv() const;
    Content content() const;
    SearchView searchView() const;
    int resultCount() const;
    QString title() const;
    bool showSwitcher() const;
    QString activeSourceId() const;
    QString activeSourceName() const;
    QString searchHint() const;
    QString errorText() const;
    QString emptyMessage() const;
    QString searchEmptyText() const;
    QStringList tvActions() const;
    bool isRefreshing() const { return m_refreshing; }
    bool searchIsActive() const;
    // The hub keys of the rows, in row order.
    const QStringList &hubKeys() const { return m_rows->keys(); }
    // The rows as they are drawn (the explore provider's, rebuilt at every notification).
    const QList<ExploreRowHub> &rowHubs() const;
    const ExploreRowHub *rowForHub(const QString &hubKey) const;
    HubFocusMemory &focusMemory() const { return *m_focusMemory; }
    TvSpotlightController *spotlightController() const { return m_spotlightController; }

    // ---- the view's intents ----
    Q_INVOKABLE void attachHubSection(int rowIndex, zorvan::HubSectionState *section);
    Q_INVOKABLE void attachTvRail(zorvan::TvBrowseRailState *rail);
    Q_INVOKABLE void attachSpotlight(zorvan::TvSpotlightScaffoldState *spotlight);
    Q_INVOKABLE zorvan::MediaCardState *resultCardAt(int index);
    Q_INVOKABLE int rowIconMirrored(int rowIndex) const;
    // The source menu's entries for the menu button: "value" (the source
    // id), "label", "selected".
    Q_INVOKABLE QVariantList sourceMenuEntries() const;
    // Pull-to-refresh: refreshing until handleRefresh() completes.
    Q_INVOKABLE void pullToRefresh();
    // The app bar's Refresh.
    Q_INVOKABLE void refreshFromAppBar();
    // The TV toolbar's Refresh and the error state's retry.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void chooseSource(const QString &sourceId);
    // The TV toolbar's Search: the catalogue search page of the active source.
    Q_INVOKABLE void openCatalogSearch();
    Q_INVOKABLE void focusSidebar();
    Q_INVOKABLE void focusSearchField();
    // Down from the search field; true when the focus moved.
    Q_INVOKABLE bool navigateDownFromSearchField();
    // Up from the first search result.
    Q_INVOKABLE void navigateUpFromFirstResult() { focusSearchField(); }
    // Down from the TV toolbar: the rail when there is one.
    Q_INVOKABLE void focusRail();

    FocusTarget searchFieldDownTarget() const;
    // Up (true) or Down from row `index`; true when the focus moved.
    bool handleVerticalNavigation(int index, bool up);
    // Runs the search for a typed query at once, else reloads the rows.
    QCoro::Task<void> handleRefresh();

    // ---- the tab hooks ----
    void onTabShown();
    void onTabHidden() {}
    void focusActiveTabIfReady();
    void fullRefresh();

Q_SIGNALS:
    void contentChanged();
    void sourcesChanged();
    void refreshingChanged();
    void searchFieldFocusRequested();
    // The TV toolbar's first action takes the focus.
    void toolbarFocusRequested();
    // The search field's text is set from here (cleared by a full refresh).
    void searchTextRequested(const QString &text);

private:
    void onSourcesChanged();
    void rebuild();
    void updateTvLayout();
    // True when there was something to take the focus.
    bool focusRow(int index);
    bool focusFirstResult();
    std::shared_ptr<CatalogSource> activeSource() const;

    ExploreScreenEnvironment &m_env;
    ExploreRowModel *m_rows;
    ExploreSourceMenuModel *m_sourceMenu;
    ExploreSearch *m_search;
    std::unique_ptr<HubFocusMemory> m_focusMemory;
    TvSpotlightController *m_spotlightController;
    std::optional<CatalogSourceId> m_lastActiveSourceId;
    std::shared_ptr<const QList<ExploreRowHub>> m_rowHubs;
    QHash<QString, QPointer<HubSectionState>> m_sections;
    QPointer<TvBrowseRailState> m_tvRail;
    QPointer<TvSpotlightScaffoldState> m_spotlight;
    std::shared_ptr<const QList<ExploreRowHub>> m_tvRailRows;
    QHash<QString, MediaCardState *> m_resultCards;
    bool m_refreshing = false;
    LifeGuard m_life;
};

} // namespace zorvan
