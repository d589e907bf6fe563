/*
 * Keeps one chosen library and up to four lazily made tab handles in step. Choosing a library
 * drops the old library's handles, sets the visible tabs, makes the handle of the tab shown and
 * then restores the tab saved for that library. A finished tab change saves the tab's name, makes
 * a missing handle and hands fresh inputs to those already made. Handles sit in slots by tab type,
 * while the current index, the loaded set and the chips count positions among the visible tabs.
 * Coroutines that use the screen after a wait first check that it is still alive and mounted.
 */
#include "app/screens/libraries/libraries_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/screens/libraries/library_server_label.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

constexpr std::array<LibraryTabType, 4> allTabs = {LibraryTabType::recommended, LibraryTabType::browse,
                                                   LibraryTabType::collections, LibraryTabType::playlists};

// The enum value is the index into m_tabs, which has four slots, so the values must stay within 0
// to 3. It is not the tab's position on screen.
int slotOf(LibraryTabType type)
{
    return int(type);
}

} // namespace

// Positions depend on this list: playlists is at index 3 of the full set but at index 1 for a
// shared library. Code that goes from a type to a position therefore uses indexOf on the visible
// tabs.
QList<LibraryTabType> visibleTabsFor(const MediaLibrary &library)
{
    if (library.isShared)
        return {LibraryTabType::browse, LibraryTabType::playlists};
    return {allTabs.begin(), allTabs.end()};
}

