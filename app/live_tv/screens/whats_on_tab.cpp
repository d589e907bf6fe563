/*
 * Loads the live TV hubs server by server and shows each hub as a row of airing cards. A load
 * gathers hubs and their identities side by side, turns the identities into stable integer keys,
 * and hands both to the list model, which then chooses between a data change and a full reset.
 * Sections drawn for the rows register by position and get callbacks that lead back here with a
 * row and card position. From that position the airing is looked up again in the model and is
 * tuned, opened as a schedule or shown in detail. The row order therefore has to agree between
 * hubs, keys and sections.
 */
#include "app/live_tv/screens/whats_on_tab.h"

#include "app/i18n/translations.h"
#include "app/live_tv/screens/for_each_live_tv_server.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/live_tv_pages.h"
#include "app/media/items/episode_options.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/hubs/hub_section.h"

namespace zorvan {

namespace {

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: server
// "a" with key "bc" and server "ab" with key "c" give different identities.
QString hubIdentity(const QString &serverId, const QString &hubKey)
{
    return serverId + QChar(0) + hubKey;
}

} // namespace

// WhatsOnHub

WhatsOnHub WhatsOnHub::fromResult(const LiveTvHubResult &result)
{
    WhatsOnHub shown;
    shown.m_entries = result.entries;
    MediaHub &hub = shown.m_hub;
    hub.hubKey = result.key;
    hub.title = result.title;
    hub.type = QStringLiteral("mixed");
    // Items are appended in the order of the entries, so card i of the row and m_entries[i] are
    // the same airing. entryAt relies on this.
    for (const LiveTvHubEntry &entry : result.entries)
        hub.items.append(entry.item);
    hub.size = int(result.entries.size());
    hub.more = false;
    // The row takes its server from its first entry; a hub without entries leaves both server
    // fields at their defaults.
    if (!result.entries.isEmpty()) {
        hub.serverId = result.entries.first().item.serverId();
        hub.serverName = result.entries.first().item.serverName();
    }
    return shown;
}

const LiveTvHubEntry *WhatsOnHub::entryAt(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return &m_entries[index];
}

// WhatsOnHubRows

int WhatsOnHubRows::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_hubs.size());
}

QVariant WhatsOnHubRows::data(const QModelIndex &index, int role) const
{
    // A foreign, invalid or nested index gets an empty value here, before its row is used to index
    // the two lists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case rowKeyRole:
        return m_keys.at(index.row());
    case titleRole:
        return m_hubs.at(index.row()).hub().title;
    case revisionRole:
        return m_revision;
    default:
        return {};
    }
}

QHash<int, QByteArray> WhatsOnHubRows::roleNames() const
{
    return {{rowKeyRole, "rowKey"}, {titleRole, "title"}, {revisionRole, "revision"}};
}

// `hubs` and `keys` must have the same length and order, since data() reads both by the same row
// number.
void WhatsOnHubRows::setRows(QList<WhatsOnHub> hubs, QList<int> keys)
{
    // The revision rises on both paths. When the keys are unchanged it is the one role sure to
    // differ, so it tells a delegate that its hub was replaced.
    ++m_revision;
    if (keys == m_keys) {
        m_hubs = std::move(hubs);
        // dataChanged carries no role list, which means every role may have changed. With no rows
        // there is no valid range to report.
        if (!m_hubs.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_hubs.size()) - 1));
        return;
    }
    beginResetModel();
    m_hubs = std::move(hubs);
    m_keys = std::move(keys);
    endResetModel();
}

// WhatsOnTabState

