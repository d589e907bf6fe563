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

const QString kGroupFolders = QStringLiteral("folders");
const QString kGroupAll = QStringLiteral("all");
constexpr qint64 kScrollEndMs = 100;
constexpr qint64 kScrollIdleMs = 200;
constexpr qint64 kVisibleIndexMs = 20;
constexpr int kCardKeepRadius = 100;
constexpr int kCardMemoCapacity = 600;

// The groupings whose cards are square.
bool isMusicLibraryGrouping(const QString &grouping)
{
    return grouping == QLatin1String("artists") || grouping == QLatin1String("albums")
            || grouping == QLatin1String("tracks");
}

std::unique_ptr<QQuickItem> makeAnchor(const QString &label)
{
    auto anchor = std::make_unique<QQuickItem>();
    FocusNode::of(anchor.get(), true)->setDebugLabel(label);
    return anchor;
}

} // namespace

LibraryBrowseTabState::LibraryBrowseTabState(LibraryTabEnvironment &environment, LibraryBrowseTab widget,
                                             QObject *parent)
    : PaginatedItemUpdatable(environment, static_cast<const BaseLibraryTab &>(widget)), m_browse(std::move(widget))
{
    setParent(parent);
    m_groupingChip = makeAnchor(QStringLiteral("grouping_chip"));
    m_filtersChip = makeAnchor(QStringLiteral("filters_chip"));
    m_sortChip = makeAnchor(QStringLiteral("sort_chip"));
    m_alphaBar = makeAnchor(QStringLiteral("alpha_jump_bar"));
    for (const QString &label :
         {QStringLiteral("grouping_chip"), QStringLiteral("filters_chip"), QStringLiteral("sort_chip")}) {
        FocusNode *node = chipFocusNode(label);
        node->setKeyHandler([this, label](const AppKeyEvent &event) { return handleChipKey(label, event); });
        watchFocus(node);
    }
    watchFocus(alphaBarFocusNode());
    m_alphaJumpBar = std::make_unique<AlphaJumpBarState>(alphaBarFocusNode(), nullptr);
    connect(this, &LibraryTabObject::stateChanged, this, &LibraryBrowseTabState::updateAlphaBarInputs);
    connect(this, &LibraryBrowseTabState::currentLetterChanged, this, &LibraryBrowseTabState::updateAlphaBarInputs);
    m_scrollHandle = std::make_unique<AlphaScrollHandleState>();
    connect(this, &LibraryBrowseTabState::isScrollingChanged, this, &LibraryBrowseTabState::updateAlphaBarInputs);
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
            m_cards.clear();
            bumpItemsRevision();
            if (totalCount() > 0)
                m_grid->cardsChanged(0, totalCount() - 1);
            markNeedsBuild();
            Q_EMIT listRowExtentChanged();
        });
    }
}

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

void LibraryBrowseTabState::updateAlphaBarInputs()
{
    if (!m_alphaJumpBar)
        return;
    if (m_scrollHandle && isPhone()) {
        QPointer<LibraryBrowseTabState> handleOwner(this);
        m_scrollHandle->setInputs(m_firstCharacters, isTitleSortDescending(), currentLetter(), m_isScrolling,
                                  [handleOwner](int index) {
                                      if (handleOwner)
                                          handleOwner->jumpToIndex(index);
                                  });
    }
    const AlphaJumpBarInputs &current = m_alphaJumpBar->inputs();
    const bool descending = isTitleSortDescending();
    const QString letter = currentLetter();
    if (current.characters.isSharedWith(m_firstCharacters) && current.descending == descending
        && current.currentLetter == letter && current.onJump)
        return;
    QPointer<LibraryBrowseTabState> self(this);
    m_alphaJumpBar->setInputs({.characters = m_firstCharacters,
                               .onJump =
                                       [self](int index) {
                                           if (self)
                                               self->jumpToIndex(index);
                                       },
                               .descending = descending,
                               .currentLetter = letter,
                               .onNavigateLeft =
                                       [self] {
                                           if (self)
                                               self->navigateToGridNearScroll();
                                       },
                               .onBack =
                                       [self] {
                                           if (self)
                                               self->navigateToGridNearScroll();
                                       }});
}

void LibraryBrowseTabState::watchFocus(FocusNode *node)
{
    if (!node || m_watchedNodes.contains(node))
        return;
    m_watchedNodes.insert(node);
    connect(node, &FocusNode::hasFocusChanged, this, [this] {
        ++m_focusRevision;
        Q_EMIT focusRevisionChanged();
    });
    connect(node, &QObject::destroyed, this, [this, node] { m_watchedNodes.remove(node); });
}

bool LibraryBrowseTabState::isNodeFocused(QQuickItem *anchor) const
{
    FocusNode *node = anchor ? FocusNode::of(anchor) : nullptr;
    return node && node->hasFocus();
}

KeyResult LibraryBrowseTabState::handleChipKey(const QString &label, const AppKeyEvent &event)
{
    const auto back = [this] {
        if (widget().onBack)
            widget().onBack();
    };
    if (isBackKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::up)
            back();
        return KeyResult::handled;
    }
    if (isSelectKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::down)
            activateChip(label);
        return KeyResult::handled;
    }
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    const bool filters = isFiltersChipVisible();
    const bool sort = isSortChipVisible();
    switch (event.logicalKey) {
    case Qt::Key_Down:
        navigateToGrid();
        return KeyResult::handled;
    case Qt::Key_Up:
        back();
        return KeyResult::handled;
    case Qt::Key_Left:
        if (label == QLatin1String("grouping_chip"))
            navigateToSidebar();
        else if (label == QLatin1String("sort_chip") && filters)
            requestFocusNow(chipFocusNode(QStringLiteral("filters_chip")));
        else
            requestFocusNow(chipFocusNode(QStringLiteral("grouping_chip")));
        return KeyResult::handled;
    case Qt::Key_Right:
        if (label == QLatin1String("grouping_chip") && filters)
            requestFocusNow(chipFocusNode(QStringLiteral("filters_chip")));
        else if (label != QLatin1String("sort_chip") && sort)
            requestFocusNow(chipFocusNode(QStringLiteral("sort_chip")));
        return KeyResult::handled;
    default:
        return KeyResult::ignored;
    }
}

