/*
 * Shows a library's folders as a tree whose children are fetched when a folder is first opened.
 * The content keeps the roots, the children by folder identity and the set of expanded identities;
 * flattenTreeItems turns these into the visible rows, and markNeedsBuild puts them in the list
 * model. Taps arrive as row keys, are looked up in freshly flattened rows, and either toggle a
 * folder or open an item. Root and child loads share the m_loads generation: a new root load or a
 * refresh supersedes those in flight, and each load checks its token after waiting before it
 * changes state.
 */
#include "app/screens/libraries/folder_tree_view.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_server_client.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/keyed_list_model.h"

namespace zorvan {

bool FolderTreeRules::isMusicLibrary() const
{
    return isMusicKind(libraryType);
}

// On backends other than Plex, shows and seasons open in place like folders, and artists and
// albums do so in music libraries only. On Plex these kinds are not expandable, so a tap opens the
// item.
bool FolderTreeRules::isMediaBrowserMediaContainer(const MediaItem &item) const
{
    if (backend == MediaBackend::plex)
        return false;
    const MediaKind kind = item.kind();
    if (kind == MediaKind::show || kind == MediaKind::season)
        return true;
    return isMusicLibrary() && (kind == MediaKind::artist || kind == MediaKind::album);
}

bool FolderTreeRules::isExpandable(const MediaItem &item) const
{
    return item.kind() == MediaKind::folder || isMediaBrowserMediaContainer(item);
}

// The answer depends on the library alone: folder playback is ruled out only for music libraries
// on a backend other than Plex.
bool FolderTreeRules::canPlayFolder(const MediaItem &item) const
{
    Q_UNUSED(item);
    return backend == MediaBackend::plex || !isMusicLibrary();
}

// Gives the key under which a folder's expansion, children and loading mark are stored. The
// backend's folder key is preferred and the item id stands in when it is missing or empty; items
// that cannot expand have none. Rows with the same identity share one state.
std::optional<QString> FolderTreeRules::folderIdentity(const MediaItem &item) const
{
    if (!isExpandable(item))
        return std::nullopt;
    if (item.backendFolderKey() && !item.backendFolderKey()->isEmpty())
        return item.backendFolderKey();
    return item.id();
}

// Walks the tree depth first, so each folder is directly followed by its visible descendants. The
// path is built from zero-based positions: the third child of the second root gets depth 1 and
// path "1-2".
void flattenTreeItems(const FolderTreeRules &rules, const FolderTreeContent &content, const QList<MediaItem> &items,
                      int depth, const QString &pathPrefix, const std::optional<MediaItem> &parent,
                      std::vector<FolderTreeRow> &out)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const MediaItem &item = items.at(i);
        const QString path =
                pathPrefix.isEmpty() ? QString::number(i) : pathPrefix + QLatin1Char('-') + QString::number(i);
        out.push_back(FolderTreeRow{.depth = depth, .item = item, .parent = parent, .path = path});
        const std::optional<QString> identity = rules.folderIdentity(item);
        if (!identity || !content.expandedFolders.contains(*identity))
            continue;
        // A folder can be marked expanded before its children are known, as during a refresh; it
        // then adds no rows below itself.
        const auto children = content.childrenByFolder.constFind(*identity);
        if (children != content.childrenByFolder.constEnd())
            flattenTreeItems(rules, content, *children, depth + 1, path, item, out);
    }
}

QString folderRowTitle(const MediaItem &item)
{
    // A title made only of whitespace counts as missing and gives way to the display title.
    const QString title = item.title().value_or(QString()).trimmed();
    return title.isEmpty() ? item.displayTitle() : title;
}

std::optional<QString> folderRowSubtitle(const MediaItem &item)
{
    // Season 1, episode 5 becomes "S1 E5", without padding. An episode lacking either number falls
    // through to the ordinary subtitle.
    if (item.isEpisode() && item.parentIndex() && item.index())
        return QStringLiteral("S%1 E%2").arg(*item.parentIndex()).arg(*item.index());
    const QString subtitle = item.displaySubtitle().value_or(QString()).trimmed();
    // A subtitle that merely repeats the row's title is left out.
    if (subtitle.isEmpty() || subtitle == folderRowTitle(item))
        return std::nullopt;
    return subtitle;
}

