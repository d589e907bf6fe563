/*
 * Runs a library's browse tab: it loads the offered filters and sorts and the first page of items,
 * fetches more as the grid scrolls, follows watch and deletion events, and moves focus between the
 * cells and what surrounds them. Choices, scroll position, letters, focus, layout and the grid
 * model live in helper objects that reach back through hooks. loadContent() starts a load token,
 * restores the stored choices and then loads the items; a later choice reloads items and letters
 * under the same token. These loads apply a result only while their token and library key are
 * still current. Cards are made on demand in cardAt() and kept by index.
 */
#include "app/screens/libraries/tabs/library_browse_tab.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/episode_options.h"
#include "app/media/media_server_client.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/screens/libraries/library_browse_grouping.h"
#include "app/services/jellyfin/library_query_translator.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/cards/media_card_layouts.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// The cells a range load asks for beyond each end of the visible ones.
int rangeLoadMarginFor(int fetchSize)
{
    return fetchSize / 2;
}

// The environment's frames as the card budget asks for them; a callback
// already asks the environment for the frame it waits for.
class EnvironmentFrames final : public FrameScheduler
{
public:
    explicit EnvironmentFrames(LibraryTabEnvironment &environment) : m_environment(environment) {}
    void addPostFrameCallback(std::function<void()> callback) override
    {
        m_environment.addPostFrameCallback(std::move(callback));
    }
    void scheduleFrame() override {}

private:
    LibraryTabEnvironment &m_environment;
};

const QString kGroupAll = QStringLiteral("all");
// Range loads and evictions wait until no position report has come for this long.
constexpr qint64 kScrollIdleMs = 200;
// At most 201 cards (100 on each side and the cell itself) outlive a drop, well below the 600 that
// set one off during a scroll.
constexpr int kCardKeepRadius = 100;
constexpr int kCardMemoCapacity = 600;

} // namespace

// The helpers are made in the order they need each other: options and scroll first, since focus,
// letters and layout hold references to them, and focus before letters, which take its alpha bar
// node. The focus hook alphaBarBeside reads m_letters, which does not exist yet when the hook is
// made, so it must not be called before the letters are in place.
LibraryBrowseTabState::LibraryBrowseTabState(LibraryTabEnvironment &environment, LibraryBrowseTab widget,
                                             QObject *parent)
    : PaginatedItemUpdatable(environment, static_cast<const BaseLibraryTab &>(widget)), m_browse(std::move(widget))
{
    setParent(parent);
    m_options = std::make_unique<LibraryBrowseOptions>(
            environment,
            LibraryBrowseOptions::Hooks{.library = [this]() -> const MediaLibrary & { return library(); },
                                        .supportsFolders = [this] { return m_browse.supportsFolders; },
                                        .isMounted = [this] { return isMounted(); },
                                        .afterFrame = [this](std::function<void()> fn) { afterFrame(std::move(fn)); },
                                        .reload = [this] { return reloadItemsAndLetters(); },
                                        .reloadSortOptions =
                                                [this] {
                                                    runDetached(reloadSortOptionsForGrouping(),
                                                                QStringLiteral("Reloading sort options failed"));
                                                },
                                        .filtersPicked = [this] { notifyFiltersActive(); }});
    // The unique_ptr owns this parentless object. Naming C++ as its owner keeps the QML engine
    // from collecting it as well; the other helpers are marked for the same reason.
    QQmlEngine::setObjectOwnership(m_options.get(), QQmlEngine::CppOwnership);
    m_scroll = std::make_unique<LibraryBrowseScroll>(LibraryBrowseScroll::Hooks{
            .count = [this] { return totalCount(); },
            .usesMobileBrowseOptions = [this] { return usesMobileBrowseOptions(); },
            .isMounted = [this] { return isMounted(); },
            .addPostFrameCallback =
                    [this](std::function<void()> fn) { this->environment().addPostFrameCallback(std::move(fn)); },
            .resetOuterScroll =
                    [this] {
                        if (m_browse.onResetOuterScroll)
                            m_browse.onResetOuterScroll();
                    }});
    QQmlEngine::setObjectOwnership(m_scroll.get(), QQmlEngine::CppOwnership);
    // The content state, the layout, the letters and the folder tree read the choices.
    for (auto changed : {&LibraryBrowseOptions::groupingChanged, &LibraryBrowseOptions::filtersChanged,
                         &LibraryBrowseOptions::sortChanged})
        connect(m_options.get(), changed, this, &LibraryTabObject::stateChanged);
    m_focus = std::make_unique<LibraryBrowseFocus>(
            *m_options,
            LibraryBrowseFocus::Hooks{
                    .count = [this] { return totalCount(); },
                    .alphaBarBeside = [this] { return m_letters->shouldShowAlphaJumpBar() && !isPhone(); },
                    .back =
                            [this] {
                                if (this->widget().onBack)
                                    this->widget().onBack();
                            },
                    .toGrid = [this] { navigateToGrid(); },
                    .toSidebar = [this] { navigateToSidebar(); }});
    QQmlEngine::setObjectOwnership(m_focus.get(), QQmlEngine::CppOwnership);
    m_letters = std::make_unique<LibraryBrowseLetters>(
            environment, *m_options, *m_scroll, m_focus->alphaBarFocusNode(),
            LibraryBrowseLetters::Hooks{
                    .library = [this]() -> const MediaLibrary & { return library(); },
                    .isMounted = [this] { return isMounted(); },
                    .count = [this] { return totalCount(); },
                    .applyPrefix =
                            [this](std::optional<QString> prefix) { applyMediaBrowserAlphaPrefix(std::move(prefix)); },
                    .leaveBar = [this] { navigateToGridNearScroll(); }});
    QQmlEngine::setObjectOwnership(m_letters.get(), QQmlEngine::CppOwnership);
    connect(m_letters.get(), &LibraryBrowseLetters::lettersChanged, this, &LibraryTabObject::stateChanged);
    // Slots run in the order they were connected, so a state change updates the bar's inputs
    // first, then the layout, the folder tree and last the section signals. Moving one of these
    // connections changes what the later ones read.
    connect(this, &LibraryTabObject::stateChanged, m_letters.get(), &LibraryBrowseLetters::updateBarInputs);
    m_layout = std::make_unique<LibraryBrowseLayout>(environment, *m_options, *m_scroll);
    QQmlEngine::setObjectOwnership(m_layout.get(), QQmlEngine::CppOwnership);
    // The grouping and the settings the layout reads change with a rebuild.
    connect(this, &LibraryTabObject::stateChanged, m_layout.get(), &LibraryBrowseLayout::refresh);
    m_grid = std::make_unique<LibraryBrowseGridModel>(
            LibraryBrowseGridModel::Cells{.card = [this](int index) -> QObject * { return cardAt(index); },
                                          .focused =
                                                  [this](int index) {
                                                      FocusNode *node = cellFocusNode(index);
                                                      return node && node->hasFocus();
                                                  }});
    QQmlEngine::setObjectOwnership(m_grid.get(), QQmlEngine::CppOwnership);
    connect(this, &LibraryTabObject::stateChanged, this, &LibraryBrowseTabState::syncFolderTree);
    // A changed layout setting (view mode, density, episode artwork, full
    // cards) lays every card out again.
    if (MediaCardEnvironment *cards = environment.cardEnvironment()) {
        connect(cards, &MediaCardEnvironment::settingsChanged, this, [this] {
            if (!isMounted())
                return;
            // Cards take their mode and shape when they are made, so they are dropped and cardAt()
            // makes new ones as the grid asks. The count check avoids naming the range 0 to -1 in
            // an empty grid.
            m_cards.clear();
            bumpItemsRevision();
            if (totalCount() > 0)
                m_grid->cardsChanged(0, totalCount() - 1);
            markNeedsBuild();
            m_layout->settingsChanged();
        });
    }
    // After the letters, the layout and the folder tree: the padding reads the letters.
    m_sections.remember();
    connect(this, &LibraryTabObject::stateChanged, this, [this] { m_sections.notify(); });
}