KeyResult LibraryBrowseTabState::handleCellKey(int index, const AppKeyEvent &event)
{
    if (isBackKey(event.logicalKey)) {
        if (event.kind == KeyEventKind::up && widget().onBack)
            widget().onBack();
        return KeyResult::handled;
    }
    if (isSelectKey(event.logicalKey)) {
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
    const int columns = std::max(1, m_scrollMetrics.columnCount);
    int target = targetDefault;
    switch (event.logicalKey) {
    case Qt::Key_Up:
        target = cellUpTarget(index, columns);
        break;
    case Qt::Key_Down:
        target = cellDownTarget(index, columns);
        break;
    case Qt::Key_Left:
        target = cellLeftTarget(index, columns);
        break;
    case Qt::Key_Right:
        target = cellRightTarget(index, columns);
        break;
    default:
        return KeyResult::ignored;
    }
    // Down and Right stay inside the grid: Down from a row above a shorter
    // last row goes to its last card, and past the last row or card the key
    // is swallowed, so it never reaches the side rail or the app bar.
    if (target == targetDefault && event.logicalKey == Qt::Key_Down) {
        const int lastRow = (totalCount() - 1) / columns;
        target = index / columns < lastRow ? totalCount() - 1 : index;
    } else if (target == targetDefault && event.logicalKey == Qt::Key_Right) {
        target = index;
    }
    if (target == index)
        return KeyResult::handled;
    switch (target) {
    case targetDefault:
        return KeyResult::ignored;
    case targetChips:
        navigateToChips();
        break;
    case targetSidebar:
        navigateToSidebar();
        break;
    case targetAlphaBar:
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
    Q_EMIT cellActivated(index);
}

LibraryBrowseTabState::~LibraryBrowseTabState()
{
    unmount();
}

void LibraryBrowseTabState::initState()
{
    PaginatedItemUpdatable::initState();
}

void LibraryBrowseTabState::dispose()
{
    disposePagination();
    m_scrollEndTimer.stop();
    m_scrollIdleTimer.stop();
    m_visibleIndexTimer.stop();
    m_gridFocus.disposeGridFocusNodes();
    m_cards.clear();
    m_alphaJumpBar.reset();
    m_scrollHandle.reset();
    m_sortSheet.reset();
    m_filtersSheet.reset();
    m_groupingSheet.reset();
    m_optionsSheet.reset();
    syncFolderTree();
    for (auto *anchor : {&m_groupingChip, &m_filtersChip, &m_sortChip, &m_alphaBar}) {
        if (*anchor)
            (*anchor)->setParentItem(nullptr);
        anchor->reset();
    }
    PaginatedItemUpdatable::dispose();
}

void LibraryBrowseTabState::updateBrowseWidget(LibraryBrowseTab widget)
{
    const LibraryBrowseTab old = std::exchange(m_browse, widget);
    if (libraryIdentityDiffers(old.library, m_browse.library))
        recreateAlphaStrategy();
    updateWidget(static_cast<const BaseLibraryTab &>(widget));
    if (old.supportsFolders != m_browse.supportsFolders && isMounted()) {
        const QString normalized = normalizeLibraryBrowseGrouping(library(), m_grouping, m_browse.supportsFolders);
        if (normalized != m_grouping) {
            setState([&] { m_grouping = normalized; });
            const LifeGuard::Token load = currentLibraryLoad();
            const QString key = library().globalKey();
            afterFrameIfCurrent(load, key, [this] {
                runDetached(reloadItemsAndLetters(), QStringLiteral("Browse reload failed"));
            });
        }
    }
}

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
    if (!m_selectedFilters.isEmpty())
        return texts().libraries()->noItemsMatchFilters();
    return texts().libraries()->thisLibraryIsEmpty();
}

IconGlyph LibraryBrowseTabState::emptyIconGlyph() const
{
    return m_selectedFilters.isEmpty() ? IconGlyph{0xE2C7} : IconGlyph{0xEF4F};
}

QString LibraryBrowseTabState::groupingLabel() const
{
    return libraryGroupingLabel(texts(), m_grouping);
}

QString LibraryBrowseTabState::filtersLabel() const
{
    if (m_selectedFilters.isEmpty())
        return texts().libraries()->filters();
    return texts().libraries()->filtersWithCount({.count = m_selectedFilters.size()});
}

QString LibraryBrowseTabState::sortLabel() const
{
    return m_selectedSort ? m_selectedSort->title : texts().libraries()->sort();
}

QString LibraryBrowseTabState::contentState() const
{
    if (isFolders())
        return kGroupFolders;
    const bool nothingLoaded = itemsByIndex().empty();
    if (isLoading() && totalCount() == 0 && nothingLoaded)
        return QStringLiteral("progress");
    if (errorMessage() && nothingLoaded)
        return QStringLiteral("error");
    if (totalCount() > 0 || isLoading())
        return QStringLiteral("items");
    return m_selectedFilters.isEmpty() ? QStringLiteral("empty") : QStringLiteral("emptyFiltered");
}

double LibraryBrowseTabState::rightPadding() const
{
    return shouldShowAlphaJumpBar() && !isPhone() ? 20 : 8;
}

std::optional<MediaItem> LibraryBrowseTabState::loadedItemAt(int index) const
{
    const auto it = itemsByIndex().find(index);
    if (it == itemsByIndex().end())
        return std::nullopt;
    return it->second;
}

// ---- options ----

QStringList LibraryBrowseTabState::groupingOptions() const
{
    return libraryBrowseGroupingOptions(library(), m_browse.supportsFolders);
}

bool LibraryBrowseTabState::isFiltersChipVisible() const
{
    return !isFolders() && (!m_filters.isEmpty() || !m_selectedFilters.isEmpty());
}

bool LibraryBrowseTabState::isSortChipVisible() const
{
    return !isFolders() && !m_sortOptions.isEmpty();
}

bool LibraryBrowseTabState::isTitleSortDescending() const
{
    if (!m_sortDescending || !m_selectedSort)
        return false;
    const QString key = m_selectedSort->key.toLower();
    return key == QLatin1String("title") || key == QLatin1String("name") || key == QLatin1String("sortname")
            || key.startsWith(QLatin1String("titlesort"));
}

QMap<QString, QString> LibraryBrowseTabState::buildFilterParams() const
{
    QMap<QString, QString> params = m_selectedFilters;
    if (m_grouping == kGroupAll) {
        if (library().isShared)
            params.insert(QStringLiteral("type"), QStringLiteral("1,2,3,4"));
    } else if (m_grouping != kGroupFolders) {
        if (const QString typeId = libraryGroupingTypeId(m_grouping); !typeId.isEmpty())
            params.insert(QStringLiteral("type"), typeId);
    }
    if (m_selectedSort)
        params.insert(QStringLiteral("sort"), m_selectedSort->getSortKey(m_sortDescending));
    params.insert(QStringLiteral("includeCollections"), QStringLiteral("1"));
    if (m_alphaPrefix)
        params.insert(QStringLiteral("alphaPrefix"), *m_alphaPrefix);
    return params;
}

void LibraryBrowseTabState::handleGroupingSelection(const std::optional<QString> &grouping)
{
    if (!isMounted() || !grouping || *grouping == m_grouping || !groupingOptions().contains(*grouping))
        return;
    const bool typeChanged =
            librarySortOptionsType(library(), *grouping) != librarySortOptionsType(library(), m_grouping);
    setState([&] { m_grouping = *grouping; });
    if (const auto storage = environment().storage())
        runDetached(storage->saveLibraryGrouping(library().globalKey(), *grouping),
                    QStringLiteral("Saving the library grouping failed"));
    if (typeChanged)
        runDetached(reloadSortOptionsForGrouping(), QStringLiteral("Reloading sort options failed"));
    else
        runDetached(reloadItemsAndLetters(), QStringLiteral("Browse reload failed"));
}

QCoro::Task<> LibraryBrowseTabState::reloadSortOptionsForGrouping()
{
    const LifeGuard::Token load = currentLibraryLoad();
    const QString key = library().globalKey();
    const QString grouping = m_grouping;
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
    if (!load.alive() || !isCurrentLibraryLoad(load, key) || m_grouping != grouping)
        co_return;
    setState([&] {
        m_sortOptions = options;
        if (m_selectedSort) {
            const bool offered = std::any_of(m_sortOptions.cbegin(), m_sortOptions.cend(),
                                             [&](const MediaSort &s) { return s.key == m_selectedSort->key; });
            if (!offered) {
                m_selectedSort.reset();
                m_sortDescending = false;
            }
        }
    });
    co_await reloadItemsAndLetters();
}

void LibraryBrowseTabState::applySortSheetOutcome(const SortSheetOutcome &outcome)
{
    const LifeGuard::Token life = screenLife().token();
    afterFrame([this, life, outcome] {
        if (!life.alive())
            return;
        if (outcome.cleared) {
            setState([this] {
                m_selectedSort.reset();
                m_sortDescending = false;
            });
            runDetached(reloadItemsAndLetters(), QStringLiteral("Browse reload failed"));
            return;
        }
        if (!outcome.sort)
            return;
        if (m_selectedSort && m_selectedSort->key == outcome.sort->key && m_sortDescending == outcome.descending)
            return;
        setState([&] {
            m_selectedSort = outcome.sort;
            m_sortDescending = outcome.descending;
        });
        if (const auto storage = environment().storage())
            runDetached(storage->saveLibrarySort(library().globalKey(), outcome.sort->key, outcome.descending),
                        QStringLiteral("Saving the library sort failed"));
        runDetached(reloadItemsAndLetters(), QStringLiteral("Browse reload failed"));
    });
}

QCoro::Task<> LibraryBrowseTabState::applyFilters(QMap<QString, QString> filters)
{
    const LifeGuard::Token life = screenLife().token();
    setState([&] { m_selectedFilters = filters; });
    notifyFiltersActive();
    if (const auto storage = environment().storage())
        co_await storage->saveLibraryFilters(filters, library().globalKey());
    if (!life.alive() || !isMounted())
        co_return;
    co_await reloadItemsAndLetters();
}

void LibraryBrowseTabState::resetFilters()
{
    runDetached(applyFilters({}), QStringLiteral("Resetting the filters failed"));
}

QCoro::Task<QList<MediaFilterValue>> LibraryBrowseTabState::loadFilterValues(MediaFilter filter)
{
    if (!isMounted())
        co_return QList<MediaFilterValue>{};
    std::shared_ptr<PlexSectionBrowse> plex;
    if (library().backend == MediaBackend::plex && library().serverId)
        plex = environment().plexSectionBrowse(*library().serverId);
    if (!plex)
        co_return QList<MediaFilterValue>{};
    co_return co_await plex->getFilterValues(filter.key);
}

SortBottomSheetState *LibraryBrowseTabState::openSortSheet(std::function<void()> close, std::function<void()> onBack)
{
    m_pendingSort = {.cleared = false, .sort = m_selectedSort, .descending = m_sortDescending};
    QPointer<LibraryBrowseTabState> self(this);
    if (!close) {
        close = [self] {
            if (self)
                Q_EMIT self->sheetCloseRequested();
        };
    }
    m_sortSheet.reset();
    m_sortSheet = std::make_unique<SortBottomSheetState>(SortBottomSheetInputs{
            .sortOptions = m_sortOptions,
            .selectedSort = m_selectedSort,
            .isDescending = m_sortDescending,
            .onSortChanged =
                    [self](const MediaSort &sort, bool descending) {
                        if (self)
                            self->m_pendingSort = {.cleared = false, .sort = sort, .descending = descending};
                    },
            .onClear =
                    [self] {
                        if (self)
                            self->m_pendingSort = {.cleared = true, .sort = std::nullopt, .descending = false};
                    },
            .onBack = std::move(onBack),
            .close = std::move(close)});
    QQmlEngine::setObjectOwnership(m_sortSheet.get(), QQmlEngine::CppOwnership);
    return m_sortSheet.get();
}

GroupingBottomSheetState *LibraryBrowseTabState::openGroupingSheet(std::function<void()> onBack)
{
    m_pendingGrouping.reset();
    QPointer<LibraryBrowseTabState> self(this);
    LibraryTabEnvironment *environment = &this->environment();
    GroupingBottomSheetInputs inputs;
    inputs.groupings = groupingOptions();
    for (const QString &grouping : std::as_const(inputs.groupings))
        inputs.labels.append(libraryGroupingLabel(texts(), grouping));
    inputs.current = m_grouping;
    inputs.onSelected = [self, environment](const QString &grouping) {
        if (!self)
            return;
        self->m_pendingGrouping = grouping;
        environment->closeSheet();
    };
    inputs.onBack = std::move(onBack);
    m_groupingSheet.reset();
    m_groupingSheet = std::make_unique<GroupingBottomSheetState>(std::move(inputs));
    QQmlEngine::setObjectOwnership(m_groupingSheet.get(), QQmlEngine::CppOwnership);
    return m_groupingSheet.get();
}

void LibraryBrowseTabState::groupingSheetClosed()
{
    if (!isMounted())
        return;
    handleGroupingSelection(std::exchange(m_pendingGrouping, std::nullopt));
}

void LibraryBrowseTabState::showGroupingBottomSheet()
{
    if (!isMounted())
        return;
    LibraryTabEnvironment *environment = &this->environment();
    QPointer<LibraryBrowseTabState> self(this);
    QPointer<QObject> sheet(openGroupingSheet());
    environment->suppressSelectUntilKeyUp();
    auto present = [](LibraryTabEnvironment *environment, QPointer<LibraryBrowseTabState> self,
                      QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("GroupingBottomSheet.qml"), sheet.data());
        if (self)
            self->groupingSheetClosed();
    };
    runDetached(present(environment, self, sheet), QStringLiteral("The grouping sheet failed"));
}