// Joins only the parts the item has, so no separator is left dangling: a rating of 8.84 and the
// year 2010 without a duration give "2010 · ★ 8.8". With no parts the line is empty.
QString folderRowMetadataLine(const i18n::Translations &texts, const MediaItem &item)
{
    QStringList parts;
    if (item.contentRating() && !item.contentRating()->isEmpty())
        parts.append(*item.contentRating());
    if (item.year())
        parts.append(QString::number(*item.year()));
    if (item.durationMs() && *item.durationMs() > 0)
        parts.append(formatDurationTextual(texts, *item.durationMs()));
    if (item.rating())
        parts.append(QStringLiteral("★ ") + QString::number(*item.rating(), 'f', 1));
    return parts.join(QStringLiteral(" · "));
}

// The rules read m_inputs because the parameter has already been moved from, so m_inputs must be
// declared before m_rules in the class.
FolderTreeViewState::FolderTreeViewState(FolderTreeEnvironment &environment, Inputs inputs, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_inputs(std::move(inputs)),
      m_rules{.backend = m_inputs.backend, .libraryType = m_inputs.libraryType},
      m_rows(new KeyedListModel(QStringLiteral("key"),
                                {QStringLiteral("depth"), QStringLiteral("title"), QStringLiteral("isExpanded"),
                                 QStringLiteral("isLoading")},
                                this))
{}

FolderTreeViewState::~FolderTreeViewState()
{
    unmount();
}

QObject *FolderTreeViewState::rowsModel() const
{
    return m_rows;
}

void FolderTreeViewState::initState()
{
    // The base goes first because the load checks isMounted before it shows anything.
    MountedSetStateMixin<ScreenState>::initState();
    runDetached(loadRootFolders(), QStringLiteral("Folder tree load failed"));
}

std::vector<FolderTreeRow> FolderTreeViewState::flattenedRows() const
{
    std::vector<FolderTreeRow> rows;
    // The root count is only a starting size; expanded folders make the vector grow beyond it.
    rows.reserve(size_t(m_content.rootItems.size()));
    flattenTreeItems(m_rules, m_content, m_content.rootItems, 0, QString(), std::nullopt, rows);
    return rows;
}

FolderTreeViewState::Mode FolderTreeViewState::mode() const
{
    // The order matters: loading hides an earlier error, and an error hides roots kept from an
    // earlier load. A partial root list ends loading, so rows can appear while the fetch still
    // runs.
    if (m_isLoadingRoot)
        return Mode::loading;
    if (m_rootError)
        return Mode::error;
    if (m_content.rootItems.isEmpty())
        return Mode::empty;
    return Mode::rows;
}

QVariantMap FolderTreeViewState::rowEntry(const FolderTreeRow &row, int index) const
{
    const MediaItem &item = row.item;
    const std::optional<QString> identity = m_rules.folderIdentity(item);
    const bool isFolder = item.kind() == MediaKind::folder;
    // Expandable and playable differ: a show on a backend other than Plex can be expanded, but
    // only a real folder can offer playback.
    const bool canPlay = isFolder && m_rules.canPlayFolder(item);
    return {
            {QStringLiteral("key"), row.key()},
            {QStringLiteral("index"), index},
            {QStringLiteral("depth"), row.depth},
            {QStringLiteral("title"), folderRowTitle(item)},
            {QStringLiteral("subtitle"), folderRowSubtitle(item).value_or(QString())},
            {QStringLiteral("metadata"), folderRowMetadataLine(m_environment.texts(), item)},
            {QStringLiteral("isFolder"), isFolder},
            {QStringLiteral("isExpandable"), identity.has_value()},
            {QStringLiteral("isExpanded"), identity && m_content.expandedFolders.contains(*identity)},
            {QStringLiteral("isLoading"), identity && m_loadingFolders.contains(*identity)},
            {QStringLiteral("canPlay"), canPlay},
            {QStringLiteral("thumbPath"), item.thumbPath().value_or(QString())},
    };
}

void FolderTreeViewState::markNeedsBuild()
{
    QVariantList entries;
    // In the other modes the model is emptied, so no old rows stay behind the loading, error or
    // empty view.
    if (mode() == Mode::rows) {
        const std::vector<FolderTreeRow> rows = flattenedRows();
        entries.reserve(qsizetype(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            entries.append(rowEntry(rows[i], int(i)));
    }
    m_rows->setItems(entries);
    Q_EMIT modeChanged();
    Q_EMIT rootErrorChanged();
}

// Starts a new load generation and cleans up for the loads it cuts off, since these return early
// without clearing their own marks. A mark left behind would make loadFolderChildren take the
// folder for still loading and not fetch it again.
LifeGuard::Token FolderTreeViewState::supersedeInFlightLoads()
{
    const LifeGuard::Token load = m_loads.begin();
    for (const QString &identity : std::as_const(m_loadingFolders)) {
        // Children of a folder still loading may be a partial list, so they are dropped and the
        // folder is closed. Folders that finished loading keep their children and expansion.
        m_content.childrenByFolder.remove(identity);
        m_content.expandedFolders.remove(identity);
    }
    m_loadingFolders.clear();
    return load;
}

QCoro::Task<void> FolderTreeViewState::loadRootFolders()
{
    const LifeGuard::Token load = supersedeInFlightLoads();
    setStateIfMounted([this] {
        m_isLoadingRoot = true;
        m_rootError.reset();
    });
    // The token is asked before isMounted because the token is held by value, while isMounted
    // needs this object to exist still.
    const auto current = [this, load] { return load.alive() && isMounted(); };
    std::exception_ptr failure;
    try {
        // The lookup is inside the try block because a server without a client makes it throw,
        // which then appears as the root error.
        std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(m_inputs.serverId);
        // Each partial list replaces the roots shown so far instead of being appended to them, and
        // the final result replaces the last partial one.
        PartialItemsCallback onPartial = [this, current](const QList<MediaItem> &items) {
            if (!current())
                return;
            setState([this, &items] {
                m_content.rootItems = items;
                m_isLoadingRoot = false;
            });
        };
        QList<MediaItem> items = co_await client->fetchLibraryFolders(m_inputs.libraryId, onPartial);
        if (!current())
            co_return;
        setState([this, &items] {
            m_content.rootItems = std::move(items);
            m_isLoadingRoot = false;
        });
        appLogger(lcLibraries()).debug(QStringLiteral("Loaded %1 root folders").arg(m_content.rootItems.size()));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    const QString text = localizedLoadErrorMessage(m_environment.texts(), failure, QString(),
                                                   m_environment.texts().libraries()->folders());
    setState([this, &text] {
        m_rootError = text;
        m_isLoadingRoot = false;
    });
}

// Closing a folder keeps its fetched children, so opening it again needs no request.
void FolderTreeViewState::toggleFolder(const MediaItem &item)
{
    const std::optional<QString> identity = m_rules.folderIdentity(item);
    if (!identity)
        return;
    if (m_content.expandedFolders.contains(*identity)) {
        setStateIfMounted([this, &identity] { m_content.expandedFolders.remove(*identity); });
        return;
    }
    runDetached(loadFolderChildren(item), QStringLiteral("Folder children load failed"));
}

QCoro::Task<void> FolderTreeViewState::loadFolderChildren(MediaItem item)
{
    const std::optional<QString> found = m_rules.folderIdentity(item);
    if (!found)
        co_return;
    const QString identity = *found;
    // A folder already being fetched is not requested twice. A tap can only reopen it, and only
    // when partial children are there to show.
    if (m_loadingFolders.contains(identity)) {
        if (m_content.childrenByFolder.contains(identity))
            setStateIfMounted([this, &identity] { m_content.expandedFolders.insert(identity); });
        co_return;
    }
    if (m_content.childrenByFolder.contains(identity)) {
        setStateIfMounted([this, &identity] { m_content.expandedFolders.insert(identity); });
        co_return;
    }
    // The current generation is joined, not replaced, so several folders can load side by side,
    // while a root load or refresh still cancels them all.
    const LifeGuard::Token load = m_loads.current();
    // The flag is shared because the partial callback sets it and this coroutine reads it after
    // the wait.
    auto partialShown = std::make_shared<bool>(false);
    setStateIfMounted([this, &identity] { m_loadingFolders.insert(identity); });
    const auto current = [this, load] { return load.alive() && isMounted(); };
    std::exception_ptr failure;
    try {
        std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(m_inputs.serverId);
        // The first partial list opens the folder before the whole answer is in.
        PartialItemsCallback onPartial = [this, current, identity, partialShown](const QList<MediaItem> &items) {
            if (!current())
                return;
            setState([this, &identity, &items] {
                m_content.childrenByFolder.insert(identity, items);
                m_content.expandedFolders.insert(identity);
            });
            *partialShown = true;
        };
        QList<MediaItem> children = co_await client->fetchFolderChildren(item, onPartial);
        if (!current())
            co_return;
        // The count is taken now because the list is moved away below and is still wanted for the
        // log.
        const qsizetype count = children.size();
        // If no partial list has opened the folder, the final result does. Otherwise the expansion
        // is left alone, so a folder the user closed after the last partial list stays closed.
        setState([this, &identity, &children, &partialShown] {
            m_content.childrenByFolder.insert(identity, std::move(children));
            if (!*partialShown)
                m_content.expandedFolders.insert(identity);
            m_loadingFolders.remove(identity);
        });
        appLogger(lcLibraries())
                .debug(QStringLiteral("Loaded %1 children for folder: %2").arg(count).arg(folderRowTitle(item)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    const QString text = localizedLoadErrorMessage(m_environment.texts(), failure, QString(),
                                                   m_environment.texts().libraries()->folders());
    // Partial children go too, so the next tap fetches the folder afresh instead of taking an
    // incomplete list from the cache. The rest of the tree stays visible and the failure appears
    // in a snack bar.
    setState([this, &identity] {
        m_loadingFolders.remove(identity);
        m_content.childrenByFolder.remove(identity);
        m_content.expandedFolders.remove(identity);
    });
    m_environment.showErrorSnackBar(text);
}

QCoro::Task<void> FolderTreeViewState::handleItemTap(MediaItem item, std::optional<MediaItem> parent)
{
    const LifeGuard::Token life = this->screenLife().token();
    const bool listRefreshNeeded = co_await m_environment.openItem(std::move(item));
    // The tree may have been closed while the item was open, so both checks come before anything
    // else is touched.
    if (!life.alive() || !isMounted())
        co_return;
    if (listRefreshNeeded)
        co_await refreshAfterDeletion(std::move(parent));
}

// Reloads only the level that held the item: the roots when it had no parent, otherwise that
// parent's children.
QCoro::Task<void> FolderTreeViewState::refreshAfterDeletion(std::optional<MediaItem> parent)
{
    if (!parent) {
        co_await screenLife().guard(loadRootFolders());
        co_return;
    }
    // This also clears a loading mark on the parent, which would make the reload below return at
    // once.
    supersedeInFlightLoads();
    // Without this removal loadFolderChildren would find the old children cached and show the
    // deleted item again.
    if (const std::optional<QString> identity = m_rules.folderIdentity(*parent))
        m_content.childrenByFolder.remove(*identity);
    co_await loadFolderChildren(*parent);
}

QCoro::Task<void> FolderTreeViewState::launchFolder(MediaItem item, bool shuffle)
{
    const LifeGuard::Token life = this->screenLife().token();
    std::exception_ptr failure;
    try {
        co_await m_environment.launchFolder(std::move(item), shuffle);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The launchers report their own failures; what escapes them (no client
    // for the server) is shown here rather than lost.
    appLogger(lcLibraries()).warning(QStringLiteral("Folder playback failed"), errorText(failure));
    // The failure is logged in any case, but shown only while the tree is still there.
    if (life.alive() && isMounted())
        m_environment.showErrorSnackBar(displaySafeErrorText(failure));
}

// Searches the rows visible now, so a key from a row that has since gone, for example under a
// closed folder, finds nothing and the action is dropped.
std::optional<FolderTreeRow> FolderTreeViewState::rowByKey(const QString &key) const
{
    for (FolderTreeRow &row : flattenedRows()) {
        if (row.key() == key)
            return std::move(row);
    }
    return std::nullopt;
}

void FolderTreeViewState::activateRow(const QString &rowKey)
{
    std::optional<FolderTreeRow> row = rowByKey(rowKey);
    if (!row)
        return;
    // Expanding comes before opening, so items such as seasons on a backend other than Plex toggle
    // here and do not open.
    if (m_rules.isExpandable(row->item))
        toggleFolder(row->item);
    else
        runDetached(handleItemTap(row->item, row->parent), QStringLiteral("Opening a folder item failed"));
}

void FolderTreeViewState::playRow(const QString &rowKey, bool shuffle)
{
    std::optional<FolderTreeRow> row = rowByKey(rowKey);
    // Repeats the canPlay condition of rowEntry, because the row is looked up anew and the call
    // could come for a row without playback.
    if (!row || row->item.kind() != MediaKind::folder || !m_rules.canPlayFolder(row->item))
        return;
    runDetached(launchFolder(row->item, shuffle), QStringLiteral("Folder playback failed"));
}

void FolderTreeViewState::retry()
{
    // A retry reloads the roots only; children of folders that finished loading are kept and show
    // again under the same identities.
    runDetached(loadRootFolders(), QStringLiteral("Folder tree load failed"));
}

} // namespace zorvan
