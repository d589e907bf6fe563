/*
 * Holds what the list pages have in common: items, load state, grid cards, playback, sync-rule
 * actions and back handling. The opener constructs the page and then calls mount(), which runs the
 * derived class's loadItems(); that stores its outcome through the setters and ends with
 * markNeedsBuild(), the point where the view is told. Cards are made on demand as the view asks
 * for cells, and their callbacks lead back into item updates or a full reload. Work that outlasts
 * the page is stopped by a life token, ended on destruction, and by the mounted flag, cleared on
 * unmount.
 */
#include "app/screens/lists/base_media_list_detail_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/media_card.h"

namespace zorvan {

namespace {

std::optional<QString> serverIdOf(const ListPageSubject &subject)
{
    if (const auto *item = std::get_if<MediaItem>(&subject))
        return item->serverId();
    // The variant has just two alternatives, so what is not a media item is a playlist. A third
    // alternative would make this std::get throw.
    return std::get<MediaPlaylist>(subject).serverId;
}

QString idOf(const ListPageSubject &subject)
{
    if (const auto *item = std::get_if<MediaItem>(&subject))
        return item->id();
    return std::get<MediaPlaylist>(subject).id;
}

} // namespace

BaseMediaListDetailScreen::BaseMediaListDetailScreen(DetailPageEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_clients(environment.servers(), environment.texts()),
      m_view(environment.viewSettings())
{
    connect(&m_environment, &DetailPageEnvironment::viewSettingsChanged, this, [this] {
        const ListPageViewSettings view = m_environment.viewSettings();
        // The signal can arrive without a change in the settings used here, and comparing with the
        // kept copy avoids a needless rebuild.
        if (view == m_view)
            return;
        m_view = view;
        markNeedsBuild();
    });
    connect(&m_environment, &DetailPageEnvironment::syncRulesChanged, this, &BaseMediaListDetailScreen::markNeedsBuild);
    // The actions come from the page class, which is not made yet: mounting fills them.
    m_appBarActionsModel = followedRows(this, &BaseMediaListDetailScreen::appBarActionsForView,
                                        &BaseMediaListDetailScreen::appBarChanged, {}, FirstFill::firstChange);
}

BaseMediaListDetailScreen::~BaseMediaListDetailScreen()
{
    // The tokens end before the members are destroyed, so a coroutine that resumes later finds its
    // token dead and leaves the page alone.
    m_life.end();
}

void BaseMediaListDetailScreen::mount()
{
    // A page mounts once. The second flag is needed because m_mounted is false both before
    // mounting and after unmounting.
    if (m_mounted || m_unmounted)
        return;
    m_mounted = true;
    // The page class is made now: its actions can be asked.
    Q_EMIT appBarChanged();
    // The load starts last because its callbacks may test m_mounted, and part of it can run before
    // this call returns.
    runDetached(loadItems(), QStringLiteral("Loading a list page failed"));
}

void BaseMediaListDetailScreen::unmount()
{
    if (m_unmounted)
        return;
    m_unmounted = true;
    m_mounted = false;
    disposeFocusResources();
}

void BaseMediaListDetailScreen::markNeedsBuild()
{
    m_sections.notify();
    Q_EMIT changed();
}

void BaseMediaListDetailScreen::setItems(QList<MediaItem> items)
{
    // This only stores the list. The caller finishes its changes and then calls markNeedsBuild()
    // once.
    m_items = std::move(items);
}

void BaseMediaListDetailScreen::setLoadState(bool loading, std::optional<QString> error)
{
    m_isLoading = loading;
    m_errorMessage = std::move(error);
}

ListPageRowModel::RowState BaseMediaListDetailScreen::stateRow() const
{
    using RowState = ListPageRowModel::RowState;
    // An error hides even items that are loaded, and items hide the spinner. So 12 items during a
    // reload give None, no items while loading give Loading, and no items after loading give
    // Empty.
    if (m_errorMessage)
        return RowState::Error;
    if (m_items.isEmpty())
        return m_isLoading ? RowState::Loading : RowState::Empty;
    return RowState::None;
}

std::optional<QString> BaseMediaListDetailScreen::mediaItemServerId() const
{
    return serverIdOf(subject());
}

std::optional<QString> BaseMediaListDetailScreen::resolveMediaItemServerId() const
{
    // A blank id counts as no id and falls through to the online servers.
    if (const std::optional<QString> own = mediaItemServerId(); own && !own->trimmed().isEmpty())
        return own;
    const ServerClientLookup *servers = m_environment.servers();
    const QStringList online = servers ? servers->visibleOnlineServerIds() : QStringList();
    if (online.isEmpty())
        return std::nullopt;
    return online.first();
}

std::shared_ptr<MediaServerClient> BaseMediaListDetailScreen::getMediaClientForMediaItem() const
{
    const std::optional<QString> serverId = resolveMediaItemServerId();
    // This throws only when the subject names no server and no visible one is online.
    if (!serverId)
        throw NoClientAvailableException(texts().errors()->noClientAvailable());
    return m_clients.getMediaClientWithFallback(serverId);
}

QString BaseMediaListDetailScreen::syncRuleKey() const
{
    // Read by the app bar while it is built, so it never throws: without a
    // server there is no key and no sync or download action.
    std::shared_ptr<MediaServerClient> client;
    try {
        client = getMediaClientForMediaItem();
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("No server client for the list"), errorText(std::current_exception()));
        return QString();
    }
    if (!client)
        return QString();
    // The subject's own server id wins over the client's, so a client obtained by fallback does
    // not change the key of the rule.
    const QString serverId = mediaItemServerId().value_or(client->serverId().value());
    return m_environment.syncRuleKeyFor(serverId, idOf(subject()));
}

QCoro::Task<void> BaseMediaListDetailScreen::playItems()
{
    return play(false);
}

QCoro::Task<void> BaseMediaListDetailScreen::shufflePlayItems()
{
    return play(true);
}

QCoro::Task<void> BaseMediaListDetailScreen::play(bool shuffle)
{
    if (m_items.isEmpty()) {
        if (m_mounted)
            m_environment.showInfoSnackBar(emptyMessage());
        co_return;
    }
    // The request names the subject and not the loaded items, so a partly loaded list does not
    // limit what is asked for.
    ListPlaybackRequest request{.subject = subject(), .shuffle = shuffle};
    co_await m_environment.launchListPlayback(std::move(request));
}

void BaseMediaListDetailScreen::updateItemInLists(const QString &globalKey, const MediaItem &item)
{
    // Only the first entry with the key is replaced, and an unknown key leaves the view alone.
    for (MediaItem &entry : m_items) {
        if (entry.globalKey() == globalKey) {
            entry = item;
            markNeedsBuild();
            return;
        }
    }
}

void BaseMediaListDetailScreen::refresh()
{
    runDetached(loadItems(), QStringLiteral("Reloading a list page failed"));
}

std::optional<MediaItem> BaseMediaListDetailScreen::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return m_items.at(index);
}