QList<BrowseOptionsRow> LibraryBrowseTabState::browseOptionsRows() const
{
    const auto *libraries = texts().libraries();
    QList<BrowseOptionsRow> rows{{.page = QStringLiteral("grouping"),
                                  .icon = 0xE574,
                                  .title = libraries->groupings()->title(),
                                  .subtitle = groupingLabel()}};
    if (isFiltersChipVisible())
        rows.append({.page = QStringLiteral("filters"), .icon = 0xEF4F, .title = filtersLabel()});
    if (isSortChipVisible()) {
        rows.append({.page = QStringLiteral("sort"),
                     .icon = 0xE164,
                     .title = libraries->sort(),
                     .subtitle = m_selectedSort ? m_selectedSort->title : QString()});
    }
    return rows;
}

void LibraryBrowseTabState::showBrowseOptionsSheet()
{
    if (!isMounted())
        return;
    LibraryTabEnvironment *environment = &this->environment();
    QPointer<LibraryBrowseTabState> self(this);
    m_optionsSheet.reset();
    m_optionsSheet = std::make_unique<BrowseOptionsSheetState>(BrowseOptionsSheetInputs{
            .rows = [self] { return self ? self->browseOptionsRows() : QList<BrowseOptionsRow>(); },
            .onOpen =
                    [self](const QString &page) {
                        if (self)
                            self->openBrowseOptionsPage(page);
                    }});
    QQmlEngine::setObjectOwnership(m_optionsSheet.get(), QQmlEngine::CppOwnership);
    connect(this, &LibraryTabObject::stateChanged, m_optionsSheet.get(), &BrowseOptionsSheetState::refresh);
    QPointer<QObject> sheet(m_optionsSheet.get());
    environment->suppressSelectUntilKeyUp();
    auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("BrowseOptionsSheet.qml"), sheet.data());
    };
    runDetached(present(environment, sheet), QStringLiteral("The library options sheet failed"));
}