LibrariesScreenState::LibrariesScreenState(LibrariesScreenEnvironment &environment, LibraryTabFactory tabs,
                                           std::function<void()> onLibraryOrderChanged,
                                           std::function<void(const QString &)> onLibrarySelected, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_tabFactory(std::move(tabs)),
      m_onLibraryOrderChanged(std::move(onLibraryOrderChanged)),
      m_onLibrarySelected(std::move(onLibrarySelected)),
      m_visibleTabs(allTabs.begin(), allTabs.end())
{
    m_chipNodes.resize(int(m_visibleTabs.size()));
    connect(&m_environment, &LibrariesScreenEnvironment::changed, this, [this] {
        if (!isMounted())
            return;
        // Tab inputs are worked out at the moment of the call, so a change in the environment
        // reaches the handles already made only when they are pushed again.
        updateTabInputs();
        markNeedsBuild();
    });
    m_tabModel = followedRows(this, &LibrariesScreenState::tabRows, &LibrariesScreenState::tabsChanged,
                              QStringLiteral("key"));
}

LibrariesScreenState::~LibrariesScreenState()
{
    // Unmounting in the destructor body means the members still exist for whatever it calls.
    unmount();
}

void LibrariesScreenState::initState()
{
    MountedSetStateMixin<ScreenState>::initState();
    // The QPointer turns null when the screen is destroyed, so the check handed to the tab
    // navigation then answers false instead of reading a dead object.
    QPointer<LibrariesScreenState> self(this);
    initTabNavigation(m_environment.gamepad(), [self] { return self && self->isMounted(); });
    afterFrame([this] { runDetached(initializeWithLibraries(), QStringLiteral("Libraries screen start failed")); });
}

void LibrariesScreenState::dispose()
{
    m_animation.stop();
    dropTabs();
    disposeTabNavigation();
    m_chipNodes.clear();
    MountedSetStateMixin<ScreenState>::dispose();
}

// Callers capture this directly in their callbacks, so every callback has to go through
// whileMounted here and not straight to the environment.
void LibrariesScreenState::afterFrame(std::function<void()> fn)
{
    m_environment.addPostFrameCallback(whileMounted(std::move(fn)));
}

QList<FocusNode *> LibrariesScreenState::tabChipFocusNodes() const
{
    return m_chipNodes.nodes();
}

void LibrariesScreenState::attachTabChip(int index, QQuickItem *chip)
{
    // The index is a position among the visible tabs: with two of them, index 2 is ignored, as is
    // a null chip.
    if (index < 0 || index >= m_visibleTabs.size() || !chip)
        return;
    if (m_chipNodes.size() != m_visibleTabs.size())
        m_chipNodes.resize(int(m_visibleTabs.size()));
    m_chipNodes.attach(index, chip, QStringLiteral("tab_chip_") + enumName(m_visibleTabs.at(index)));
}

// Looks the key up in the environment's present list on each call. A key can be set and still give
// no library, when that library has left the list, so callers test the result and not just the
// key.
std::optional<MediaLibrary> LibrariesScreenState::selectedLibrary() const
{
    if (!m_selectedKey)
        return std::nullopt;
    for (const MediaLibrary &library : m_environment.libraries()) {
        if (library.globalKey() == *m_selectedKey)
            return library;
    }
    return std::nullopt;
}

QList<MediaLibrary> LibrariesScreenState::visibleLibraries() const
{
    const QSet<QString> hidden = m_environment.hiddenLibraryKeys();
    QList<MediaLibrary> visible;
    for (const MediaLibrary &library : m_environment.libraries()) {
        if (!hidden.contains(library.globalKey()))
            visible.append(library);
    }
    return visible;
}

bool LibrariesScreenState::supportsFolders() const
{
    const std::optional<MediaLibrary> library = selectedLibrary();
    // The order matters: serverId is optional and is read only once it is known to hold a value.
    // Shared libraries never offer folders.
    return library && !library->isShared && library->serverId && !library->serverId->isEmpty()
            && m_environment.hasClientForServer(*library->serverId);
}

// Brings the controller's index into the range of the visible tabs: index 3 with two tabs gives 1.
// The empty case returns early because std::clamp needs an upper bound that is not below the lower
// one.
int LibrariesScreenState::clampedIndex() const
{
    if (m_visibleTabs.isEmpty())
        return 0;
    return std::clamp(currentTabIndex(), 0, int(m_visibleTabs.size()) - 1);
}

std::optional<LibraryTabType> LibrariesScreenState::currentTabType() const
{
    if (m_visibleTabs.isEmpty())
        return std::nullopt;
    return m_visibleTabs.at(clampedIndex());
}

// Null has two meanings, a tab the library does not offer and a tab that has not been made yet, so
// callers must test for it.
LibraryTabHandle *LibrariesScreenState::tabHandle(LibraryTabType type) const
{
    if (!m_visibleTabs.contains(type))
        return nullptr;
    return m_tabs[slotOf(type)].get();
}

// Selection

void LibrariesScreenState::loadLibrary(const QString &libraryGlobalKey)
{
    runDetached(loadLibraryContent(libraryGlobalKey), QStringLiteral("Library selection failed"));
}

void LibrariesScreenState::selectLibraryFromMenu(const QString &libraryGlobalKey)
{
    loadLibrary(libraryGlobalKey);
}

// The key is taken by value because the coroutine runs on after its caller's string may be gone. A
// key that is not in the library list changes nothing.
QCoro::Task<void> LibrariesScreenState::loadLibraryContent(QString key)
{
    std::optional<MediaLibrary> found;
    for (const MediaLibrary &library : m_environment.libraries()) {
        if (library.globalKey() == key) {
            found = library;
            break;
        }
    }
    if (!found)
        co_return;
    const LifeGuard::Token life = this->screenLife().token();
    // Compared before m_selectedKey is overwritten below. Choosing the same library again keeps
    // its handles and the scroll position.
    const bool changed = m_selectedKey != key;
    // Has to come before ensureCurrentTab, which fills only an empty slot: a handle left in place
    // would go on showing the previous library.
    if (changed)
        dropTabs();
    updateVisibleTabs(visibleTabsFor(*found));
    setStateIfMounted([this, &key] {
        m_selectedKey = key;
        // The set holds tab positions, which may mean other tabs under the new library.
        m_loadedTabs.clear();
    });
    ensureCurrentTab();
    if (m_onLibrarySelected)
        m_onLibrarySelected(key);
    if (changed)
        afterFrame([this] { resetOuterScroll(); });

    std::shared_ptr<StorageService> storage = co_await m_environment.storage();
    // Another library may have been chosen during the wait. The key comparison makes the older run
    // stop, so it neither saves its key nor moves the tab of the newer choice.
    if (!life.alive() || !isMounted() || m_selectedKey != key || !storage)
        co_return;
    // The saved tab is restored while the choice is written: the write ends
    // once the file is on the disk, which a busy disk makes the user wait for
    // (the library showed its first tab until then, and its saved tab's
    // content was asked for only after).
    QCoro::Task<void> saving = storage->saveSelectedLibraryKey(key);
    if (const std::optional<QString> saved = storage->getLibraryTab(key)) {
        // An unknown name, or a tab this library does not offer, gives -1 and leaves the tab as it
        // is. For example, a saved collections tab is not found among the two tabs of a shared
        // library.
        const std::optional<LibraryTabType> type = enumFromName<LibraryTabType>(*saved);
        const int target = type ? int(m_visibleTabs.indexOf(*type)) : -1;
        if (target >= 0 && target != currentTabIndex()) {
            // While this is set, onTabChanged neither writes the tab just read back to the storage
            // nor moves the focus.
            m_restoring = true;
            animateToTab(target);
            m_restoring = false;
            // The current index has moved, so the restored tab needs its handle now, and isActive
            // must be worked out again for the handles that exist.
            ensureCurrentTab();
            updateTabInputs();
        }
    }
    co_await std::move(saving);
    if (!life.alive() || !isMounted() || m_selectedKey != key)
        co_return;
    afterFrame([this, key] {
        // Focus moves here only when the tab's data has already arrived. Otherwise
        // handleTabDataLoaded moves it once the data is there.
        if (m_selectedKey == key && m_loadedTabs.contains(currentTabIndex()))
            focusCurrentTab();
    });
}

QCoro::Task<void> LibrariesScreenState::initializeWithLibraries()
{
    const LifeGuard::Token life = this->screenLife().token();
    // The hidden keys must be known before visibleLibraries is read, or a hidden library could be
    // picked as the first visible one.
    co_await m_environment.hiddenLibrariesReady();
    if (!life.alive() || !isMounted() || m_environment.libraries().isEmpty())
        co_return;
    const QList<MediaLibrary> visible = visibleLibraries();
    std::optional<QString> key;
    std::shared_ptr<StorageService> storage = co_await m_environment.storage();
    if (!life.alive() || !isMounted())
        co_return;
    if (storage)
        key = storage->getSelectedLibraryKey();
    const auto isVisible = [&visible](const QString &k) {
        return std::any_of(visible.begin(), visible.end(),
                           [&k](const MediaLibrary &library) { return library.globalKey() == k; });
    };
    // A saved library that is now hidden or gone is given up for the first visible one. With no
    // visible library the key stays empty and nothing is loaded.
    if (key && !isVisible(*key))
        key.reset();
    if (!key && !visible.isEmpty())
        key = visible.first().globalKey();
    if (key && isMounted())
        co_await loadLibraryContent(*key);
}

void LibrariesScreenState::refresh()
{
    runDetached(initializeWithLibraries(), QStringLiteral("Libraries refresh failed"));
}

void LibrariesScreenState::fullRefresh()
{
    appLogger(lcLibraries()).debug(QStringLiteral("LibrariesScreen.fullRefresh() called - reloading all content"));
    // Clearing the key makes loadLibraryContent see a change even when the same library comes
    // back, so its tabs are dropped and made anew. A plain refresh keeps the key and so keeps the
    // handles.
    setStateIfMounted([this] { m_selectedKey.reset(); });
    runDetached(initializeWithLibraries(), QStringLiteral("Libraries refresh failed"));
}

QCoro::Task<void> LibrariesScreenState::toggleLibraryVisibility(MediaLibrary library)
{
    if (!isMounted())
        co_return;
    const LifeGuard::Token life = this->screenLife().token();
    const QString key = library.globalKey();
    if (m_environment.hiddenLibraryKeys().contains(key)) {
        co_await m_environment.unhideLibrary(key);
        co_return;
    }
    // Noted before the wait, because the selection may change while the library is being hidden.
    const bool wasSelected = m_selectedKey == key;
    co_await m_environment.hideLibrary(key);
    if (!life.alive() || !isMounted() || !wasSelected)
        co_return;
    // Read again after the wait, as hiding changes the set. The first library still visible, in
    // the environment's order, takes over; if none is left, the selection stays.
    const QSet<QString> hidden = m_environment.hiddenLibraryKeys();
    for (const MediaLibrary &candidate : m_environment.libraries()) {
        if (!hidden.contains(candidate.globalKey())) {
            co_await loadLibraryContent(candidate.globalKey());
            co_return;
        }
    }
}

// Tabs

void LibrariesScreenState::updateVisibleTabs(const QList<LibraryTabType> &tabs)
{
    if (tabs == m_visibleTabs)
        return;
    // Remembered as a type and not as an index, because positions differ between tab lists:
    // playlists moves from 3 to 1 when a shared library is chosen.
    std::optional<LibraryTabType> shown;
    if (currentTabIndex() >= 0 && currentTabIndex() < m_visibleTabs.size())
        shown = m_visibleTabs.at(currentTabIndex());
    m_animation.stop();
    // Normally cleared by the callback at the end of an animation. Left set after the stop, it
    // would keep focusCurrentTab from doing anything.
    m_tabAnimating = false;
    m_chipNodes.clear();
    disposeTabNavigation();
    m_visibleTabs = tabs;
    m_chipNodes.resize(int(m_visibleTabs.size()));
    QPointer<LibrariesScreenState> self(this);
    initTabNavigation(m_environment.gamepad(), [self] { return self && self->isMounted(); });
    // The new controller starts at the first tab; the tab shown before stays
    // (a move of the page's own, which saves nothing).
    if (shown) {
        const int at = int(m_visibleTabs.indexOf(*shown));
        // Index 0 is where the new controller already stands, and -1 means the new library lacks
        // that tab; in both cases the first tab stays.
        if (at > 0) {
            m_rebuildingTabs = true;
            selectTab(at);
            m_rebuildingTabs = false;
        }
    }
    markNeedsBuild();
}

void LibrariesScreenState::animateToTab(int index)
{
    // Set before selectTab, so that a tab change reported during the animation neither saves nor
    // moves the focus. The call at the end of the animation does both.
    m_tabAnimating = true;
    selectTab(index);
    QPointer<LibrariesScreenState> self(this);
    m_animation.start(tabAnimationMs, [self] {
        if (!self)
            return;
        self->m_tabAnimating = false;
        self->onTabChanged();
    });
}

void LibrariesScreenState::onTabChanged()
{
    if (m_rebuildingTabs) {
        markNeedsBuild();
        return;
    }
    if (m_selectedKey && !m_tabAnimating && !m_restoring) {
        if (const std::optional<LibraryTabType> type = currentTabType()) {
            const QString key = *m_selectedKey;
            const QString name = enumName(*type);
            // The coroutine lambda captures nothing and takes its data as parameters, which live
            // in the coroutine's frame; captures would be gone with the lambda object after this
            // statement. It uses the environment and not the screen, so the environment must
            // outlive the save. The copied key ties the tab to the library shown at the change,
            // even if another is chosen meanwhile.
            runDetached(
                    [](LibrariesScreenEnvironment &environment, QString key, QString name) -> QCoro::Task<void> {
                        std::shared_ptr<StorageService> storage = co_await environment.storage();
                        if (storage)
                            co_await storage->saveLibraryTab(key, name);
                    }(m_environment, key, name),
                    QStringLiteral("Saving the library tab failed"));
        }
        // With the focus on the tab bar it stays there, so moving along the chips does not throw
        // the user into the content.
        if (!isTabBarFocused)
            focusCurrentTab();
    }
    ensureCurrentTab();
    updateTabInputs();
    markNeedsBuild();
}

void LibrariesScreenState::onTabBarBack()
{
    m_environment.focusSidebar();
}

// Builds a snapshot for one tab: isActive and suppressAutoFocus hold for this moment only.
// Whatever changes the current tab or isTabBarFocused must call updateTabInputs afterwards, or the
// handles keep old values.
LibraryTabInputs LibrariesScreenState::inputsFor(LibraryTabType type) const
{
    LibraryTabInputs inputs;
    if (std::optional<MediaLibrary> library = selectedLibrary())
        inputs.library = *library;
    const int index = int(m_visibleTabs.indexOf(type));
    // The const_cast is needed because the callbacks call methods that change the screen, while
    // building the inputs does not. Each callback tests the pointer, since a tab may call it late.
    QPointer<LibrariesScreenState> self(const_cast<LibrariesScreenState *>(this));
    inputs.onDataLoaded = [self, index] {
        if (self)
            self->handleTabDataLoaded(index);
    };
    inputs.isActive = index == clampedIndex();
    inputs.suppressAutoFocus = isTabBarFocused;
    inputs.onBack = [self] {
        if (self)
            self->focusTabBar();
    };
    if (type == LibraryTabType::browse) {
        inputs.supportsFolders = supportsFolders();
        inputs.onResetOuterScroll = [self] {
            if (self)
                self->resetOuterScroll();
        };
        // Compared first, so a tab that reports the same value again causes no rebuild.
        inputs.onFiltersActiveChanged = [self](bool active) {
            if (self && self->m_browseFiltersActive != active)
                self->setStateIfMounted([&] { self->m_browseFiltersActive = active; });
        };
    }
    return inputs;
}

// Makes the handle of the shown tab only, the first time it is shown. An existing handle is left
// alone, so this can be called after any change of tab or library.
void LibrariesScreenState::ensureCurrentTab()
{
    if (!isMounted() || !m_tabFactory || !selectedLibrary())
        return;
    const std::optional<LibraryTabType> type = currentTabType();
    if (!type || m_tabs[slotOf(*type)])
        return;
    m_tabs[slotOf(*type)] = m_tabFactory(*type, inputsFor(*type));
    // The page reads the tab states on the next build: without one, a tab
    // made after the page last read them (a library just chosen) stays blank.
    markNeedsBuild();
}

void LibrariesScreenState::dropTabs()
{
    // The page lets go of the tabs' states before they are destroyed: the
    // views read the empty slots first, so no binding reads a state that is
    // gone.
    std::array<std::unique_ptr<LibraryTabHandle>, 4> dropped = std::exchange(m_tabs, {});
    // This value was reported by the browse handle that is now dropped, so it must not carry over
    // to the next library.
    m_browseFiltersActive = false;
    if (isMounted() && std::any_of(dropped.begin(), dropped.end(), [](const auto &tab) { return bool(tab); }))
        markNeedsBuild();
}

void LibrariesScreenState::updateTabInputs()
{
    for (LibraryTabType type : m_visibleTabs) {
        if (LibraryTabHandle *tab = m_tabs[slotOf(type)].get())
            tab->updateInputs(inputsFor(type));
    }
}

void LibrariesScreenState::handleTabDataLoaded(int index)
{
    // Recorded even when the focus does not move, because loadLibraryContent looks here once its
    // saving has ended.
    m_loadedTabs.insert(index);
    if (isTabBarFocused)
        return;
    if (index == currentTabIndex() && isMounted()) {
        afterFrame([this, index] {
            // Tested again inside the callback: the user may have changed tabs or gone to the tab
            // bar before the frame ended.
            if (index == currentTabIndex() && !isTabBarFocused)
                focusCurrentTab();
        });
    }
}

// Focus

void LibrariesScreenState::focusActiveTabIfReady()
{
    if (m_selectedKey)
        focusCurrentTab();
}

void LibrariesScreenState::focusCurrentTab()
{
    // A call during the animation can be dropped, because onTabChanged asks for the focus again
    // when it ends. Without keyboard mode the focus is left where it is.
    if (m_tabAnimating || !m_environment.isKeyboardMode())
        return;
    if (isTabBarFocused) {
        // suppressAutoFocus is derived from this flag, so the inputs are pushed right after it is
        // cleared.
        setStateIfMounted([this] { isTabBarFocused = false; });
        updateTabInputs();
    }
    afterFrame([this] {
        const std::optional<LibraryTabType> type = currentTabType();
        if (LibraryTabHandle *tab = type ? tabHandle(*type) : nullptr) {
            tab->focusContentOrChrome();
            return;
        }
        // The handle may not have been made yet. One more frame is waited for, and if there is
        // still none the request is dropped.
        afterFrame([this] { focusCurrentTabImmediate(); });
    });
}

void LibrariesScreenState::focusCurrentTabImmediate()
{
    const std::optional<LibraryTabType> type = currentTabType();
    if (LibraryTabHandle *tab = type ? tabHandle(*type) : nullptr)
        tab->focusContentOrChrome();
}

// The way down from the chips, unlike focusCurrentTab, also works outside keyboard mode, scrolls
// the page back first and enters the browse tab at its chips bar instead of its content.
void LibrariesScreenState::focusCurrentTabFromTabBar()
{
    if (m_tabAnimating)
        return;
    if (isTabBarFocused) {
        setStateIfMounted([this] { isTabBarFocused = false; });
        updateTabInputs();
    }
    resetOuterScroll();
    afterFrame([this] {
        const std::optional<LibraryTabType> type = currentTabType();
        LibraryTabHandle *tab = type ? tabHandle(*type) : nullptr;
        if (!tab)
            return;
        if (*type == LibraryTabType::browse)
            tab->focusChipsBar();
        else
            tab->focusContentOrChrome();
    });
}

void LibrariesScreenState::focusTabBar()
{
    resetOuterScroll();
    // The qualified name is needed: this method hides the mixin's focusTabBar, and a plain call
    // would call itself without end.
    setStateIfMounted([this] { TabNavigationMixin::focusTabBar(); });
    updateTabInputs();
}

void LibrariesScreenState::focusLastTabChip()
{
    if (FocusNode *chip = getTabChipFocusNode(int(m_visibleTabs.size()) - 1))
        chip->requestFocus();
}

void LibrariesScreenState::resetOuterScroll()
{
    Q_EMIT outerScrollResetRequested();
}

void LibrariesScreenState::chipAction(int index, TabChipKey key)
{
    tabChipAction(
            index, key, [this] { focusCurrentTabFromTabBar(); }, [this] { Q_EMIT appBarFocusRequested(); },
            [this] { focusCurrentTab(); });
    // The action may have changed the current tab or the tab bar's focus, and both feed the tab
    // inputs.
    updateTabInputs();
    markNeedsBuild();
}

// App bar

void LibrariesScreenState::showLibraryManagementSheet()
{
    // The sheet keeps both callbacks and may call them after the screen has gone, so each tests
    // the pointer first.
    QPointer<LibrariesScreenState> self(this);
    m_environment.showLibraryManagementSheet(
            [self] {
                if (self && self->m_onLibraryOrderChanged)
                    self->m_onLibraryOrderChanged();
            },
            [self](MediaLibrary library) {
                if (self)
                    runDetached(self->toggleLibraryVisibility(std::move(library)),
                                QStringLiteral("Library visibility change failed"));
            });
}

void LibrariesScreenState::showBrowseOptionsForCurrentTab()
{
    if (m_visibleTabs.isEmpty() || currentTabType() != LibraryTabType::browse)
        return;
    if (LibraryTabHandle *tab = tabHandle(LibraryTabType::browse))
        tab->showBrowseOptionsSheet();
}

void LibrariesScreenState::refreshSelectedLibraryTabs()
{
    // Only handles already made are refreshed; no tab is created here.
    for (LibraryTabType type : m_visibleTabs) {
        if (LibraryTabHandle *tab = tabHandle(type))
            tab->refresh();
    }
}

// What the view reads

LibrariesScreenState::PageMode LibrariesScreenState::pageMode() const
{
    // The order decides: loading wins even over a chosen library. A chosen library that is hidden
    // still shows its tabs, because the empty page needs both no visible library and no selection.
    if (m_environment.librariesLoading())
        return PageMode::loading;
    const std::optional<MediaLibrary> selected = selectedLibrary();
    if (visibleLibraries().isEmpty() && !selected)
        return PageMode::empty;
    if (!selected)
        return PageMode::none;
    if (m_environment.isTv() && currentTabType() == LibraryTabType::recommended)
        return PageMode::tvRecommended;
    return PageMode::tabs;
}

bool LibrariesScreenState::emptyOffersManage() const
{
    return !m_environment.libraries().isEmpty();
}

QString LibrariesScreenState::emptyMessage() const
{
    const auto *libraries = m_environment.texts().libraries();
    // Libraries that exist while none is visible must all be hidden, which is what tells the two
    // messages apart.
    return emptyOffersManage() ? libraries->allLibrariesHidden() : libraries->noLibrariesFound();
}

LibrariesScreenState::TitleMode LibrariesScreenState::titleMode() const
{
    if (!m_selectedKey || (visibleLibraries().isEmpty() && !selectedLibrary()))
        return TitleMode::text;
    if (m_environment.usesSideNavigation())
        return TitleMode::chips;
    return TitleMode::menu;
}

QString LibrariesScreenState::titleText() const
{
    const QString fallback = m_environment.texts().libraries()->title();
    if (titleMode() != TitleMode::menu)
        return fallback;
    // Only visible libraries are searched, so when the chosen one is hidden the first visible name
    // is shown, and the general title when there is none.
    const QList<MediaLibrary> visible = visibleLibraries();
    for (const MediaLibrary &library : visible) {
        if (library.globalKey() == m_selectedKey)
            return library.name;
    }
    return visible.isEmpty() ? fallback : visible.first().name;
}

QString LibrariesScreenState::tabLabel(LibraryTabType type) const
{
    const auto *tabs = m_environment.texts().libraries()->tabs();
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a tab type is added.
    switch (type) {
    case LibraryTabType::recommended:
        return tabs->recommended();
    case LibraryTabType::browse:
        return tabs->browse();
    case LibraryTabType::collections:
        return tabs->collections();
    case LibraryTabType::playlists:
        return tabs->playlists();
    }
    return {};
}

QStringList LibrariesScreenState::tabLabels() const
{
    QStringList labels;
    for (LibraryTabType type : m_visibleTabs)
        labels.append(tabLabel(type));
    return labels;
}

QStringList LibrariesScreenState::tabNames() const
{
    QStringList names;
    for (LibraryTabType type : m_visibleTabs)
        names.append(enumName(type));
    return names;
}

int LibrariesScreenState::currentTab() const
{
    return clampedIndex();
}

bool LibrariesScreenState::showsChipRow() const
{
    return m_selectedKey.has_value() && !m_environment.usesSideNavigation();
}

bool LibrariesScreenState::showsManageAction() const
{
    return !m_environment.libraries().isEmpty();
}

bool LibrariesScreenState::showsLibraryOptionsAction() const
{
    return m_selectedKey.has_value() && m_environment.isMobile() && currentTabType() == LibraryTabType::browse;
}

QVariantList LibrariesScreenState::tabStates() const
{
    QVariantList states;
    for (LibraryTabType type : m_visibleTabs) {
        LibraryTabHandle *tab = m_tabs[slotOf(type)].get();
        // A tab not made yet adds a null state instead of being skipped, which keeps this list
        // aligned with tabNames. tabRows pairs the two by index.
        states.append(QVariant::fromValue(tab ? tab->object() : nullptr));
    }
    return states;
}

QVariantList LibrariesScreenState::tabRows() const
{
    QVariantList rows;
    const QStringList names = tabNames();
    const QVariantList states = tabStates();
    for (qsizetype i = 0; i < names.size() && i < states.size(); ++i) {
        // A tab made again (a new library) is a new row.
        rows.append(QVariantMap{{QStringLiteral("key"), objectRowKey(names[i], states[i].value<QObject *>())},
                                {QStringLiteral("name"), names[i]},
                                {QStringLiteral("state"), states[i]}});
    }
    return rows;
}

} // namespace zorvan
