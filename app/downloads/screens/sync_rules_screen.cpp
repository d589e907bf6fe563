/*
 * Turns the stored sync rules into list tiles for QML and carries out the switch, edit and remove
 * actions on them. Data flows one way: SyncRulesScreen::reload reads the rules anew, builds a tile
 * for each and hands the list to the model, which works out what views must be told. Actions
 * arrive with a row number, are translated to a rule key, run as detached coroutines and reload
 * the tiles once the change is done. The screen and its running tasks share the environment, which
 * can therefore outlive the screen, so the destructor withdraws the change listener.
 * openSyncRulesScreen builds the page, attaches the screen object to it and pushes it.
 */
#include "app/downloads/screens/sync_rules_screen.h"

#include "app/downloads/services/sync_rules_log.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

namespace zorvan {

namespace {

constexpr int kSyncRuleTvIcon = 0xE333;
constexpr int kSyncRuleSyncIcon = 0xE627;

// A show and a season share one icon, and a target type not named here falls back to the sync
// icon, so a new type still gets a tile that draws.
int syncRuleIconFor(const QString &targetType)
{
    if (targetType == QStringLiteral("playlist"))
        return int(icons::playlist.codePoint);
    if (targetType == QStringLiteral("collection"))
        return int(icons::collection.codePoint);
    if (targetType == QStringLiteral("show") || targetType == QStringLiteral("season"))
        return kSyncRuleTvIcon;
    return kSyncRuleSyncIcon;
}

// Compares the whole tile, so a field added to SyncRuleTile must be added here too, or setTiles
// will miss a change in it.
bool sameSyncRuleTile(const SyncRuleTile &a, const SyncRuleTile &b)
{
    return a.ruleKey == b.ruleKey && a.title == b.title && a.subtitle == b.subtitle
            && a.serverContext == b.serverContext && a.enabled == b.enabled && a.isList == b.isList && a.icon == b.icon;
}

} // namespace

// --- model ---

int SyncRulesModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a tile, and tiles have no children; a list model must answer 0
    // there.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant SyncRulesModel::data(const QModelIndex &index, int role) const
{
    // Keeps the at() below in range: an invalid index, a row past the end or an index with a
    // parent gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SyncRuleTile &tile = m_tiles.at(index.row());
    switch (role) {
    case RuleKeyRole:
        return tile.ruleKey;
    case TitleRole:
    case Qt::DisplayRole:
        return tile.title;
    case SubtitleRole:
        return tile.subtitle;
    case ServerContextRole:
        return tile.serverContext;
    case EnabledRole:
        return tile.enabled;
    case IconRole:
        return tile.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncRulesModel::roleNames() const
{
    // The role is "ruleEnabled" because a QML Item already has an `enabled` property of its own.
    // The names are what delegates bind to, so renaming one means changing the QML as well.
    return {{RuleKeyRole, "ruleKey"},     {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {ServerContextRole, "serverContext"},
            {EnabledRole, "ruleEnabled"}, {IconRole, "icon"}};
}

void SyncRulesModel::setTiles(QList<SyncRuleTile> tiles)
{
    // Keys are compared by position, so an added, removed or moved rule counts as a different
    // list. The size test comes first and ends the loop before it can read past the shorter list.
    bool sameKeys = tiles.size() == m_tiles.size();
    for (int i = 0; sameKeys && i < tiles.size(); ++i)
        sameKeys = tiles.at(i).ruleKey == m_tiles.at(i).ruleKey;
    if (!sameKeys) {
        // A reset makes views build their delegates again, which loses state such as focus; that
        // is why it is kept for changes in the set or order of the rules.
        beginResetModel();
        m_tiles = std::move(tiles);
        endResetModel();
        return;
    }
    // Same rules in the same rows: with three tiles of which only the second has a new subtitle,
    // one dataChanged for row 1 goes out and the other delegates stay untouched.
    for (int i = 0; i < tiles.size(); ++i) {
        if (sameSyncRuleTile(tiles.at(i), m_tiles.at(i)))
            continue;
        m_tiles[i] = tiles.at(i);
        Q_EMIT dataChanged(index(i), index(i));
    }
}

// --- swipe frame ---

void SyncRuleSwipeFrame::setWidth(qreal width)
{
    width = std::clamp(width, qreal(0), maxReveal);
    // qFuzzyCompare is unreliable when one side is 0, which is the closed width, so both sides are
    // shifted by 1. An unchanged width emits nothing.
    if (qFuzzyCompare(width + 1, m_width + 1))
        return;
    m_width = width;
    Q_EMIT revealedWidthChanged();
}

void SyncRuleSwipeFrame::dragUpdate(qreal dx)
{
    // Moving left gives a negative dx and so widens the gap: 30 px shown and dx -20 make 50. Going
    // past either end is cut off by setWidth at 0 or 88.
    setWidth(m_width - dx);
}

void SyncRuleSwipeFrame::dragEnd(qreal velocityX)
{
    // Either condition opens the frame: 10 px shown with a velocity of -600 opens it, and so does
    // 50 px with no speed. Exactly 44 px at exactly -500 closes it, as both tests are strict.
    setWidth(m_width > openThreshold || velocityX < flingVelocity ? maxReveal : 0);
}

void SyncRuleSwipeFrame::close()
{
    setWidth(0);
}

// --- screen ---

SyncRulesScreen::SyncRulesScreen(std::shared_ptr<SyncRulesScreenEnvironment> environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // The listener holds a bare `this`, so it must be withdrawn before the screen is gone. It
    // reports later changes only, hence the first reload made by hand below.
    m_environment->setChangeListener([this] { reload(); });
    reload();
}

SyncRulesScreen::~SyncRulesScreen()
{
    // Ends the life that the action coroutines hold tokens of, while the members are still intact.
    m_life.end();
    m_environment->setChangeListener({});
}

QString SyncRulesScreen::title() const
{
    return m_environment->dialogs().texts().downloads()->activeSyncRules();
}

QString SyncRulesScreen::emptyText() const
{
    return m_environment->dialogs().texts().downloads()->noSyncRules();
}

QString SyncRulesScreen::deleteText() const
{
    return m_environment->dialogs().texts().common()->delete_();
}

QString SyncRulesScreen::deleteTooltip() const
{
    return m_environment->dialogs().texts().downloads()->removeSyncRule();
}

void SyncRulesScreen::reload()
{
    // Must be read before setTiles changes the model. emptyChanged then goes out only when the
    // list went from empty to filled or back, and after the model already holds the new tiles.
    const bool wasEmpty = isEmpty();
    QList<SyncRuleTile> tiles;
    for (const db::SyncRuleItem &rule : m_environment->downloads().syncRules().syncRules())
        tiles.append(tileFor(rule));
    m_model.setTiles(std::move(tiles));
    if (wasEmpty != isEmpty())
        Q_EMIT emptyChanged();
}

std::optional<MediaItem> SyncRulesScreen::ruleMetadata(const db::SyncRuleItem &rule) const
{
    // The rule's own key takes precedence; the "serverId:ratingKey" key of the target item is the
    // fallback.
    if (std::optional<MediaItem> byRule = m_environment->resolvedMetadata(rule.globalKey))
        return byRule;
    return m_environment->resolvedMetadata(rule.serverId + QLatin1Char(':') + rule.ratingKey);
}

QString SyncRulesScreen::tileTitle(const db::SyncRuleItem &rule) const
{
    // Does not use ruleMetadata, because an item found under the rule key may lack a title; the
    // lookup then still goes on to the target item. The bare rating key is the last resort, so the
    // tile has something to show.
    if (std::optional<MediaItem> byRule = m_environment->resolvedMetadata(rule.globalKey); byRule && byRule->title())
        return *byRule->title();
    if (std::optional<MediaItem> byItem =
                m_environment->resolvedMetadata(rule.serverId + QLatin1Char(':') + rule.ratingKey);
        byItem && byItem->title())
        return *byItem->title();
    return rule.ratingKey;
}

// Looks for a name from the most current source to the least: the registered client, the item's
// metadata, then the stored connections. Empty names are skipped at each stage. When all fail, the
// server id becomes the label and `known` stays false, which serverStatus turns into the unknown
// server text.
SyncRulesScreen::ServerInfo SyncRulesScreen::serverLabel(const db::SyncRuleItem &rule) const
{
    const QString registered = m_environment->registeredServerName(rule.serverId);
    if (!registered.isEmpty())
        return {registered, true};
    if (const std::optional<MediaItem> item = ruleMetadata(rule);
        item && item->serverName() && !item->serverName()->isEmpty())
        return {*item->serverName(), true};
    for (const Connection &connection : m_environment->storedConnections()) {
        if (const PlexAccountConnection *plex = connection.plexAccount()) {
            for (const PlexServer &server : plex->servers) {
                if (server.clientIdentifier == rule.serverId && !server.name.isEmpty())
                    return {server.name, true};
            }
        } else if (const JellyfinConnection *jellyfin = connection.jellyfin()) {
            if (jellyfin->serverMachineId == rule.serverId && !jellyfin->serverName.isEmpty())
                return {jellyfin->serverName, true};
        }
    }
    return {rule.serverId, false};
}

// The first matching state wins, so the order matters: a server that needs a sign-in and is also
// offline reads as sign-in required, and online or offline is only told for a server the profile
// can see.
QString SyncRulesScreen::serverStatus(const db::SyncRuleItem &rule, const ServerInfo &info) const
{
    const auto *t = m_environment->dialogs().texts().downloads();
    if (!info.known)
        return t->syncRuleUnknownServer();
    if (m_environment->hasAuthError(rule.serverId))
        return t->syncRuleSignInRequired();
    if (!m_environment->isServerVisible(rule.serverId))
        return t->syncRuleNotAvailableForProfile();
    return m_environment->isServerOnline(rule.serverId) ? t->syncRuleAvailable() : t->syncRuleOffline();
}

SyncRuleTile SyncRulesScreen::tileFor(const db::SyncRuleItem &rule) const
{
    const auto *t = m_environment->dialogs().texts().downloads();
    SyncRuleTile tile;
    tile.ruleKey = rule.globalKey;
    tile.title = tileTitle(rule);
    tile.isList = isListSyncRule(rule);
    // A list rule is described by its filter, where anything but "all" reads as unwatched only;
    // other rules show their episode count.
    if (tile.isList)
        tile.subtitle = rule.downloadFilter == QStringLiteral("all") ? t->syncAllItems() : t->syncUnwatchedItems();
    else
        tile.subtitle = t->keepNUnwatched({.count = QString::number(rule.episodeCount)});
    const ServerInfo info = serverLabel(rule);
    tile.serverContext = t->syncRuleServerContext({.server = info.label, .status = serverStatus(rule, info)});
    tile.enabled = rule.enabled;
    tile.icon = syncRuleIconFor(rule.targetType);
    return tile;
}

// Returns an empty key for a row outside the list, which the callers take as nothing to do. Tasks
// work with the key because a reload during an open dialog can shift the rows.
QString SyncRulesScreen::keyAt(int row) const
{
    if (row < 0 || row >= m_model.tiles().size())
        return {};
    return m_model.tiles().at(row).ruleKey;
}

QCoro::Task<void> SyncRulesScreen::setRuleEnabledNow(QString ruleKey, bool enabled)
{
    // The token is taken before the first suspension, while the screen surely exists. The key is a
    // by-value parameter, so it lives in the coroutine frame for as long as the task does.
    const LifeGuard::Token life = m_life.token();
    // The flows below hold the environment's dialogs and downloads by
    // reference: they stay until the flow ends, even when the page goes first.
    const std::shared_ptr<SyncRulesScreenEnvironment> environment = m_environment;
    co_await life.guard(environment->downloads().syncRules().setSyncRuleEnabled(ruleKey, enabled));
    reload();
}

QCoro::Task<void> SyncRulesScreen::activateNow(QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<SyncRulesScreenEnvironment> environment = m_environment;
    const std::optional<db::SyncRuleItem> rule = m_environment->downloads().syncRules().syncRule(ruleKey);
    // The rule may have been removed since the tile was drawn; then no dialog opens.
    if (!rule)
        co_return;
    DownloadDialogHost &host = m_environment->dialogs();
    DownloadRequests &downloads = m_environment->downloads();
    // Follows the same split as tileFor: a list rule edits its filter, any other its episode
    // count.
    if (isListSyncRule(*rule))
        co_await life.guard(editSyncRuleFilter(host, rule->downloadFilter, downloads, ruleKey));
    else
        co_await life.guard(editSyncRuleCount(host, int(rule->episodeCount), tileTitle(*rule), downloads, ruleKey));
    reload();
}

QCoro::Task<void> SyncRulesScreen::removeNow(QString ruleKey)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<SyncRulesScreenEnvironment> environment = m_environment;
    const std::optional<db::SyncRuleItem> rule = m_environment->downloads().syncRules().syncRule(ruleKey);
    if (!rule)
        co_return;
    co_await life.guard(
            removeSyncRuleAndSnack(m_environment->dialogs(), tileTitle(*rule), m_environment->downloads(), ruleKey));
    reload();
}

void SyncRulesScreen::setRuleEnabled(int row, bool enabled)
{
    const QString key = keyAt(row);
    if (!key.isEmpty())
        runDetached(setRuleEnabledNow(key, enabled), QStringLiteral("Failed to change sync rule"));
}

void SyncRulesScreen::activate(int row)
{
    const QString key = keyAt(row);
    if (!key.isEmpty())
        runDetached(activateNow(key), QStringLiteral("Failed to edit sync rule"));
}

void SyncRulesScreen::remove(int row)
{
    const QString key = keyAt(row);
    if (!key.isEmpty())
        runDetached(removeNow(key), QStringLiteral("Failed to remove sync rule"));
}

QCoro::Task<void> openSyncRulesScreen(QQuickItem *from, std::shared_ptr<SyncRulesScreenEnvironment> environment)
{
    // A null item and an item without an engine end in the same StateError.
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    if (!engine)
        throw StateError(QStringLiteral("No engine to show the sync rules in"));
    QPointer<Navigator> navigator(&dialogNavigatorFor(from));
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/downloads/screens/SyncRulesScreen.qml")));
    // The cast also gives null when the root object is not a visual item, so that case fails like
    // a load error.
    auto *page = qobject_cast<QQuickItem *>(component.create(qmlContext(from)));
    if (!page)
        throw StateError(QStringLiteral("The sync rules page could not be made: ") + component.errorString());
    // As a child of the page the state is destroyed with it. It is set before the push, so the
    // page already has its rules when it is shown.
    auto *state = new SyncRulesScreen(std::move(environment), page);
    page->setProperty("screen", QVariant::fromValue(state));
    co_await navigator->push(page);
}

} // namespace zorvan