// A row of the options sheet pushes its page onto the same sheet; the page's
// back action pops to the options list. A grouping choice closes the whole
// sheet, and it applies, like the last sort choice, once the page has gone.
void LibraryBrowseTabState::openBrowseOptionsPage(const QString &page)
{
    if (!isMounted())
        return;
    LibraryTabEnvironment *environment = &this->environment();
    QPointer<LibraryBrowseTabState> self(this);
    const auto pop = [environment] { environment->popSheet(); };
    const auto close = [environment] { environment->closeSheet(); };
    if (page == QLatin1String("grouping")) {
        QPointer<QObject> sheet(openGroupingSheet(pop));
        environment->suppressSelectUntilKeyUp();
        auto present = [](LibraryTabEnvironment *environment, QPointer<LibraryBrowseTabState> self,
                          QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("GroupingOptionsPage.qml"), sheet.data());
            if (self)
                self->groupingSheetClosed();
        };
        runDetached(present(environment, self, sheet), QStringLiteral("The grouping page failed"));
    } else if (page == QLatin1String("sort") && isSortChipVisible()) {
        environment->suppressSelectUntilKeyUp();
        QPointer<QObject> sheet(openSortSheet(close, pop));
        auto present = [](LibraryTabEnvironment *environment, QPointer<LibraryBrowseTabState> self,
                          QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("SortOptionsPage.qml"), sheet.data());
            if (self && self->isMounted())
                self->afterFrame([self] {
                    if (self)
                        self->sortSheetClosed();
                });
        };
        runDetached(present(environment, self, sheet), QStringLiteral("The sort page failed"));
    } else if (page == QLatin1String("filters") && isFiltersChipVisible()) {
        QPointer<QObject> sheet(openFiltersSheet(close, pop));
        environment->suppressSelectUntilKeyUp();
        auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("FiltersOptionsPage.qml"), sheet.data());
        };
        runDetached(present(environment, sheet), QStringLiteral("The filters page failed"));
    }
}

void LibraryBrowseTabState::activateChip(const QString &label)
{
    Q_EMIT chipActivated(label);
    if (label == QLatin1String("grouping_chip"))
        showGroupingBottomSheet();
    else if (label == QLatin1String("sort_chip") && isSortChipVisible())
        showSortBottomSheet();
    else if (label == QLatin1String("filters_chip") && isFiltersChipVisible())
        showFiltersBottomSheet();
}

void LibraryBrowseTabState::showSortBottomSheet()
{
    if (!isMounted())
        return;
    LibraryTabEnvironment *environment = &this->environment();
    QPointer<LibraryBrowseTabState> self(this);
    environment->suppressSelectUntilKeyUp();
    QPointer<QObject> sheet(openSortSheet([environment] { environment->closeSheet(); }));
    auto present = [](LibraryTabEnvironment *environment, QPointer<LibraryBrowseTabState> self,
                      QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("SortBottomSheet.qml"), sheet.data());
        // The last reported choice applies once the sheet has gone.
        if (self && self->isMounted())
            self->afterFrame([self] {
                if (self)
                    self->sortSheetClosed();
            });
    };
    runDetached(present(environment, self, sheet), QStringLiteral("The sort sheet failed"));
}

void LibraryBrowseTabState::showFiltersBottomSheet()
{
    if (!isMounted())
        return;
    LibraryTabEnvironment *environment = &this->environment();
    QPointer<QObject> sheet(openFiltersSheet([environment] { environment->closeSheet(); }));
    environment->suppressSelectUntilKeyUp();
    auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("FiltersBottomSheet.qml"), sheet.data());
    };
    runDetached(present(environment, sheet), QStringLiteral("The filters sheet failed"));
}

void LibraryBrowseTabState::sortSheetClosed()
{
    if (!isMounted())
        return;
    applySortSheetOutcome(std::exchange(m_pendingSort, {}));
}

FiltersBottomSheetState *LibraryBrowseTabState::openFiltersSheet(std::function<void()> close,
                                                                 std::function<void()> onBack)
{
    QPointer<LibraryBrowseTabState> self(this);
    if (!close) {
        close = [self] {
            if (self)
                Q_EMIT self->sheetCloseRequested();
        };
    }
    FiltersBottomSheetInputs inputs;
    inputs.filters = m_filters;
    inputs.currentFilters = m_selectedFilters;
    inputs.onFiltersChanged = [self](const QMap<QString, QString> &filters) {
        if (self)
            runDetached(self->applyFilters(filters), QStringLiteral("Applying the filters failed"));
    };
    inputs.serverId = library().serverId.value_or(QString());
    inputs.libraryKey = library().globalKey();
    inputs.onLoadFilterValues = [self](MediaFilter filter) -> QCoro::Task<QList<MediaFilterValue>> {
        if (!self)
            co_return QList<MediaFilterValue>{};
        QList<MediaFilterValue> values = co_await self->loadFilterValues(std::move(filter));
        co_return values;
    };
    inputs.onBack = std::move(onBack);
    if (!m_filterValues.isEmpty())
        inputs.preloadedFilterValues = m_filterValues;
    inputs.close = std::move(close);
    inputs.valueTitles = environment().filterValueTitles();
    m_filtersSheet = std::make_unique<FiltersBottomSheetState>(texts(), std::move(inputs));
    QQmlEngine::setObjectOwnership(m_filtersSheet.get(), QQmlEngine::CppOwnership);
    return m_filtersSheet.get();
}

void LibraryBrowseTabState::notifyFiltersActive()
{
    const auto callback = m_browse.onFiltersActiveChanged;
    const bool active = !m_selectedFilters.isEmpty();
    afterFrameIfCurrent(currentLibraryLoad(), library().globalKey(), [callback, active] {
        if (callback)
            callback(active);
    });
}

QCoro::Task<> LibraryBrowseTabState::reloadItemsAndLetters()
{
    QCoro::Task<> items = loadItemsOnlyCurrent();
    QCoro::Task<> letters = loadFirstCharacters();
    co_await screenLife().guard(items);
    co_await letters;
}

// ---- loads ----

QCoro::Task<> LibraryBrowseTabState::loadItems()
{
    co_await loadContent();
}

void LibraryBrowseTabState::resetForFullReload()
{
    m_scrollEndTimer.stop();
    m_scrollIdleTimer.stop();
    setIsScrolling(false);
    m_jumpInProgress = false;
    m_scrollAnimating = false;
    ++m_scrollRequestCounter;
    setVisibleIndex(0);
    m_measuredListRowHeight.reset();
    Q_EMIT listRowExtentChanged();
    scheduleTopScrollReset();
}

void LibraryBrowseTabState::resetTopOfPageState()
{
    setState([this] {
        setLoadingField(true);
        setErrorField(std::nullopt);
        setItemsField({});
        resetPaginationState();
        m_cards.clear();
        m_filters.clear();
        m_sortOptions.clear();
        m_filterValues.clear();
        m_alphaPrefix.reset();
        m_selectedFilters.clear();
        m_selectedSort.reset();
        m_sortDescending = false;
        m_grouping = defaultLibraryBrowseGrouping(library(), m_browse.supportsFolders);
        m_firstCharacters.clear();
        m_alphaJumpHelper = AlphaJumpHelper();
        m_scrollMetrics = LibraryAlphaScrollMetrics{};
        m_measuredListRowHeight.reset();
    });
    Q_EMIT listRowExtentChanged();
    bumpItemsRevision();
    notifyFiltersActive();
}