// Brings the folder tree in line with the tab: a tree for the shown library while it is grouped by
// folders, none otherwise. The key names the wanted tree, and an empty one means no tree. This
// runs on each state change, so the comparison with the last key is what keeps a tree, with its
// state, across rebuilds. A library without a server id gets none, since the tree's inputs need
// the id.
void LibraryBrowseTabState::syncFolderTree()
{
    FolderTreeEnvironment *folders = environment().folderTreeEnvironment();
    const MediaLibrary &shown = library();
    const QString key = isMounted() && isFolders() && folders && shown.serverId
            ? shown.globalKey() + QLatin1Char('|') + shown.id
            : QString();
    if (key == m_folderTreeKey)
        return;
    m_folderTreeKey = key;
    // The tree's rows may still be drawn: it goes once the view let go of it.
    if (m_folderTree)
        m_folderTree.release()->deleteLater();
    if (!key.isEmpty()) {
        m_folderTree = std::make_unique<FolderTreeViewState>(*folders,
                                                             FolderTreeViewState::Inputs{
                                                                     .libraryId = shown.id,
                                                                     .serverId = *shown.serverId,
                                                                     .libraryType = shown.kind,
                                                                     .backend = shown.backend,
                                                             });
        QQmlEngine::setObjectOwnership(m_folderTree.get(), QQmlEngine::CppOwnership);
        m_folderTree->mount();
    }
    Q_EMIT folderTreeChanged();
}

void LibraryBrowseTabState::navigateBack()
{
    if (widget().onBack)
        widget().onBack();
}

// Handles a key pressed on the cell at `index`. Back acts on release, Select and Menu on the first
// press; the other phases of these keys are swallowed, so that no half of a press reaches another
// handler. Arrows act on press and on repeat: m_focus names a target, which is either a cell index
// or one of its special values, and the second switch moves there.
KeyResult LibraryBrowseTabState::handleCellKey(int index, const AppKeyEvent &event)
{
    if (isBackKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::up && widget().onBack)
            widget().onBack();
        return KeyResult::handled;
    }
    if (isSelectKey(event.logicalKey)) {
        // A held key sends repeats, which do nothing here, so one long press opens the item once.
        if (event.kind == KeyEventKind::down && isLoadedAt(index))
            activateCell(index);
        return KeyResult::handled;
    }
    // The Menu key (gamepad X) opens the card's item menu, as a right click
    // on it does.
    if (isContextMenuKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::down && isLoadedAt(index)) {
            if (MediaCardState *card = cardAt(index))
                card->showContextMenu();
        }
        return KeyResult::handled;
    }
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    const int columns = std::max(1, m_scroll->scrollMetrics().columnCount);
    int target = LibraryBrowseFocus::targetDefault;
    switch (event.logicalKey) {
    case Qt::Key_Up:
        target = m_focus->cellUpTarget(index, columns);
        break;
    case Qt::Key_Down:
        target = m_focus->cellDownTarget(index, columns);
        break;
    case Qt::Key_Left:
        target = m_focus->cellLeftTarget(index, columns);
        break;
    case Qt::Key_Right:
        target = m_focus->cellRightTarget(index, columns);
        break;
    default:
        return KeyResult::ignored;
    }
    // Down and Right stay inside the grid: Down from a row above a shorter
    // last row goes to its last card, and past the last row or card the key
    // is swallowed, so it never reaches the side rail or the app bar.
    if (target == LibraryBrowseFocus::targetDefault && event.logicalKey == Qt::Key_Down) {
        // With 12 cards in 5 columns the last row is row 2. Card 8 has nothing below it and goes
        // to card 11, while card 10, already in the last row, stays where it is.
        const int lastRow = (totalCount() - 1) / columns;
        target = index / columns < lastRow ? totalCount() - 1 : index;
    } else if (target == LibraryBrowseFocus::targetDefault && event.logicalKey == Qt::Key_Right) {
        target = index;
    }
    if (target == index)
        return KeyResult::handled;
    switch (target) {
    case LibraryBrowseFocus::targetDefault:
        return KeyResult::ignored;
    case LibraryBrowseFocus::targetChips:
        navigateToChips();
        break;
    case LibraryBrowseFocus::targetSidebar:
        navigateToSidebar();
        break;
    case LibraryBrowseFocus::targetAlphaBar:
        navigateToAlphaJumpBar();
        break;
    default:
        focusGridItem(target);
        break;
    }
    return KeyResult::handled;
}

void LibraryBrowseTabState::activateCell(int index)
{
    // The card's own select: it opens the item as a click on it does.
    if (MediaCardState *card = cardAt(index))
        card->handleTap();
    // Emitted even when cardAt() gave no card, as for a loaded cell that is still a skeleton.
    Q_EMIT cellActivated(index);
}

// Unmounting has to happen here: once a base class destructor runs, the helpers are gone and a
// virtual call no longer reaches the overrides of this class.
LibraryBrowseTabState::~LibraryBrowseTabState()
{
    unmount();
}

void LibraryBrowseTabState::initState()
{
    PaginatedItemUpdatable::initState();
}

// Stops what could still start work (paging and the timers) before it lets go of focus nodes,
// cards, letter bars and sheets. The base class comes last, after what this class built on top of
// it.
void LibraryBrowseTabState::dispose()
{
    disposePagination();
    m_scroll->stopTimers();
    m_scrollIdleTimer.stop();
    m_gridFocus.disposeGridFocusNodes();
    m_cards.clear();
    m_letters->dropBars();
    m_options->dropSheets();
    syncFolderTree();
    m_focus->dropAnchors();
    PaginatedItemUpdatable::dispose();
}