QString BaseMediaListDetailScreen::cardShapeName() const
{
    const std::optional<CardShape> shape = cardShape();
    return shape ? enumName(*shape) : QString();
}

bool BaseMediaListDetailScreen::fullCardLayout() const
{
    // A page without a card shape also qualifies, since an empty optional compares unequal to
    // square.
    return m_view.isTv && m_view.tvFullCardLayout && cardShape() != CardShape::square;
}

MediaCardState *BaseMediaListDetailScreen::cardAt(int index)
{
    const std::optional<MediaItem> item = itemAt(index);
    if (!item) {
        // Reporting the missing cell lets a paged screen request the range around it.
        onSkeletonVisible(index);
        return nullptr;
    }
    MediaCardConfig config{.item = *item};
    const LifeGuard::Token life = m_life.token();
    config.onRefresh = [this, life](const MediaItem &changed) {
        if (!life.alive() || !m_mounted || !changed.serverId())
            return;
        // The lambda captures nothing and takes its values as parameters, because the closure is
        // gone after this statement while the coroutine may still be waiting. Parameters are kept
        // in the coroutine's own frame.
        runDetached(
                [](BaseMediaListDetailScreen *self, LifeGuard::Token life, MediaItem item) -> QCoro::Task<void> {
                    std::shared_ptr<MediaServerClient> client =
                            self->clients().tryGetMediaClientForServer(item.serverId());
                    if (!client)
                        co_return;
                    const std::optional<MediaItem> fresh = co_await client->fetchItem(item.id());
                    // The page may have been popped or destroyed during the fetch. The token must
                    // be tested first, since `self` may dangle once it is dead.
                    if (life.alive() && self->isMounted() && fresh)
                        self->updateItemInLists(item.globalKey(), *fresh);
                }(this, life, changed),
                QStringLiteral("Item refresh failed"));
    };
    config.onListRefresh = [this, life] {
        if (life.alive() && m_mounted)
            refresh();
    };
    config.collectionId = collectionId();
    config.cardShape = cardShape();
    config.forceListMode = m_view.listMode;
    config.fullBleedImage = !m_view.listMode && fullCardLayout();
    // The lookup inserts a null entry for a new key, which is then filled through the reference. A
    // known key keeps its card object and gets only a new configuration, so card state survives
    // rebuilds until forgetCards(). Two cells with the same global key share one card.
    MediaCardState *&card = m_cards[item->globalKey()];
    if (!card)
        card = new MediaCardState(m_environment.cards(), std::move(config), this);
    else
        card->setConfig(std::move(config));
    return card;
}

