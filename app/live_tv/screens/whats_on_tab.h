#pragma once

#include "app/focus/focus_memory.h"
#include "app/live_tv/screens/live_tv_actions.h"
#include "app/live_tv/screens/live_tv_refresh_mixin.h"
#include "app/live_tv/screens/live_tv_screen_environment.h"
#include "app/media/items/media_hub.h"
#include "app/mixins/screen_state.h"
#include "app/widgets/hubs/hub_section.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

// One hub as the What's On tab shows it: the row's MediaHub and, by position,
// the airing behind each of its cards (two equal airings stay apart).
class WhatsOnHub
{
public:
    static WhatsOnHub fromResult(const LiveTvHubResult &result);

    const MediaHub &hub() const { return m_hub; }
    // The airing of the card at `index`; null outside the row.
    const LiveTvHubEntry *entryAt(int index) const;

private:
    MediaHub m_hub;
    QList<LiveTvHubEntry> m_entries;
};

// The rows of the What's On tab, one per hub. A row keeps its key across
// reloads while a hub of the same identity (server id, NUL, hub key) comes
// back, so its delegate, focus and scroll position stay.
class WhatsOnHubRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the What's On tab")

public:
    enum Role { rowKeyRole = Qt::UserRole + 1, titleRole, revisionRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rows of the same keys in the same order only change their data; any
    // other change resets the model.
    void setRows(QList<WhatsOnHub> hubs, QList<int> keys);
    const QList<WhatsOnHub> &hubs() const { return m_hubs; }
    const QList<int> &keys() const { return m_keys; }

private:
    QList<WhatsOnHub> m_hubs;
    QList<int> m_keys;
    int m_revision = 0;
};

// The inputs of the What's On tab.
struct WhatsOnTab
{
    // The live TV screen's channels (finding an airing's channel, zapping).
    std::function<QList<LiveTvChannel>()> channels;
    std::function<void()> onNavigateUp;
    std::function<void()> onBack;
};

// The What's On tab: the discovery hubs of every live TV Plex server as rows
// of airing cards. A card tunes its channel when the airing is on now and the
// channel is known, opens a show's schedule for a show, else the airing's
// details sheet. Reloads on every refresh tick; a reload keeps the rows shown
// until it ends, and the load that ends last decides what is shown.
// WhatsOnTab.qml draws it. UI thread only.
class WhatsOnTabState : public QObject, public MountedSetStateMixin<ScreenState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live TV screen")
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(zorvan::WhatsOnHubRows *rows READ rows CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    // The live TV symbol before each row's title.
    static constexpr char32_t hubIcon = 0xE63A;

    WhatsOnTabState(LiveTvScreenEnvironment &environment, WhatsOnTab widget, QObject *parent = nullptr);
    ~WhatsOnTabState() override;

    bool isLoading() const { return m_loading; }
    WhatsOnHubRows *rows() const { return m_rows; }
    QString emptyText() const;
    LiveTvActionsMixin &actions() { return m_actions; }
    // Ticks every minute while the tab is selected and shown.
    LiveTvRefreshMixin &refresh() { return m_refresh; }

    QCoro::Task<void> loadHubs();
    // The refresh tick reloads the hubs.
    void onRefreshTick();
    // The first row's remembered card takes the focus; nothing without rows.
    Q_INVOKABLE void focusFirstHub();
    // The row drawn for hub `index` takes its inputs from the tab.
    Q_INVOKABLE void attachHubSection(int index, zorvan::HubSectionState *section);
    // The tab's own item: sheets and pages open from it.
    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }

    // A card's activation and context menu, by row and card position.
    void activateEntry(int row, int index);
    void showEntryDetails(int row, int index);
    // Up (true) or Down from row `index`; false when not handled.
    bool navigateVertically(int index, bool up);

Q_SIGNALS:
    void loadingChanged();

protected:
    void initState() override;

private:
    const LiveTvHubEntry *entryOf(int row, int index) const;
    void onItemTap(const LiveTvHubEntry &entry);
    void openDetails(const LiveTvHubEntry &entry);
    void setLoading(bool loading);

    LiveTvScreenEnvironment &m_environment;
    WhatsOnTab m_widget;
    LiveTvActionsMixin m_actions;
    LiveTvRefreshMixin m_refresh;
    WhatsOnHubRows *m_rows;
    bool m_loading = true;
    // Row key by hub identity; keys are never reused.
    QHash<QString, int> m_keyByIdentity;
    int m_nextKey = 1;
    HubFocusMemory m_focusMemory;
    QList<QPointer<HubSectionState>> m_sections;
    QPointer<QQuickItem> m_view;
};

} // namespace zorvan