// Takes new inputs from the host. m_browse is replaced before updateWidget(), so that hooks called
// during the update already read the new values; the old copy is kept for the comparisons. When
// folder support changes, the current grouping may no longer be allowed and is normalized without
// being stored.
void LibraryBrowseTabState::updateBrowseWidget(LibraryBrowseTab widget)
{
    const LibraryBrowseTab old = std::exchange(m_browse, widget);
    if (libraryIdentityDiffers(old.library, m_browse.library))
        m_letters->forgetStrategy();
    updateWidget(static_cast<const BaseLibraryTab &>(widget));
    if (old.supportsFolders != m_browse.supportsFolders && isMounted()) {
        const QString normalized =
                normalizeLibraryBrowseGrouping(library(), m_options->grouping(), m_browse.supportsFolders);
        if (normalized != m_options->grouping()) {
            m_options->setGrouping(normalized);
            const LifeGuard::Token load = currentLibraryLoad();
            const QString key = library().globalKey();
            // The reload waits for the next frame and is tied to the load and library of this
            // moment, so a library change in between drops it instead of loading twice.
            afterFrameIfCurrent(load, key, [this] {
                runDetached(reloadItemsAndLetters(), QStringLiteral("Browse reload failed"));
            });
        }
    }
}

// The key alone is not enough: a library can keep it while its backend, server or shared state
// changes, and the strategy chosen for its letters has to be forgotten then too.
bool LibraryBrowseTabState::libraryIdentityDiffers(const MediaLibrary &a, const MediaLibrary &b) const
{
    return a.globalKey() != b.globalKey() || a.id != b.id || a.backend != b.backend || a.serverId != b.serverId
            || a.isShared != b.isShared;
}

void LibraryBrowseTabState::didUpdateWidget(const BaseLibraryTab &old)
{
    PaginatedItemUpdatable::didUpdateWidget(old);
}

void LibraryBrowseTabState::reloadForNewLibrary()
{
    // Started without waiting. loadContent() begins a new token, which outdates the previous
    // library's load, and shows its own failures in the error state.
    runDetached(loadItems(), QStringLiteral("Browse load failed"));
}

// ---- environment hooks ----

WatchStateNotifier &LibraryBrowseTabState::watchStateNotifier()
{
    return environment().watchStateNotifier();
}

DeletionNotifier &LibraryBrowseTabState::deletionNotifier()
{
    return environment().deletionNotifier();
}

const ProviderExtensions *LibraryBrowseTabState::itemClientLookup() const
{
    return &environment().clients();
}

// Splits the backends in two. For these the first load waits only for the sort options while the
// filters follow in the background, and the page sizes differ from those of the other backends.
bool LibraryBrowseTabState::isMediaBrowserLibrary() const
{
    return library().backend == MediaBackend::jellyfin || library().backend == MediaBackend::emby;
}

bool LibraryBrowseTabState::usesMobileBrowseOptions() const
{
    return environment().isMobile();
}

bool LibraryBrowseTabState::isPhone() const
{
    return environment().isPhone();
}

// ---- texts ----

QString LibraryBrowseTabState::errorContext() const
{
    return texts().libraries()->content();
}

QString LibraryBrowseTabState::emptyMessage() const
{
    if (!m_options->selectedFilters().isEmpty())
        return texts().libraries()->noItemsMatchFilters();
    return texts().libraries()->thisLibraryIsEmpty();
}

IconGlyph LibraryBrowseTabState::emptyIconGlyph() const
{
    return m_options->selectedFilters().isEmpty() ? IconGlyph{0xE2C7} : IconGlyph{0xEF4F};
}

// Chooses what the tab shows; the first match wins. Folders come first because the tree does not
// depend on the loaded items. Progress comes before the error, so a retry from nothing hides the
// old message. The error needs an empty item map, so a later failure leaves loaded items on
// screen. A known count with no item loaded yet still shows the grid.
LibraryBrowseTabState::Content LibraryBrowseTabState::contentState() const
{
    if (isFolders())
        return Content::folders;
    const bool nothingLoaded = itemsByIndex().empty();
    if (isLoading() && totalCount() == 0 && nothingLoaded)
        return Content::progress;
    if (errorMessage() && nothingLoaded)
        return Content::error;
    if (totalCount() > 0 || isLoading())
        return Content::items;
    return m_options->selectedFilters().isEmpty() ? Content::empty : Content::emptyFiltered;
}

double LibraryBrowseTabState::rightPadding() const
{
    // The same condition as the alphaBarBeside hook, so the padding and the focus targets agree on
    // when the bar stands beside the grid. Change both together.
    return m_letters->shouldShowAlphaJumpBar() && !isPhone() ? 20 : 8;
}

std::optional<MediaItem> LibraryBrowseTabState::loadedItemAt(int index) const
{
    const auto it = itemsByIndex().find(index);
    if (it == itemsByIndex().end())
        return std::nullopt;
    return it->second;
}

// ---- options ----

QMap<QString, QString> LibraryBrowseTabState::buildFilterParams() const
{
    // The letter prefix travels as one more parameter. Since fetchPage() builds its query from
    // here, further pages keep to the picked letter too.
    QMap<QString, QString> params = m_options->queryParams();
    if (const std::optional<QString> &prefix = m_letters->alphaPrefix())
        params.insert(QStringLiteral("alphaPrefix"), *prefix);
    return params;
}

// Loads the sorts that the new grouping offers and then the items. The grouping is noted before
// the wait and compared after it, so a second change made while the answer is on its way drops
// this one. A failed request is logged and counts as an empty list: the items still load, only
// without sorts to offer.
QCoro::Task<> LibraryBrowseTabState::reloadSortOptionsForGrouping()
{
    const LifeGuard::Token load = currentLibraryLoad();
    const QString key = library().globalKey();
    const QString grouping = m_options->grouping();
    QList<MediaSort> options;
    try {
        const auto client = environment().clients().getMediaClientForLibrary(library());
        options = co_await client->fetchSortOptions(library().id, librarySortOptionsType(library(), grouping));
    } catch (...) {
        if (!load.alive() || !isCurrentLibraryLoad(load, key))
            co_return;
        appLogger(lcLibraries())
                .warning(QStringLiteral("Failed to load sort options for grouping ") + grouping,
                         errorText(std::current_exception()));
        options.clear();
    }
    if (!load.alive() || !isCurrentLibraryLoad(load, key) || m_options->grouping() != grouping)
        co_return;
    m_options->offerSortOptions(options);
    co_await reloadItemsAndLetters();
}

// The callback and the flag are copied now, so the host hears the state as of this call even if
// the choices or the widget change before the frame. A library change in the meantime drops the
// report.
void LibraryBrowseTabState::notifyFiltersActive()
{
    const auto callback = m_browse.onFiltersActiveChanged;
    const bool active = !m_options->selectedFilters().isEmpty();
    afterFrameIfCurrent(currentLibraryLoad(), library().globalKey(), [callback, active] {
        if (callback)
            callback(active);
    });
}

QCoro::Task<> LibraryBrowseTabState::reloadItemsAndLetters()
{
    // QCoro tasks start running when they are made, so items and letters load side by side
    // although they are awaited one after the other.
    QCoro::Task<> items = loadItemsOnlyCurrent();
    QCoro::Task<> letters = m_letters->loadFirstCharacters();
    const LifeGuard::Token life = screenLife().token();
    co_await life.guard(items);
    co_await letters;
}