WhatsOnTabState::WhatsOnTabState(LiveTvScreenEnvironment &environment, WhatsOnTab widget, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_widget(std::move(widget)),
      m_actions(
              environment.actions(),
              [this] { return m_widget.channels ? m_widget.channels() : QList<LiveTvChannel>(); },
              [this] { return m_view.data(); }),
      m_refresh(LiveTvRefreshMixin::kWhatsOnPeriodMs, LiveTvRefreshHooks{.onRefreshTick = [this] { onRefreshTick(); }},
                environment.appLifecycle()),
      m_rows(new WhatsOnHubRows(this))
{}

WhatsOnTabState::~WhatsOnTabState()
{
    unmount();
}

QString WhatsOnTabState::emptyText() const
{
    return m_environment.texts().liveTv()->noPrograms();
}

void WhatsOnTabState::initState()
{
    MountedSetStateMixin<ScreenState>::initState();
    runDetached(loadHubs(), QStringLiteral("Loading the live TV hubs failed"));
}

void WhatsOnTabState::onRefreshTick()
{
    runDetached(loadHubs(), QStringLiteral("Loading the live TV hubs failed"));
}

void WhatsOnTabState::setLoading(bool loading)
{
    // m_loading starts out true, so the first load, which begins without rows, emits no signal
    // here.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QCoro::Task<void> WhatsOnTabState::loadHubs()
{
    if (!isMounted())
        co_return;
    const LifeGuard::Token life = screenLife().token();
    // Loading is reported only while there is nothing to show; a refresh over existing rows leaves
    // it false.
    setLoading(m_rows->hubs().isEmpty());
    QList<WhatsOnHub> hubs;
    QStringList identities;
    try {
        LiveTvServerVisit<LiveTvHubsSource> visit;
        visit.clientFor = [this](const ServerId &id) { return m_environment.plexHubsForServer(id); };
        // Hubs are added only after the server's whole answer has arrived, so a server that fails
        // in getLiveTvHubs contributes none. `hubs` and `identities` grow together and stay
        // parallel.
        visit.action = [&hubs, &identities](std::shared_ptr<LiveTvHubsSource> source,
                                            LiveTvServerInfo info) -> QCoro::Task<void> {
            const QList<LiveTvHubResult> results = co_await source->getLiveTvHubs();
            for (const LiveTvHubResult &result : results) {
                hubs.append(WhatsOnHub::fromResult(result));
                identities.append(hubIdentity(info.serverId, result.key));
            }
        };
        visit.onError = [](const std::shared_ptr<LiveTvHubsSource> &, const LiveTvServerInfo &info,
                           std::exception_ptr error) {
            appLogger(lcLiveTv())
                    .error(QStringLiteral("Failed to load hubs from server ") + info.serverId, errorText(error));
        };
        co_await life.guard(forEachLiveTvServer(m_environment.liveTvServers(), std::move(visit)));
    } catch (...) {
        // An error that ends the whole visit leaves the rows and their keys as they were; only the
        // loading state is cleared.
        appLogger(lcLiveTv()).error(QStringLiteral("Failed to load live TV hubs"), errorText(std::current_exception()));
        if (isMounted())
            setLoading(false);
        co_return;
    }
    if (!isMounted())
        co_return;
    // A second hub of one server under the same key is told apart by a
    // running number, so every row keeps a key of its own.
    QHash<QString, int> uses;
    // The identities X, X, Y become X, X#2, Y. The count is taken before the text changes, so it
    // is kept under the original identity.
    for (QString &identity : identities) {
        const int use = ++uses[identity];
        if (use > 1)
            identity += QStringLiteral("#") + QString::number(use);
    }
    const QSet<QString> present(identities.begin(), identities.end());
    // Identities that did not come back lose their key. A hub that returns after a load without it
    // is thus a new row with a new key.
    m_keyByIdentity.removeIf([&present](const auto &entry) { return !present.contains(entry.key()); });
    QList<int> keys;
    // Suppose the first load gave A, B, C the keys 1, 2, 3. If the next one brings A and D, A
    // keeps 1 and D gets 4, so the keys are [1, 4] and the model resets.
    for (const QString &identity : std::as_const(identities)) {
        auto found = m_keyByIdentity.find(identity);
        if (found == m_keyByIdentity.end())
            found = m_keyByIdentity.insert(identity, m_nextKey++);
        keys.append(found.value());
    }
    // Slots behind the new last row are dropped: with five sections and three hubs, the last two
    // go. The list only shrinks here; attachHubSection grows it.
    if (m_sections.size() > hubs.size())
        m_sections.resize(hubs.size());
    m_rows->setRows(std::move(hubs), std::move(keys));
    setLoading(false);
}

void WhatsOnTabState::focusFirstHub()
{
    if (m_rows->hubs().isEmpty())
        return;
    // value(0) gives a null pointer when no section has attached yet, and the QPointer is also
    // null once its section is destroyed; both cases do nothing.
    if (HubSectionState *first = m_sections.value(0))
        first->requestFocusFromMemory();
}

void WhatsOnTabState::attachHubSection(int index, HubSectionState *section)
{
    if (index < 0 || index >= m_rows->hubs().size() || !section)
        return;
    // Sections may attach in any order. If row 2 comes first, slots 0 and 1 are filled with null
    // pointers until their rows attach.
    if (m_sections.size() <= index)
        m_sections.resize(index + 1);
    m_sections[index] = section;
    const LifeGuard::Token life = screenLife().token();
    QPointer<HubSectionState> row(section);
    HubSectionInputs inputs;
    inputs.hub = m_rows->hubs().at(index).hub();
    inputs.focusMemory = &m_focusMemory;
    inputs.cards = m_environment.cards();
    inputs.navigation = m_environment.browseNavigation();
    inputs.icon = IconGlyph{hubIcon};
    inputs.cardSizing = HubCardSizing::grid;
    inputs.episodePosterMode = EpisodePosterMode::seriesPoster;
    // The row names the card it acts on by its focused position.
    inputs.onItemTap = [this, life, index, row](const MediaItem &) {
        // The callback can outlive both the tab and the section, so both are checked before use.
        // The MediaItem argument is ignored because two equal airings in a row could not be told
        // apart by it.
        if (life.alive() && row)
            activateEntry(index, row->focusedIndex());
    };
    inputs.onItemLongPress = [this, life, index, row](const MediaItem &) {
        if (life.alive() && row)
            showEntryDetails(index, row->focusedIndex());
    };
    inputs.onVerticalNavigation = [this, life, index](bool up) -> std::optional<bool> {
        if (!life.alive())
            return std::nullopt;
        return navigateVertically(index, up);
    };
    // Back and Left from a row share this handler, so both leave through the tab's onBack when one
    // is set.
    const auto back = [this, life] {
        if (life.alive() && m_widget.onBack)
            m_widget.onBack();
    };
    inputs.onBack = back;
    inputs.onNavigateLeft = back;
    section->setInputs(std::move(inputs));
}

// The pointer leads into the model's own list and holds only until the next setRows.
const LiveTvHubEntry *WhatsOnTabState::entryOf(int row, int index) const
{
    if (row < 0 || row >= m_rows->hubs().size())
        return nullptr;
    return m_rows->hubs().at(row).entryAt(index);
}

void WhatsOnTabState::activateEntry(int row, int index)
{
    // The entry is copied before it is acted on, so the action does not depend on a list that a
    // reload may replace.
    if (const LiveTvHubEntry *entry = entryOf(row, index))
        onItemTap(LiveTvHubEntry(*entry));
}

void WhatsOnTabState::showEntryDetails(int row, int index)
{
    if (const LiveTvHubEntry *entry = entryOf(row, index))
        openDetails(LiveTvHubEntry(*entry));
}

bool WhatsOnTabState::navigateVertically(int index, bool up)
{
    // The row count comes from the model, not from m_sections, which may be shorter. A target row
    // without an attached section gets no focus request.
    return navigateVerticalHubRows(VerticalHubStep{.rowCount = int(m_rows->keys().size()),
                                                   .currentIndex = index,
                                                   .up = up,
                                                   .focusRow =
                                                           [this](int target) {
                                                               if (HubSectionState *section = m_sections.value(target))
                                                                   section->requestFocusFromMemory();
                                                           },
                                                   .onTopBoundary =
                                                           [this] {
                                                               if (m_widget.onNavigateUp)
                                                                   m_widget.onNavigateUp();
                                                           }});
}

void WhatsOnTabState::onItemTap(const LiveTvHubEntry &entry)
{
    // The order of the cases decides: a show airing now on a known channel is tuned, the same show
    // airing later opens its schedule, and a film airing later opens its details.
    const std::optional<LiveTvChannel> channel = m_actions.findChannelForProgram(entry.program);
    if (channel && entry.program.isCurrentlyAiring()) {
        runDetached(m_actions.tuneChannel(*channel), QStringLiteral("Tuning a live TV channel failed"));
        return;
    }
    const std::optional<QString> serverId = entry.item.serverId();
    // The schedule needs a valid server id; a show without one falls through to the details.
    if (entry.item.kind() == MediaKind::show && serverId && ServerId::isValid(*serverId)) {
        m_environment.openShowSchedule(LiveTvShowScheduleRequest{
                .showTitle = entry.item.displayTitle(),
                .serverId = *serverId,
                .channels = m_widget.channels ? m_widget.channels() : QList<LiveTvChannel>()});
        return;
    }
    openDetails(entry);
}

void WhatsOnTabState::openDetails(const LiveTvHubEntry &entry)
{
    // The grandparent's poster is preferred, which for an episode is that of its series; the
    // item's own image is used when there is none.
    const std::optional<QString> poster =
            entry.item.grandparentThumbPath() ? entry.item.grandparentThumbPath() : entry.item.thumbPath();
    m_actions.showProgramDetails(m_actions.findChannelForProgram(entry.program), entry.item.serverId(), poster,
                                 entry.program);
}

} // namespace zorvan