QCoro::Task<> LibraryBrowseTabState::loadContent()
{
    if (!isMounted())
        co_return;
    const LifeGuard::Token load = beginLibraryLoad();
    const QString key = library().globalKey();
    const LifeGuard::Token lettersLoad = m_firstCharactersLoads.begin();
    resetForFullReload();
    resetTopOfPageState();
    setVisibleIndex(0);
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
        const QString grouping =
                normalizeLibraryBrowseGrouping(library(), storedGrouping.value_or(QString()), m_browse.supportsFolders);
        const QString sortType = librarySortOptionsType(library(), grouping);
        LoadedFiltersAndSorts loaded;
        if (isMediaBrowserLibrary()) {
            loaded.sortOptions = co_await client->fetchSortOptions(library().id, sortType);
        } else {
            QCoro::Task<LibraryFilterResult> filtersTask =
                    client->fetchLibraryFiltersWithValues(library().id, library().kind);
            QCoro::Task<QList<MediaSort>> sortsTask = client->fetchSortOptions(library().id, sortType);
            LibraryFilterResult filterResult = co_await filtersTask;
            loaded.sortOptions = co_await sortsTask;
            loaded.filters = std::move(filterResult.filters);
            loaded.filterValues = std::move(filterResult.values);
        }
        if (!load.alive() || !isCurrentLibraryLoad(load, key))
            co_return;
        setState([&] {
            m_filters = loaded.filters;
            m_sortOptions = loaded.sortOptions;
            m_filterValues = loaded.filterValues;
            m_selectedFilters = storedFilters;
            m_grouping = grouping;
            if (storedSort && storedSort->is_object()) {
                const auto keyIt = storedSort->find("key");
                if (keyIt != storedSort->end() && keyIt->is_string()) {
                    const QString sortKey = QString::fromStdString(keyIt->get<std::string>());
                    const auto found = std::find_if(m_sortOptions.cbegin(), m_sortOptions.cend(),
                                                    [&](const MediaSort &s) { return s.key == sortKey; });
                    if (found != m_sortOptions.cend()) {
                        m_selectedSort = *found;
                        const auto desc = storedSort->find("descending");
                        m_sortDescending = desc != storedSort->end() && desc->is_boolean() && desc->get<bool>();
                    }
                }
            }
        });
        notifyFiltersActive();
        if (isMediaBrowserLibrary())
            runDetached(loadMediaBrowserFiltersInBackground(load, key),
                        QStringLiteral("MediaBrowser library filters failed"));
        QCoro::Task<> items = loadItemsOnly(load, key);
        QCoro::Task<> letters = loadFirstCharacters(lettersLoad);
        co_await screenLife().guard(items);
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

QCoro::Task<> LibraryBrowseTabState::loadMediaBrowserFiltersInBackground(LifeGuard::Token load, QString libraryKey)
{
    const auto client = environment().clients().tryGetMediaClientForServer(library().serverId);
    if (!client)
        co_return;
    try {
        LibraryFilterResult result = co_await client->fetchLibraryFiltersWithValues(library().id, library().kind);
        if (!load.alive() || !isCurrentLibraryLoad(load, libraryKey))
            co_return;
        setState([&] {
            m_filters = std::move(result.filters);
            m_filterValues = std::move(result.values);
        });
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
        if (!load.alive() || !result.applied || !isCurrentLibraryLoad(load, libraryKey))
            co_return;
        setState([this] {
            setLoadingField(false);
            setItemsLoadedField(true);
        });
        bumpItemsRevision();
        if (!preserveFocus) {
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

QCoro::Task<> LibraryBrowseTabState::loadFirstCharacters(std::optional<LifeGuard::Token> request)
{
    const LifeGuard::Token load = request ? *request : m_firstCharactersLoads.begin();
    const QMap<QString, QString> filters = m_selectedFilters;
    const QString typeText = libraryGroupingTypeId(m_grouping);
    std::optional<int> typeId;
    if (!typeText.isEmpty())
        typeId = typeText.toInt();
    const auto strategy = alphaStrategy();
    if (!strategy)
        co_return;
    try {
        AlphaCharacters result = co_await strategy->loadCharacters(isTitleSortDescending(), filters, typeId);
        if (!load.alive() || !isMounted())
            co_return;
        setState([&] {
            m_firstCharacters = std::move(result.first);
            m_alphaJumpHelper = std::move(result.second);
        });
    } catch (...) {
        if (!load.alive() || !isMounted())
            co_return;
        appLogger(lcLibraries()).debug(QStringLiteral("First characters failed"), errorText(std::current_exception()));
        setState([this] {
            m_firstCharacters.clear();
            m_alphaJumpHelper = AlphaJumpHelper();
        });
    }
    if (m_lastLetter != currentLetter()) {
        m_lastLetter = currentLetter();
        Q_EMIT currentLetterChanged();
    }
}

std::shared_ptr<const LibraryAlphaBarStrategy> LibraryBrowseTabState::alphaStrategy()
{
    if (!m_alphaStrategy) {
        const MediaLibrary lib = library();
        LibraryTabEnvironment *env = &environment();
        PlexSectionBrowseGetter getter = [env, lib]() -> std::shared_ptr<PlexSectionBrowse> {
            if (!lib.serverId || lib.serverId->trimmed().isEmpty())
                throw StateError(QStringLiteral("Plex library ") + lib.id + QStringLiteral(" is missing a serverId"));
            auto browse = env->plexSectionBrowse(*lib.serverId);
            if (!browse)
                throw NoClientAvailableException(QStringLiteral("No client available"));
            return browse;
        };
        m_alphaStrategy = LibraryAlphaBarStrategy::forBackend(lib.backend, lib.isShared, lib.id, std::move(getter));
    }
    return m_alphaStrategy;
}

int LibraryBrowseTabState::activeFetchSize() const
{
    return isMediaBrowserLibrary() ? mediaBrowserActiveFetchSize : plexActiveFetchSize;
}

int LibraryBrowseTabState::calculateInitialFetchSize() const
{
    const QSizeF window = environment().windowSize();
    const int density = std::clamp(environment().libraryDensity(), 1, 5);
    if (!(window.width() > 0) || !(window.height() > 0) || !std::isfinite(window.width())
        || !std::isfinite(window.height()))
        return activeFetchSize();
    const double extent = GridSizeCalculator::getMaxCrossAxisExtent(FormFactorContext{.windowSize = window}, density);
    const int columns = GridSizeCalculator::getColumnCount(window.width(), extent);
    const double rowHeight = (window.width() / columns) / 0.6060606060606061;
    if (!(rowHeight > 0) || !std::isfinite(rowHeight))
        return activeFetchSize();
    const int n = columns * (int(std::ceil(window.height() / rowHeight)) + 1);
    if (isMediaBrowserLibrary())
        return std::clamp(2 * n, 36, 72);
    return std::clamp(3 * n, 100, 500);
}

QCoro::Task<LibraryPage<MediaItem>> LibraryBrowseTabState::fetchPage(int start, int count, AbortController *abort)
{
    const auto client = environment().clients().getMediaClientForLibrary(library());
    const QMap<QString, QString> params = buildFilterParams();
    PlexFilterMap map;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        map.append({it.key(), it.value()});
    std::optional<MediaKind> kind;
    if (!params.contains(QStringLiteral("type")))
        kind = library().kind;
    LibraryQuery query = libraryQueryFromPlexMap(map, kind, start, count);
    if ((!query.kind || *query.kind == MediaKind::folder) && query.includeKinds.isEmpty() && m_grouping == kGroupAll
        && !library().browseKinds.isEmpty())
        query.includeKinds = library().browseKinds;
    co_return co_await client->fetchLibraryPagedContent(library().id, library().kind, query, abort);
}

void LibraryBrowseTabState::onPageLoaded(int start, const QList<MediaItem> &items)
{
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

void LibraryBrowseTabState::bumpItemsRevision()
{
    ++m_itemsRevision;
    Q_EMIT itemsRevisionChanged();
    m_grid->resize(totalCount());
}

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

void LibraryBrowseTabState::onWatchStateChanged(const WatchStateEvent &event)
{
    if (event.changeType == WatchStateChangeType::progressUpdate
        || event.changeType == WatchStateChangeType::removedFromContinueWatching)
        return;
    QSet<QString> ids{event.itemId};
    for (const QString &parent : event.parents)
        ids.insert(parent);
    QList<MediaItem> affected;
    for (const auto &[index, item] : itemsByIndex()) {
        if (ids.contains(item.id()))
            affected.append(item);
    }
    for (const MediaItem &item : affected)
        runDetached(updateItem(item), QStringLiteral("Refreshing a browsed item failed"));
}

void LibraryBrowseTabState::onDeletionEvent(const DeletionEvent &event)
{
    if (event.isDownloadOnly)
        return;
    for (const auto &[index, item] : itemsByIndex()) {
        if (item.id() == event.itemId) {
            const int at = index;
            setState([this, at] { removeLoadedItemAndShift(at); });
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

bool LibraryBrowseTabState::shouldShowAlphaJumpBar() const
{
    auto *self = const_cast<LibraryBrowseTabState *>(this);
    const auto strategy = self->alphaStrategy();
    if (!strategy)
        return false;
    std::optional<QString> sortKey;
    if (m_selectedSort)
        sortKey = m_selectedSort->key;
    return strategy->shouldShow(isFolders(), isPhone(), int(m_firstCharacters.size()), m_alphaPrefix, sortKey,
                                totalCount());
}

QString LibraryBrowseTabState::alphaLetterFor(int index) const
{
    auto *self = const_cast<LibraryBrowseTabState *>(this);
    const auto strategy = self->alphaStrategy();
    if (!strategy)
        return {};
    return strategy->currentLetter(index, m_alphaJumpHelper, m_alphaPrefix);
}

QVariantList LibraryBrowseTabState::alphaCharacters() const
{
    QVariantList list;
    for (const LibraryFirstCharacter &c : m_firstCharacters)
        list.append(QVariantMap{{QStringLiteral("title"), c.title}, {QStringLiteral("size"), c.size}});
    return list;
}

void LibraryBrowseTabState::jumpToIndex(int index)
{
    const auto strategy = alphaStrategy();
    if (!strategy)
        return;
    strategy->onLetterPressed(
            index, m_alphaJumpHelper, m_alphaPrefix,
            [this](std::optional<QString> prefix) { applyMediaBrowserAlphaPrefix(std::move(prefix)); },
            [this](int target) { scrollGridToIndex(target); });
}

void LibraryBrowseTabState::applyMediaBrowserAlphaPrefix(std::optional<QString> prefix)
{
    const bool keepFocus = alphaBarFocusNode() && alphaBarFocusNode()->hasFocus() && prefix.has_value();
    setState([&] {
        m_alphaPrefix = std::move(prefix);
        resetPaginationState();
        m_cards.clear();
        setLoadingField(true);
    });
    bumpItemsRevision();
    scheduleTopScrollReset();
    runDetached(loadItemsOnlyCurrent(keepFocus), QStringLiteral("Browse reload failed"));
    if (m_lastLetter != currentLetter()) {
        m_lastLetter = currentLetter();
        Q_EMIT currentLetterChanged();
    }
}

void LibraryBrowseTabState::scrollGridToIndex(int index)
{
    ++m_scrollRequestCounter;
    m_scrollAnimating = true;
    m_jumpInProgress = true;
    setVisibleIndex(std::clamp(index, 0, std::max(totalCount() - 1, 0)));
    scrollToItemIndex(index);
}

void LibraryBrowseTabState::scrollToItemIndex(int index)
{
    if (m_scrollMetrics.columnCount < 1 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels) {
        m_scrollAnimating = false;
        return;
    }
    const double target =
            contentStartScrollOffset() + double(index / m_scrollMetrics.columnCount) * m_scrollMetrics.rowExtent;
    if (!std::isfinite(m_maxScrollExtent)) {
        m_scrollAnimating = false;
        return;
    }
    Q_EMIT scrollRequested(std::clamp(target, 0.0, m_maxScrollExtent), true, m_scrollRequestCounter);
}

void LibraryBrowseTabState::onScrollAnimationFinished(int requestId)
{
    if (isMounted() && requestId == m_scrollRequestCounter)
        m_scrollAnimating = false;
}

// ---- scrolling ----

double LibraryBrowseTabState::contentStartScrollOffset() const
{
    return (usesMobileBrowseOptions() ? 0.0 : 32.0) + m_topPadding;
}

int LibraryBrowseTabState::itemIndexFromScrollOffset(double offset) const
{
    if (m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0)
        return 0;
    const int row = int(std::floor(std::max(0.0, offset - contentStartScrollOffset()) / m_scrollMetrics.rowExtent));
    return std::clamp(m_scrollMetrics.columnCount * row, 0, std::max(totalCount() - 1, 0));
}

std::optional<std::pair<int, int>> LibraryBrowseTabState::computeVisibleRange() const
{
    if (m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels
        || !std::isfinite(m_viewportHeight))
        return std::nullopt;
    const int count = m_scrollMetrics.columnCount * (int(std::ceil(m_viewportHeight / m_scrollMetrics.rowExtent)) + 1);
    if (count <= 0)
        return std::nullopt;
    return std::pair{itemIndexFromScrollOffset(*m_scrollPixels), count};
}

void LibraryBrowseTabState::setGridGeometry(int columns, double rowExtent, double itemWidth, double itemHeight)
{
    const LibraryAlphaScrollMetrics next{columns, rowExtent, itemWidth, itemHeight};
    if (next == m_scrollMetrics)
        return;
    m_scrollMetrics = next;
    updateVisibleIndex();
}

void LibraryBrowseTabState::setListRowHeight(double measuredHeight)
{
    if (!listMode() || !(measuredHeight > 0) || m_measuredListRowHeight == measuredHeight)
        return;
    m_measuredListRowHeight = measuredHeight;
    m_scrollMetrics = m_scrollMetrics.copyWith(measuredHeight);
    Q_EMIT listRowExtentChanged();
    updateVisibleIndex();
}

void LibraryBrowseTabState::useListScrollMetrics()
{
    const ListMetricsSignature signature{.density = density(), .cardShape = cardShape(), .wideArtwork = wideArtwork()};
    if (m_listMetricsSignature != signature) {
        m_listMetricsSignature = signature;
        if (m_measuredListRowHeight) {
            m_measuredListRowHeight.reset();
            Q_EMIT listRowExtentChanged();
        }
    }
    m_scrollMetrics = {
            1, listRowExtent(),
            MediaCardListLayout::posterWidth(signature.density, signature.cardShape, signature.wideArtwork),
            MediaCardListLayout::posterHeight(signature.density, signature.cardShape, signature.wideArtwork)};
    updateVisibleIndex();
}

double LibraryBrowseTabState::listRowExtent() const
{
    return m_measuredListRowHeight.value_or(
            MediaCardListLayout::estimatedRowHeight(density(), cardShape(), wideArtwork()));
}

std::optional<CardShape> LibraryBrowseTabState::cardShape() const
{
    if (isMusicLibraryGrouping(m_grouping))
        return CardShape::square;
    return std::nullopt;
}

QString LibraryBrowseTabState::cardShapeName() const
{
    const std::optional<CardShape> shape = cardShape();
    return shape ? enumName(*shape) : QString();
}

bool LibraryBrowseTabState::wideArtwork() const
{
    return m_grouping == QLatin1String("episodes")
            && environment().episodePosterMode() == int(EpisodePosterMode::episodeThumbnail);
}

bool LibraryBrowseTabState::fullCardLayout() const
{
    return environment().isTv() && environment().tvFullCardLayout() && !isMusicLibraryGrouping(m_grouping);
}

void LibraryBrowseTabState::setIsScrolling(bool scrolling)
{
    if (m_isScrolling == scrolling)
        return;
    m_isScrolling = scrolling;
    Q_EMIT isScrollingChanged();
}

void LibraryBrowseTabState::onScrollStarted()
{
    m_scrollEndTimer.stop();
    setIsScrolling(true);
}

void LibraryBrowseTabState::onScrollEnded()
{
    m_scrollEndTimer.start(kScrollEndMs, [this] { setIsScrolling(false); });
}

void LibraryBrowseTabState::onScrollChanged(double pixels, double viewportHeight, double maxScrollExtent)
{
    m_scrollPixels = pixels;
    m_viewportHeight = viewportHeight;
    m_maxScrollExtent = maxScrollExtent;
    if (!widget().isActive)
        return;
    m_scrollIdleTimer.start(kScrollIdleMs, [this] { onScrollIdle(); });
    if (const auto range = computeVisibleRange())
        prefetchAhead(range->first, range->second, activeFetchSize());
    if (shouldShowAlphaJumpBar() && m_scrollMetrics.isUsable() && !m_scrollAnimating) {
        m_jumpInProgress = false;
        const qint64 now = appClock().steadyMs();
        if (!m_lastVisibleIndexUpdate || now - *m_lastVisibleIndexUpdate > kVisibleIndexMs) {
            m_lastVisibleIndexUpdate = now;
            updateVisibleIndex();
        }
        m_visibleIndexTimer.start(kVisibleIndexMs, [this] { updateVisibleIndex(); });
    }
}

void LibraryBrowseTabState::onScrollIdle()
{
    if (!isMounted())
        return;
    clearPendingRanges();
    const auto range = computeVisibleRange();
    if (!range)
        return;
    runDetached(ensureRangeLoaded(range->first, range->second, activeFetchSize() / 2),
                QStringLiteral("Browse range load failed"));
    // The cells of the items let go show skeletons if they come back into view.
    std::optional<int> lowest;
    std::optional<int> highest;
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
    if (lowest && *lowest < range->first - evictionRadius)
        m_grid->cardsChanged(*lowest, range->first - evictionRadius - 1);
    if (highest && *highest > range->first + evictionRadius)
        m_grid->cardsChanged(range->first + evictionRadius + 1, *highest);
}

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
    if (m_rangeLoadScheduled || m_isScrolling)
        return;
    m_rangeLoadScheduled = true;
    afterFrame([this] {
        m_rangeLoadScheduled = false;
        if (const auto range = computeVisibleRange())
            runDetached(ensureRangeLoaded(range->first, range->second, activeFetchSize() / 2),
                        QStringLiteral("Browse range load failed"));
    });
}

void LibraryBrowseTabState::setVisibleIndex(int index)
{
    if (m_visibleIndex == index)
        return;
    m_visibleIndex = index;
    const QString letter = currentLetter();
    if (letter != m_lastLetter) {
        m_lastLetter = letter;
        Q_EMIT currentLetterChanged();
    }
}

void LibraryBrowseTabState::updateVisibleIndex()
{
    if (!m_scrollPixels || m_scrollAnimating)
        return;
    const int first = itemIndexFromScrollOffset(*m_scrollPixels);
    setVisibleIndex(std::clamp(first + m_scrollMetrics.columnCount - 1, 0, std::max(totalCount() - 1, 0)));
}

void LibraryBrowseTabState::scheduleTopScrollReset()
{
    if (m_topScrollResetScheduled)
        return;
    m_topScrollResetScheduled = true;
    const LifeGuard::Token life = screenLife().token();
    environment().addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        m_topScrollResetScheduled = false;
        if (!isMounted())
            return;
        if (m_scrollPixels && *m_scrollPixels != 0) {
            ++m_scrollRequestCounter;
            Q_EMIT scrollRequested(0, false, m_scrollRequestCounter);
            m_scrollPixels = 0;
        }
        if (m_browse.onResetOuterScroll)
            m_browse.onResetOuterScroll();
    });
}

void LibraryBrowseTabState::prefetchImages(int start, const QList<MediaItem> &items)
{
    if (!m_scrollPixels || m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0
        || !std::isfinite(m_viewportHeight) || m_scrollMetrics.itemWidth <= 0 || m_scrollMetrics.itemHeight <= 0)
        return;
    if (!environment().clients().tryGetMediaClientForServer(library().serverId))
        return;
    const int first = itemIndexFromScrollOffset(*m_scrollPixels);
    const int count = m_scrollMetrics.visibleItemCount(m_viewportHeight);
    const int last = first + count + 2 * m_scrollMetrics.columnCount;
    for (int i = 0; i < items.size(); ++i) {
        const int index = start + i;
        if (index < first || index > last)
            continue;
        environment().precacheArtwork(items.at(i), m_scrollMetrics.itemWidth, m_scrollMetrics.itemHeight);
    }
}

// ---- cards ----

MediaCardState *LibraryBrowseTabState::cardAt(int index)
{
    const auto found = itemsByIndex().find(index);
    if (found == itemsByIndex().end()) {
        scheduleRangeLoad();
        return nullptr;
    }
    const MediaItem &item = found->second;
    const void *identity = &item.variant();
    if (const auto cached = m_cards.constFind(index); cached != m_cards.cend() && cached->identity == identity)
        return cached->card.get();
    MediaCardEnvironment *cards = environment().cardEnvironment();
    if (!cards)
        return nullptr;
    // While the grid scrolls under a pointer, one new card a frame: the other
    // cells stay skeletons until the rebuild after the frame.
    if (m_isScrolling && !environment().isKeyboardMode()) {
        if (!m_cardFrames) {
            m_cardFrames = std::make_unique<EnvironmentFrames>(environment());
            m_skeletonUpgrade = std::make_unique<SkeletonUpgradeScheduler>(*m_cardFrames, [this] {
                if (!isMounted())
                    return;
                bumpItemsRevision();
                const std::set<int> cells = std::exchange(m_skeletonCells, {});
                for (int cell : cells)
                    m_grid->cardsChanged(cell, cell);
            });
        }
        if (!CardInflationBudget::tryTake(*m_cardFrames)) {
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

std::shared_ptr<MediaCardState> LibraryBrowseTabState::makeCard(int index, const MediaItem &item)
{
    Q_UNUSED(index);
    QPointer<LibraryBrowseTabState> self(this);
    MediaCardConfig config;
    config.item = item;
    config.width = m_scrollMetrics.itemWidth > 0 ? std::optional<double>(m_scrollMetrics.itemWidth) : std::nullopt;
    config.onRefresh = [self](const MediaItem &changed) {
        if (self)
            runDetached(self->updateItem(changed), QStringLiteral("Refreshing a browsed item failed"));
    };
    config.onListRefresh = [self] {
        if (self)
            self->refresh();
    };
    config.forceGridMode = !listMode();
    config.forceListMode = listMode();
    config.cardShape = cardShape();
    config.fullBleedImage = fullCardLayout();
    auto *card = new MediaCardState(*environment().cardEnvironment(), std::move(config));
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    return std::shared_ptr<MediaCardState>(card, [](MediaCardState *dropped) { dropped->deleteLater(); });
}

// ---- focus ----

FocusNode *LibraryBrowseTabState::cellFocusNode(int index)
{
    FocusNode *node = m_gridFocus.focusNodeForIndex(index, firstItemFocusNode(), QStringLiteral("browse_grid_item"));
    if (node) {
        node->setKeyHandler([this, index](const AppKeyEvent &event) { return handleCellKey(index, event); });
        if (!m_cellNodes.contains(node)) {
            m_cellNodes.insert(node);
            // The error state shows the first cell's node and reads it through the focus revision.
            if (index == 0)
                watchFocus(node);
            connect(node, &FocusNode::hasFocusChanged, this, [this, index](bool focused) {
                m_gridFocus.trackGridItemFocus(index, focused);
                m_grid->focusChanged(index);
            });
            connect(node, &QObject::destroyed, this, [this, node] { m_cellNodes.remove(node); });
        }
    }
    return node;
}

QQuickItem *LibraryBrowseTabState::cellFocusAnchor(int index)
{
    FocusNode *node = cellFocusNode(index);
    auto *anchor = node ? qobject_cast<QQuickItem *>(node->parent()) : nullptr;
    // The grid's nodes own their anchors; QML only places them.
    if (anchor)
        QQmlEngine::setObjectOwnership(anchor, QQmlEngine::CppOwnership);
    return anchor;
}

FocusNode *LibraryBrowseTabState::chipFocusNode(const QString &label) const
{
    QQuickItem *anchor = chipFocusAnchor(label);
    return anchor ? FocusNode::of(anchor) : nullptr;
}

QQuickItem *LibraryBrowseTabState::chipFocusAnchor(const QString &label) const
{
    QQuickItem *anchor = nullptr;
    if (label == QLatin1String("grouping_chip"))
        anchor = m_groupingChip.get();
    else if (label == QLatin1String("filters_chip"))
        anchor = m_filtersChip.get();
    else if (label == QLatin1String("sort_chip"))
        anchor = m_sortChip.get();
    if (anchor)
        QQmlEngine::setObjectOwnership(anchor, QQmlEngine::CppOwnership);
    return anchor;
}

FocusNode *LibraryBrowseTabState::alphaBarFocusNode() const
{
    return m_alphaBar ? FocusNode::of(m_alphaBar.get()) : nullptr;
}

QQuickItem *LibraryBrowseTabState::alphaBarFocusAnchor() const
{
    if (m_alphaBar)
        QQmlEngine::setObjectOwnership(m_alphaBar.get(), QQmlEngine::CppOwnership);
    return m_alphaBar.get();
}

void LibraryBrowseTabState::requestFocusNow(FocusNode *node)
{
    if (node)
        node->requestFocus();
}

bool LibraryBrowseTabState::hasFocusableStateAction() const
{
    if (errorMessage() && itemsByIndex().empty())
        return true;
    if (isLoading() || totalCount() > 0)
        return false;
    return !m_selectedFilters.isEmpty();
}

bool LibraryBrowseTabState::hasFocusableContent() const
{
    return isFolders() || !itemsByIndex().empty() || hasFocusableStateAction();
}

void LibraryBrowseTabState::tryFocus()
{
    if (widget().suppressAutoFocus || !environment().isKeyboardMode() || !widget().isActive || !itemsLoaded()
        || contentFocusRequested())
        return;
    setContentFocusRequested(true);
    afterFrameIfCurrent(currentLibraryLoad(), library().globalKey(), [this] { focusContentOrChrome(); });
}

void LibraryBrowseTabState::focusContentOrChrome()
{
    if (hasFocusableContent())
        focusFirstItem();
    else
        focusChipsBar();
}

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
        node->requestFocus();
    };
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
        if (itemsByIndex().empty() && !hasFocusableStateAction())
            return;
        attempt();
    });
}

void LibraryBrowseTabState::focusChipsBar()
{
    if (usesMobileBrowseOptions()) {
        focusFirstItem();
        return;
    }
    m_gridFocus.advanceGridFocusGeneration();
    requestFocusNow(chipFocusNode(QStringLiteral("grouping_chip")));
}

void LibraryBrowseTabState::navigateToChips()
{
    if (usesMobileBrowseOptions()) {
        if (widget().onBack)
            widget().onBack();
        return;
    }
    requestFocusNow(chipFocusNode(QStringLiteral("grouping_chip")));
}

void LibraryBrowseTabState::navigateToSidebar()
{
    environment().focusSidebar();
}

void LibraryBrowseTabState::navigateToAlphaJumpBar()
{
    requestFocusNow(alphaBarFocusNode());
}

void LibraryBrowseTabState::navigateToGrid()
{
    if (isFolders()) {
        requestFocusNow(firstItemFocusNode());
        return;
    }
    if (totalCount() == 0) {
        if (hasFocusableStateAction())
            requestFocusNow(firstItemFocusNode());
        return;
    }
    int target = 0;
    if (const auto remembered = m_gridFocus.rememberedGridIndex();
        remembered && *remembered >= 0 && *remembered < totalCount() && itemsByIndex().contains(*remembered))
        target = *remembered;
    focusGridItem(target);
}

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
    const int columns = m_scrollMetrics.columnCount;
    if (itemsByIndex().empty() || columns <= 0 || totalCount() <= 0)
        return std::nullopt;
    const int target = std::clamp(columns * (m_visibleIndex / columns + 1) - 1, 0, totalCount() - 1);
    return nearestLoadedIndex(target);
}

void LibraryBrowseTabState::navigateToGridNearScroll()
{
    if (const auto index = gridNearScrollTarget())
        focusGridItem(*index);
}

void LibraryBrowseTabState::focusGridItem(int index)
{
    if (index < 0 || index >= totalCount())
        return;
    FocusNode *node = cellFocusNode(index);
    if (!node)
        return;
    revealRowOf(index);
    auto *anchor = qobject_cast<QQuickItem *>(node->parent());
    if (anchor && anchor->window()) {
        node->requestFocus();
        return;
    }
    QPointer<FocusNode> pending(node);
    afterFrame([pending] {
        if (pending)
            pending->requestFocus();
    });
}

void LibraryBrowseTabState::revealRowOf(int index)
{
    if (m_scrollMetrics.columnCount < 1 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels
        || !std::isfinite(m_viewportHeight) || !std::isfinite(m_maxScrollExtent))
        return;
    const double top =
            contentStartScrollOffset() + double(index / m_scrollMetrics.columnCount) * m_scrollMetrics.rowExtent;
    const double bottom = top + m_scrollMetrics.rowExtent;
    double target = *m_scrollPixels;
    if (top < *m_scrollPixels + contentStartScrollOffset())
        target = top - contentStartScrollOffset();
    else if (bottom > *m_scrollPixels + m_viewportHeight)
        target = bottom - m_viewportHeight;
    target = std::clamp(target, 0.0, m_maxScrollExtent);
    if (target == *m_scrollPixels)
        return;
    ++m_scrollRequestCounter;
    m_scrollAnimating = false;
    Q_EMIT scrollRequested(target, false, m_scrollRequestCounter);
}

int LibraryBrowseTabState::cellUpTarget(int index, int columns) const
{
    if (index < columns)
        return targetChips;
    return columns >= 1 ? index - columns : int(targetDefault);
}

int LibraryBrowseTabState::cellDownTarget(int index, int columns) const
{
    return index + columns < totalCount() ? index + columns : int(targetDefault);
}

int LibraryBrowseTabState::cellLeftTarget(int index, int columns) const
{
    if (columns <= 0 || index % columns == 0)
        return targetSidebar;
    return index >= 1 ? index - 1 : int(targetDefault);
}

int LibraryBrowseTabState::cellRightTarget(int index, int columns) const
{
    if (columns > 0 && index % columns == columns - 1)
        return shouldShowAlphaJumpBar() && !isPhone() ? int(targetAlphaBar) : int(targetDefault);
    return index + 1 < totalCount() ? index + 1 : int(targetDefault);
}

} // namespace zorvan