// ---- loads ----

QCoro::Task<> LibraryBrowseTabState::loadItems()
{
    co_await loadContent();
}

// Puts the scroll state back before new items arrive. The idle timer is stopped so that a pause in
// the old list does not load ranges or evict items in the new one. The return to the top is only
// scheduled here and happens after the next frame.
void LibraryBrowseTabState::resetForFullReload()
{
    m_scrollIdleTimer.stop();
    m_scroll->reset();
    m_layout->forgetMeasuredRow();
    m_scroll->scheduleTopReset();
}

// Empties the tab to its loading state. The library's default grouping stands in until
// loadContent() has read the stored one. The filters are forgotten as well, so the host is told
// that none is active.
void LibraryBrowseTabState::resetTopOfPageState()
{
    setState([this] {
        setLoadingField(true);
        setErrorField(std::nullopt);
        setItemsField({});
        resetPaginationState();
        m_cards.clear();
        m_options->clear(defaultLibraryBrowseGrouping(library(), m_browse.supportsFolders));
        m_letters->clear();
        m_scroll->clearMetrics();
    });
    m_layout->forgetMeasuredRow();
    bumpItemsRevision();
    notifyFiltersActive();
}

// The full load of the shown library. The stored choices are read first, because the grouping
// decides which sorts to ask for; then the offers come from the server, restore() joins the two,
// and only then do the items load, since their query reads the restored choices. A failure ends in
// the error state, but only for the current load: one that was overtaken must leave the fields to
// its successor.
QCoro::Task<> LibraryBrowseTabState::loadContent()
{
    if (!isMounted())
        co_return;
    // The token comes before the resets: the filter report that resetTopOfPageState() schedules is
    // bound to the current load, and would be dropped as outdated if the token were renewed after
    // it.
    const LifeGuard::Token load = beginLibraryLoad();
    const QString key = library().globalKey();
    const LifeGuard::Token lettersLoad = m_letters->beginLoad();
    resetForFullReload();
    resetTopOfPageState();
    m_scroll->setVisibleIndex(0);
    std::exception_ptr failure;
    try {
        const auto client = environment().clients().getMediaClientForLibrary(library());
        const auto storage = environment().storage();
        if (!isCurrentLibraryLoad(load, key))
            co_return;
        QMap<QString, QString> storedFilters;
        std::optional<Json> storedSort;
        std::optional<QString> storedGrouping;
        if (storage) {
            storedFilters = storage->getLibraryFilters(key);
            storedSort = storage->getLibrarySort(key);
            storedGrouping = storage->getLibraryGrouping(key);
        }
        // A stored grouping may date from a time when the library allowed others, such as folders,
        // so it is checked against what is allowed now. The sort type below must follow the
        // checked value.
        const QString grouping =
                normalizeLibraryBrowseGrouping(library(), storedGrouping.value_or(QString()), m_browse.supportsFolders);
        const QString sortType = librarySortOptionsType(library(), grouping);
        LibraryBrowseOptions::Loaded loaded;
        if (isMediaBrowserLibrary()) {
            loaded.sortOptions = co_await client->fetchSortOptions(library().id, sortType);
        } else {
            // Both requests are made before the first wait, so the slower one decides the waiting
            // time and not their sum.
            QCoro::Task<LibraryFilterResult> filtersTask =
                    client->fetchLibraryFiltersWithValues(library().id, library().kind);
            QCoro::Task<QList<MediaSort>> sortsTask = client->fetchSortOptions(library().id, sortType);
            LibraryFilterResult filterResult = co_await load.guard(filtersTask);
            loaded.sortOptions = co_await load.guard(sortsTask);
            loaded.filters = std::move(filterResult.filters);
            loaded.filterValues = std::move(filterResult.values);
        }
        if (!load.alive() || !isCurrentLibraryLoad(load, key))
            co_return;
        loaded.selectedFilters = storedFilters;
        loaded.grouping = grouping;
        // The stored sort counts only if it is an object with a text under "key"; otherwise no
        // stored key is passed on. A missing "descending", or one that is not a boolean, reads as
        // ascending. The type checks come before get(), which would throw on another type and turn
        // a bad entry into a failed load.
        if (storedSort && storedSort->is_object()) {
            const auto keyIt = storedSort->find("key");
            if (keyIt != storedSort->end() && keyIt->is_string()) {
                loaded.storedSortKey = QString::fromStdString(keyIt->get<std::string>());
                const auto desc = storedSort->find("descending");
                loaded.storedDescending = desc != storedSort->end() && desc->is_boolean() && desc->get<bool>();
            }
        }
        setState([&] { m_options->restore(loaded); });
        notifyFiltersActive();
        // Not awaited: slow or failing filters must not hold back the items.
        if (isMediaBrowserLibrary())
            runDetached(loadMediaBrowserFiltersInBackground(load, key),
                        QStringLiteral("MediaBrowser library filters failed"));
        // loadItemsOnly() turns its own failures into the error state, so a failed first page does
        // not reach the handler below.
        QCoro::Task<> items = loadItemsOnly(load, key);
        QCoro::Task<> letters = m_letters->loadFirstCharacters(lettersLoad);
        const LifeGuard::Token life = screenLife().token();
        co_await life.guard(items);
        co_await letters;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!load.alive() || !isCurrentLibraryLoad(load, key))
        co_return;
    const QString text = localizedLoadErrorMessage(texts(), failure, QString(), errorContext());
    setState([&] {
        setErrorField(text);
        setLoadingField(false);
    });
}

// Fetches the filters after the sort options have arrived. A failure is only logged, because the
// items do not depend on it. The token and the key are taken by value, since this coroutine runs
// detached and can outlive the locals of loadContent().
QCoro::Task<> LibraryBrowseTabState::loadMediaBrowserFiltersInBackground(LifeGuard::Token load, QString libraryKey)
{
    const auto client = environment().clients().tryGetMediaClientForServer(library().serverId);
    if (!client)
        co_return;
    try {
        LibraryFilterResult result = co_await client->fetchLibraryFiltersWithValues(library().id, library().kind);
        if (!load.alive() || !isCurrentLibraryLoad(load, libraryKey))
            co_return;
        setState([&] { m_options->offerFilters(std::move(result.filters), std::move(result.values)); });
    } catch (...) {
        if (!load.alive() || !isCurrentLibraryLoad(load, libraryKey))
            co_return;
        appLogger(lcLibraries())
                .warning(QStringLiteral("MediaBrowser library filters failed; browse content remains available"),
                         errorText(std::current_exception()));
    }
}

QCoro::Task<> LibraryBrowseTabState::loadItemsOnlyCurrent(bool preserveFocus)
{
    co_await loadItemsOnly(currentLibraryLoad(), library().globalKey(), preserveFocus);
}