void BaseMediaListDetailScreen::forgetCards()
{
    // A reload can begin inside a callback of one of these cards, so deletion waits for the event
    // loop.
    for (MediaCardState *card : std::as_const(m_cards))
        card->deleteLater();
    m_cards.clear();
}

QString BaseMediaListDetailScreen::tileLabel(int index, int columnCount, bool isGrid) const
{
    return semanticPosition(texts(), index, cellCount(), columnCount, isGrid);
}

bool BaseMediaListDetailScreen::tileUp(int index, int columnCount)
{
    if (!tileLinksUp(index, columnCount))
        return false;
    navigateToAppBar();
    return true;
}

void BaseMediaListDetailScreen::backRequested()
{
    // The page's back handling runs first for its effects, such as moving the focus, and only a
    // true result closes the page.
    if (handlePageBack() && m_mounted)
        m_environment.popPage(QVariant());
}

void BaseMediaListDetailScreen::runAction(const QString &actionId)
{
    // The actions are built anew for each call, so an id that no longer applies matches nothing
    // and is ignored. The loop keeps this list alive while the action runs, even if the action
    // causes a rebuild.
    for (const DetailAppBarAction &action : getAppBarActions()) {
        if (action.id == actionId && action.run) {
            action.run();
            return;
        }
    }
}

void BaseMediaListDetailScreen::runAfterNextFrame(std::function<void()> action)
{
    m_environment.afterNextFrame(std::move(action));
}

void BaseMediaListDetailScreen::popPage()
{
    if (m_mounted)
        m_environment.popPage(QVariant());
}

QList<DetailAppBarAction> BaseMediaListDetailScreen::buildSyncRuleActions(const QString &title, bool hasRule,
                                                                          std::function<void()> download,
                                                                          const QString &ruleKey,
                                                                          bool showDownload) const
{
    QList<DetailAppBarAction> actions;
    // An empty key means that no server could be resolved, so there is no rule to act on.
    if (m_environment.isAppleTv() || ruleKey.isEmpty())
        return actions;
    auto *downloads = texts().downloads();
    // The callbacks hold the environment pointer and copies of the key and title instead of the
    // page, so they do not depend on the page object itself.
    DetailPageEnvironment *environment = &m_environment;
    // Without a rule the result is download alone, and with one it is manageSync followed by
    // removeSync. When showDownload is false, the first entry drops out: removeSync alone with a
    // rule, an empty list without.
    if (showDownload) {
        if (!hasRule) {
            actions.append({.id = QStringLiteral("download"),
                            .icon = 0xF090,
                            .label = downloads->downloadNow(),
                            .run = std::move(download)});
        } else {
            actions.append({.id = QStringLiteral("manageSync"),
                            .icon = 0xE627,
                            .label = downloads->manageSyncRule(),
                            .color = QStringLiteral("teal"),
                            .run = [environment, ruleKey, title] {
                                runDetached(environment->manageSyncRule(ruleKey, title),
                                            QStringLiteral("Managing a sync rule failed"));
                            }});
        }
    }
    if (hasRule) {
        actions.append({.id = QStringLiteral("removeSync"),
                        .icon = 0xE92E,
                        .label = downloads->removeSyncRule(),
                        .run = [environment, ruleKey, title] {
                            runDetached(environment->removeSyncRule(ruleKey, title),
                                        QStringLiteral("Removing a sync rule failed"));
                        }});
    }
    return actions;
}

} // namespace zorvan