// Drops the held items and loads the first page for the current choices. With `preserveFocus` the
// arriving items neither ask for focus nor report onDataLoaded, so a user on the letter bar stays
// there. The token belongs to the library and not to this call, so a change of filter or sort does
// not outdate it.
QCoro::Task<> LibraryBrowseTabState::loadItemsOnly(LifeGuard::Token load, QString libraryKey, bool preserveFocus)
{
    if (!load.alive() || !isCurrentLibraryLoad(load, libraryKey))
        co_return;
    setState([this] {
        setLoadingField(true);
        setItemsField({});
        resetPaginationState();
        m_gridFocus.advanceGridFocusGeneration();
        m_gridFocus.cleanupGridFocusNodes();
        m_cards.clear();
    });
    bumpItemsRevision();
    std::exception_ptr failure;
    try {
        const InitialPageResult<MediaItem> result = co_await loadInitialPageWithStatus(calculateInitialFetchSize());
        // A page that pagination did not apply changes nothing here, not even the loading flag.
        if (!load.alive() || !result.applied || !isCurrentLibraryLoad(load, libraryKey))
            co_return;
        setState([this] {
            setLoadingField(false);
            setItemsLoadedField(true);
        });
        bumpItemsRevision();
        if (!preserveFocus) {
            // Has to follow setItemsLoadedField(true), because tryFocus() gives up until the items
            // count as loaded.
            tryFocus();
            afterFrameIfCurrent(load, libraryKey, [this] {
                if (widget().onDataLoaded)
                    widget().onDataLoaded();
            });
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!load.alive() || !isCurrentLibraryLoad(load, libraryKey))
        co_return;
    const QString text = localizedLoadErrorMessage(texts(), failure, QString(), errorContext());
    setState([&] {
        setErrorField(text);
        setLoadingField(false);
    });
}

int LibraryBrowseTabState::activeFetchSize() const
{
    return isMediaBrowserLibrary() ? mediaBrowserActiveFetchSize : plexActiveFetchSize;
}

// Sizes the first request so that it fills the view in one go. The window gives an estimate before
// the grid exists; once the grid has reported its geometry, its own count replaces the estimated
// cells, while the estimated request size stays as a lower bound.
int LibraryBrowseTabState::calculateInitialFetchSize() const
{
    // The cells on screen and one row more: the grid's own count once it has
    // laid out its rows, else an estimate from the window.
    std::optional<int> shown;
    int size = activeFetchSize();
    const QSizeF window = environment().windowSize();
    const int density = std::clamp(environment().libraryDensity(), 1, 5);
    if (window.width() > 0 && window.height() > 0 && std::isfinite(window.width()) && std::isfinite(window.height())) {
        const double extent =
                GridSizeCalculator::getMaxCrossAxisExtent(FormFactorContext{.windowSize = window}, density);
        const int columns = GridSizeCalculator::getColumnCount(window.width(), extent);
        const double rowHeight = (window.width() / columns) / 0.6060606060606061;
        if (rowHeight > 0 && std::isfinite(rowHeight)) {
            // If a window of 1200 by 800 holds 6 columns, cells are 200 wide and rows 330 high, so
            // n = 6 * (3 + 1) = 24. That makes 48 items for Jellyfin and Emby, and for the other
            // backends 100, since 3 * 24 = 72 lies below their minimum.
            const int n = columns * (int(std::ceil(window.height() / rowHeight)) + 1);
            shown = n;
            size = isMediaBrowserLibrary() ? std::clamp(2 * n, 36, 72) : std::clamp(3 * n, 100, 500);
        }
    }
    if (const auto range = m_scroll->computeVisibleRange())
        shown = range->second;
    // With neither a usable window nor a laid out grid, the plain fetch size has to do.
    if (!shown)
        return size;
    // The page also holds what the grid asks for while it stands still (the
    // range load's margin below the cells, the prefetch's next screen), so
    // that one request fills it until the user scrolls.
    return std::max({size, *shown + rangeLoadMarginFor(activeFetchSize()), 2 * *shown});
}

// Builds the request for one page from the choices as they are now, so a change of choice has to
// reset pagination or pages of two queries would mix. The choices go through a Plex-style map
// whichever backend answers, and libraryQueryFromPlexMap() makes the query from it.
QCoro::Task<LibraryPage<MediaItem>> LibraryBrowseTabState::fetchPage(int start, int count, AbortController *abort)
{
    const auto client = environment().clients().getMediaClientForLibrary(library());
    const QMap<QString, QString> params = buildFilterParams();
    PlexFilterMap map;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        map.append({it.key(), it.value()});
    std::optional<MediaKind> kind;
    // A "type" among the parameters already says what to list; the library's own kind is only the
    // fallback.
    if (!params.contains(QStringLiteral("type")))
        kind = library().kind;
    LibraryQuery query = libraryQueryFromPlexMap(map, kind, start, count);
    // Grouped by "all", a query that names no kind, or only folders, asks for the library's browse
    // kinds. A more precise kind, or kinds already included, are left alone.
    if ((!query.kind || *query.kind == MediaKind::folder) && query.includeKinds.isEmpty()
        && m_options->grouping() == kGroupAll && !library().browseKinds.isEmpty())
        query.includeKinds = library().browseKinds;
    co_return co_await client->fetchLibraryPagedContent(library().id, library().kind, query, abort);
}

void LibraryBrowseTabState::onPageLoaded(int start, const QList<MediaItem> &items)
{
    // The grid is sized first, so that the cells named next exist. A page of 20 items at start 40
    // renews cells 40 to 59.
    m_grid->resize(totalCount());
    m_grid->cardsChanged(start, start + int(items.size()) - 1);
    prefetchImages(start, items);
}

void LibraryBrowseTabState::onPaginationItemsStored()
{
    bumpItemsRevision();
}

void LibraryBrowseTabState::onLoadedItemUpdated()
{
    setState();
    bumpItemsRevision();
    refreshChangedCards();
}

// Has to follow a change to the items or their number: the revision tells its readers to look
// again, and the resize keeps the grid's cell count equal to totalCount().
void LibraryBrowseTabState::bumpItemsRevision()
{
    ++m_itemsRevision;
    Q_EMIT itemsRevisionChanged();
    m_grid->resize(totalCount());
}

// Finds the cards whose item was replaced. An entry remembers the address of the variant it was
// made from, so the comparison is by address and not by content. The indices are collected first,
// because cardsChanged() can make the grid ask for cards, and cardAt() would then insert into
// m_cards in the middle of the loop.
void LibraryBrowseTabState::refreshChangedCards()
{
    QList<int> changed;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const auto found = itemsByIndex().find(it.key());
        if (found == itemsByIndex().end() || &found->second.variant() != it->identity)
            changed.append(it.key());
    }
    for (int index : std::as_const(changed))
        m_grid->cardsChanged(index, index);
}

void LibraryBrowseTabState::scheduleAfterFrame(std::function<void()> fn)
{
    afterFrame(std::move(fn));
}

// ---- live updates ----

std::optional<QString> LibraryBrowseTabState::watchStateServerId() const
{
    return library().serverId;
}

std::optional<QSet<QString>> LibraryBrowseTabState::watchedIds() const
{
    QSet<QString> ids;
    for (const auto &[index, item] : itemsByIndex())
        ids.insert(item.id());
    return ids;
}

// Joins server and item id, as in "srv:42". An item without a server of its own takes the
// library's. If neither is known there is no set at all, rather than a partial one that would look
// complete; without items the set is empty.
std::optional<QSet<QString>> LibraryBrowseTabState::watchedGlobalKeys() const
{
    QSet<QString> keys;
    if (itemsByIndex().empty())
        return keys;
    for (const auto &[index, item] : itemsByIndex()) {
        const std::optional<QString> server = item.serverId() ? item.serverId() : library().serverId;
        if (!server || server->trimmed().isEmpty())
            return std::nullopt;
        keys.insert(*server + QLatin1Char(':') + item.id());
    }
    return keys;
}

// Fetches again the shown items an event touches. The parents count too, so an event for an
// episode also refreshes its show's card when the grid lists shows. Progress updates and removals
// from continue watching are passed over.
void LibraryBrowseTabState::onWatchStateChanged(const WatchStateEvent &event)
{
    if (event.changeType == WatchStateChangeType::progressUpdate
        || event.changeType == WatchStateChangeType::removedFromContinueWatching)
        return;
    QSet<QString> ids{event.itemId};
    for (const QString &parent : event.parents)
        ids.insert(parent);
    // Copied out first, since updateItem() starts at once and could change the map while it is
    // being walked.
    QList<MediaItem> affected;
    for (const auto &[index, item] : itemsByIndex()) {
        if (ids.contains(item.id()))
            affected.append(item);
    }
    for (const MediaItem &item : affected)
        runDetached(updateItem(item), QStringLiteral("Refreshing a browsed item failed"));
}

// Removes a deleted item from the grid, or adjusts the first shown parent if the item itself is
// not shown. A season with a leaf count of 10 that loses 1 stays with 9; a parent whose count
// reaches 0 goes as well. A parent without a count is taken to hold 1. Deletions of downloads
// alone leave the library as it is.
void LibraryBrowseTabState::onDeletionEvent(const DeletionEvent &event)
{
    if (event.isDownloadOnly)
        return;
    for (const auto &[index, item] : itemsByIndex()) {
        if (item.id() == event.itemId) {
            // The removal changes the map this loop walks, so the index is copied and the method
            // returns without taking another step.
            const int at = index;
            setState([this, at] { removeLoadedItemAndShift(at); });
            // The cell goes before bumpItemsRevision() resizes the grid, so that this cell
            // disappears and not the last one. The later items move down by one index, which puts
            // the cards kept by index out of place, so they are dropped.
            m_grid->removeCell(at);
            m_cards.clear();
            bumpItemsRevision();
            m_grid->cardsChanged(0, totalCount() - 1);
            return;
        }
    }
    for (const QString &parent : event.parents) {
        for (const auto &[index, item] : itemsByIndex()) {
            if (item.id() != parent)
                continue;
            const int remaining = item.leafCount().value_or(1) - event.leafCount;
            const int at = index;
            if (remaining > 0) {
                const MediaItem updated = item.copyWith({.leafCount = remaining});
                setState([&] {
                    replaceFirstLoadedItem([&](const MediaItem &candidate) { return candidate.id() == parent; },
                                           updated);
                });
                // The parent keeps its index, so only its own card is made again.
                m_cards.remove(at);
                m_grid->cardsChanged(at, at);
            } else {
                setState([this, at] { removeLoadedItemAndShift(at); });
                m_grid->removeCell(at);
                m_cards.clear();
                m_grid->cardsChanged(0, totalCount() - 1);
            }
            bumpItemsRevision();
            return;
        }
    }
}

// ---- alpha bar ----

void LibraryBrowseTabState::applyMediaBrowserAlphaPrefix(std::optional<QString> prefix)
{
    // Focus stays on the bar only if a letter was picked from there. When the prefix is cleared,
    // the reload may move focus to the grid again.
    const bool keepFocus =
            m_focus->alphaBarFocusNode() && m_focus->alphaBarFocusNode()->hasFocus() && prefix.has_value();
    // Here a letter narrows the query instead of scrolling to a row. Paging and cards start over,
    // since the same indices now stand for other items.
    setState([&] {
        m_letters->setPrefix(std::move(prefix));
        resetPaginationState();
        m_cards.clear();
        setLoadingField(true);
    });
    bumpItemsRevision();
    m_scroll->scheduleTopReset();
    runDetached(loadItemsOnlyCurrent(keepFocus), QStringLiteral("Browse reload failed"));
    m_letters->refreshCurrentLetter();
}

// ---- scrolling ----

void LibraryBrowseTabState::onScrollChanged(double pixels, double viewportHeight, double maxScrollExtent)
{
    // Stored even while the tab is inactive, so that its position is right when it comes back;
    // loading and letters follow only in the active tab.
    m_scroll->setPosition(pixels, viewportHeight, maxScrollExtent);
    if (!widget().isActive)
        return;
    // Each report starts the wait anew, so the idle work runs once the list has rested for 200 ms.
    m_scrollIdleTimer.start(kScrollIdleMs, [this] { onScrollIdle(); });
    if (const auto range = m_scroll->computeVisibleRange())
        prefetchAhead(range->first, range->second, activeFetchSize());
    if (m_letters->shouldShowAlphaJumpBar())
        m_scroll->followVisibleIndex();
}

// Runs when the list has come to rest: it drops the ranges still waiting from the scroll, loads
// what is in view now, and then lets go of items, focus nodes and cards far from the first visible
// item.
void LibraryBrowseTabState::onScrollIdle()
{
    if (!isMounted())
        return;
    clearPendingRanges();
    const auto range = m_scroll->computeVisibleRange();
    if (!range)
        return;
    runDetached(ensureRangeLoaded(range->first, range->second, rangeLoadMarginFor(activeFetchSize())),
                QStringLiteral("Browse range load failed"));
    // The cells of the items let go show skeletons if they come back into view.
    std::optional<int> lowest;
    std::optional<int> highest;
    // The lowest and highest held index are noted before the eviction, because afterwards the map
    // no longer tells which cells lost their item.
    for (const auto &[index, item] : itemsByIndex()) {
        lowest = std::min(lowest.value_or(index), index);
        highest = std::max(highest.value_or(index), index);
    }
    const size_t held = itemsByIndex().size();
    evictDistantItems(range->first);
    m_gridFocus.evictDistantFocusNodes(range->first);
    dropCardsFarFrom(range->first);
    if (itemsByIndex().size() == held)
        return;
    // With a radius of 200, a first visible item 500 and items held from 100 to 900, cells 100 to
    // 299 are renewed here and 701 to 900 below.
    if (lowest && *lowest < range->first - evictionRadius)
        m_grid->cardsChanged(*lowest, range->first - evictionRadius - 1);
    if (highest && *highest > range->first + evictionRadius)
        m_grid->cardsChanged(range->first + evictionRadius + 1, *highest);
}

// Dropped cards move to m_droppedCards instead of dying in the loop. The assignment at the end
// releases those of the previous call, so a card the grid may still be drawing lives one round
// longer.
void LibraryBrowseTabState::dropCardsFarFrom(int index)
{
    QList<std::shared_ptr<MediaCardState>> dropped;
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (std::abs(it.key() - index) > kCardKeepRadius) {
            dropped.append(std::move(it->card));
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    m_droppedCards = std::move(dropped);
}

void LibraryBrowseTabState::scheduleRangeLoad()
{
    // Many empty cells ask within one frame, and the flag joins them into one load. During a
    // scroll nothing is scheduled, as onScrollIdle() loads the range at rest.
    if (m_rangeLoadScheduled || m_scroll->isScrolling())
        return;
    m_rangeLoadScheduled = true;
    afterFrame([this] {
        m_rangeLoadScheduled = false;
        if (const auto range = m_scroll->computeVisibleRange())
            runDetached(ensureRangeLoaded(range->first, range->second, rangeLoadMarginFor(activeFetchSize())),
                        QStringLiteral("Browse range load failed"));
    });
}

// Decodes artwork ahead at the size of a cell. A page can reach far beyond the view, so only items
// inside the artwork window are taken. Until the grid has reported its geometry there is no
// window, and nothing is decoded ahead.
void LibraryBrowseTabState::prefetchImages(int start, const QList<MediaItem> &items)
{
    const auto window = m_scroll->artworkWindow();
    if (!window)
        return;
    if (!environment().clients().tryGetMediaClientForServer(library().serverId))
        return;
    const auto [first, last] = *window;
    const LibraryAlphaScrollMetrics &metrics = m_scroll->scrollMetrics();
    for (int i = 0; i < items.size(); ++i) {
        const int index = start + i;
        if (index < first || index > last)
            continue;
        environment().precacheArtwork(items.at(i), metrics.itemWidth, metrics.itemHeight);
    }
}

// ---- cards ----

MediaCardState *LibraryBrowseTabState::cardAt(int index)
{
    // Null can mean that the item is not loaded, in which case a range load is scheduled, that
    // there is no card environment, or that the card was put off to a later frame. Callers have to
    // expect it even for a loaded item.
    const auto found = itemsByIndex().find(index);
    if (found == itemsByIndex().end()) {
        scheduleRangeLoad();
        return nullptr;
    }
    const MediaItem &item = found->second;
    const void *identity = &item.variant();
    // The index alone does not prove a match, since another item may have taken its place; the
    // card must have been made from the very item held now.
    if (const auto cached = m_cards.constFind(index); cached != m_cards.cend() && cached->identity == identity)
        return cached->card.get();
    MediaCardEnvironment *cards = environment().cardEnvironment();
    if (!cards)
        return nullptr;
    // While the grid scrolls under a pointer, one new card a frame: the other
    // cells stay skeletons until the rebuild after the frame.
    if (m_scroll->isScrolling() && !environment().isKeyboardMode()) {
        if (!m_cardFrames) {
            // The frames object comes first, as the upgrade scheduler keeps a reference to it.
            m_cardFrames = std::make_unique<EnvironmentFrames>(environment());
            m_skeletonUpgrade = std::make_unique<SkeletonUpgradeScheduler>(*m_cardFrames, [this] {
                if (!isMounted())
                    return;
                bumpItemsRevision();
                // The set is emptied before the loop: renewing a cell makes the grid ask for its
                // card again, and a cell that misses the budget once more is noted in the new set
                // for the next round.
                const std::set<int> cells = std::exchange(m_skeletonCells, {});
                for (int cell : cells)
                    m_grid->cardsChanged(cell, cell);
            });
        }
        if (!CardInflationBudget::tryTake(*m_cardFrames)) {
            // Noted so that the upgrade after the frame knows which cells to renew; without it the
            // cell would stay a skeleton.
            m_skeletonCells.insert(index);
            m_skeletonUpgrade->scheduleSkeletonUpgrade();
            return nullptr;
        }
    }
    // A fling fills the memo between two scroll pauses: drop the cards far
    // from the one asked for, never those of the cells on screen.
    if (m_cards.size() >= kCardMemoCapacity)
        dropCardsFarFrom(index);
    auto card = makeCard(index, item);
    m_cards.insert(index, CardEntry{identity, card});
    return card.get();
}

// Builds the card for an item from the layout as it is now. The card can outlive its place in the
// memo and even the tab, so its callbacks hold a QPointer and do nothing once the tab is gone.
std::shared_ptr<MediaCardState> LibraryBrowseTabState::makeCard(int index, const MediaItem &item)
{
    Q_UNUSED(index);
    QPointer<LibraryBrowseTabState> self(this);
    MediaCardConfig config;
    config.item = item;
    const double width = m_scroll->scrollMetrics().itemWidth;
    // Before the grid reports its geometry the width is 0, which is left unset rather than passed
    // on as a real width.
    config.width = width > 0 ? std::optional<double>(width) : std::nullopt;
    config.onRefresh = [self](const MediaItem &changed) {
        if (self)
            runDetached(self->updateItem(changed), QStringLiteral("Refreshing a browsed item failed"));
    };
    config.onListRefresh = [self] {
        if (self)
            self->refresh();
    };
    config.forceGridMode = !m_layout->listMode();
    config.forceListMode = m_layout->listMode();
    config.cardShape = m_layout->cardShape();
    config.fullBleedImage = m_layout->fullCardLayout();
    auto *card = new MediaCardState(*environment().cardEnvironment(), std::move(config));
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    // The last reference can go while the card's own handler is running, for example when a
    // refresh it asked for clears the memo. deleteLater() puts the deletion off until control is
    // back in the event loop.
    return std::shared_ptr<MediaCardState>(card, [](MediaCardState *dropped) { dropped->deleteLater(); });
}

// ---- focus ----

FocusNode *LibraryBrowseTabState::cellFocusNode(int index)
{
    FocusNode *node = m_gridFocus.focusNodeForIndex(index, firstItemFocusNode(), QStringLiteral("browse_grid_item"));
    if (node) {
        // Set again on each call so that the handler carries the index asked for now, while the
        // connections below are made once per node. Without m_cellNodes each call would add
        // another set, and one focus change would be reported several times.
        node->setKeyHandler([this, index](const AppKeyEvent &event) { return handleCellKey(index, event); });
        if (!m_cellNodes.contains(node)) {
            m_cellNodes.insert(node);
            // The error state shows the first cell's node and reads it through the focus revision.
            if (index == 0)
                m_focus->watchFocus(node);
            connect(node, &FocusNode::hasFocusChanged, this, [this, index](bool focused) {
                m_gridFocus.trackGridItemFocus(index, focused);
                m_grid->focusChanged(index);
            });
            // A pointer left in the set could match a later node made at the same address, which
            // would then never be connected.
            connect(node, &QObject::destroyed, this, [this, node] { m_cellNodes.remove(node); });
        }
    }
    return node;
}

QQuickItem *LibraryBrowseTabState::cellFocusAnchor(int index)
{
    FocusNode *node = cellFocusNode(index);
    return node ? node->item() : nullptr;
}

// Tells whether the state shown in place of the grid has something to focus: the error state with
// nothing loaded, or an empty result with filters picked. An empty library without filters has
// nothing, so focus goes to the chips instead.
bool LibraryBrowseTabState::hasFocusableStateAction() const
{
    if (errorMessage() && itemsByIndex().empty())
        return true;
    if (isLoading() || totalCount() > 0)
        return false;
    return !m_options->selectedFilters().isEmpty();
}

bool LibraryBrowseTabState::hasFocusableContent() const
{
    return isFolders() || !itemsByIndex().empty() || hasFocusableStateAction();
}

// Moves focus into the content after a load, only in keyboard mode and in the active tab. The flag
// makes this happen once: until it is cleared, a later reload cannot pull focus away from where
// the user has gone.
void LibraryBrowseTabState::tryFocus()
{
    if (widget().suppressAutoFocus || !environment().isKeyboardMode() || !widget().isActive || !itemsLoaded()
        || contentFocusRequested())
        return;
    setContentFocusRequested(true);
    // The cells of the new items are not built before the next frame, and a library change until
    // then cancels the move.
    afterFrameIfCurrent(currentLibraryLoad(), library().globalKey(), [this] { focusContentOrChrome(); });
}

void LibraryBrowseTabState::focusContentOrChrome()
{
    if (hasFocusableContent())
        focusFirstItem();
    else
        focusChipsBar();
}

// Tries at once and again after the next frame, when content that was not built yet has had its
// chance. The second try does nothing if the node already has primary focus.
void LibraryBrowseTabState::focusFirstItem()
{
    const LifeGuard::Token load = currentLibraryLoad();
    const QString key = library().globalKey();
    const auto attempt = [this] {
        FocusNode *node = firstItemFocusNode();
        if (!node || node->hasPrimaryFocus())
            return;
        if (isFolders())
            Q_EMIT focusFolderTreeRequested();
        // A grid left scrolled away from its first row has no cell for the
        // first item: the row is brought back and its card focused once built.
        const auto *anchor = qobject_cast<QQuickItem *>(node->parent());
        if (!isFolders() && totalCount() > 0 && !(anchor && anchor->window())) {
            focusGridItem(0);
            return;
        }
        node->requestFocus();
    };
    // The folder tree brings its own rows, so the loaded items say nothing about whether there is
    // something to focus.
    if (isFolders()) {
        if (isCurrentLibraryLoad(load, key))
            attempt();
        afterFrameIfCurrent(load, key, attempt);
        return;
    }
    if (itemsByIndex().empty() && !hasFocusableStateAction())
        return;
    if (isCurrentLibraryLoad(load, key))
        attempt();
    afterFrameIfCurrent(load, key, [this, attempt] {
        // Asked again, because the items may have gone between the first try and the frame.
        if (itemsByIndex().empty() && !hasFocusableStateAction())
            return;
        attempt();
    });
}

void LibraryBrowseTabState::focusChipsBar()
{
    // Without a chips bar the first item is the only other place. If there is no content either,
    // focusFirstItem() returns and focus stays where it was.
    if (usesMobileBrowseOptions()) {
        focusFirstItem();
        return;
    }
    m_gridFocus.advanceGridFocusGeneration();
    LibraryBrowseFocus::requestFocusNow(m_focus->chipFocusNode(QStringLiteral("grouping_chip")));
}

void LibraryBrowseTabState::navigateToChips()
{
    // Here a missing chips bar means leaving the tab through onBack, unlike in focusChipsBar(),
    // which falls back to the first item.
    if (usesMobileBrowseOptions()) {
        if (widget().onBack)
            widget().onBack();
        return;
    }
    LibraryBrowseFocus::requestFocusNow(m_focus->chipFocusNode(QStringLiteral("grouping_chip")));
}

void LibraryBrowseTabState::navigateToSidebar()
{
    environment().focusSidebar();
}

void LibraryBrowseTabState::navigateToAlphaJumpBar()
{
    LibraryBrowseFocus::requestFocusNow(m_focus->alphaBarFocusNode());
}

// Goes back to the cell that last had focus. The remembered index is checked first, since its item
// may have been removed or evicted since; otherwise the first cell is taken. Folders, the error
// state and the empty filtered state use the first item's node.
void LibraryBrowseTabState::navigateToGrid()
{
    if (isFolders()) {
        LibraryBrowseFocus::requestFocusNow(firstItemFocusNode());
        return;
    }
    if (totalCount() == 0) {
        if (hasFocusableStateAction())
            LibraryBrowseFocus::requestFocusNow(firstItemFocusNode());
        return;
    }
    int target = 0;
    if (const auto remembered = m_gridFocus.rememberedGridIndex();
        remembered && *remembered >= 0 && *remembered < totalCount() && itemsByIndex().contains(*remembered))
        target = *remembered;
    focusGridItem(target);
}

// An earlier item wins over a later one, whatever the distance: with only 3 and 9 loaded, target 8
// gives 3. None is returned when nothing is loaded.
std::optional<int> LibraryBrowseTabState::nearestLoadedIndex(int target) const
{
    if (itemsByIndex().contains(target))
        return target;
    for (int i = target - 1; i >= 0; --i) {
        if (itemsByIndex().contains(i))
            return i;
    }
    for (int i = target + 1; i < totalCount(); ++i) {
        if (itemsByIndex().contains(i))
            return i;
    }
    return std::nullopt;
}

std::optional<int> LibraryBrowseTabState::gridNearScrollTarget() const
{
    const int columns = m_scroll->scrollMetrics().columnCount;
    if (itemsByIndex().empty() || columns <= 0 || totalCount() <= 0)
        return std::nullopt;
    // The end of the row that holds the visible index, where focus arrives from the letter bar:
    // with 5 columns and visible index 12 this is 5 * (2 + 1) - 1 = 14, or 12 if there are only 13
    // items.
    const int target = std::clamp(columns * (m_scroll->visibleIndex() / columns + 1) - 1, 0, totalCount() - 1);
    return nearestLoadedIndex(target);
}

void LibraryBrowseTabState::navigateToGridNearScroll()
{
    if (const auto index = gridNearScrollTarget())
        focusGridItem(*index);
}

// Focuses a cell that may be off screen. The row is revealed first, so that the grid can build the
// cell; a cell already in a window takes focus at once, another one after the next frame. An index
// outside the grid is ignored.
void LibraryBrowseTabState::focusGridItem(int index)
{
    if (index < 0 || index >= totalCount())
        return;
    FocusNode *node = cellFocusNode(index);
    if (!node)
        return;
    m_scroll->revealRowOf(index);
    auto *anchor = qobject_cast<QQuickItem *>(node->parent());
    if (anchor && anchor->window()) {
        node->requestFocus();
        return;
    }
    // The node can be evicted before the frame comes, and the QPointer is null then.
    QPointer<FocusNode> pending(node);
    afterFrame([pending] {
        if (pending)
            pending->requestFocus();
    });
}

} // namespace zorvan
