/*
 * Turns the rail's inputs (connection, tabs, libraries, settings, focus, pointer) into a list of
 * keyed entries, a library section and a focus order, and turns keys and clicks on those entries
 * into signals. A setter that finds a change stores it, emits its signal and calls rebuild(),
 * which derives the entries, the order and the two models anew. Expansion is kept apart from that:
 * hover, touch and focus decide whether the rail is wide and whether the libraries show, and
 * expansionMoved() tells QML without a rebuild. The string key of an entry ties the parts
 * together: the focus tracker stores nodes by it, the arrows walk m_focusOrder by it and
 * activate() picks the action from it. Work put off to a later frame holds a life token, because
 * the rail may be gone by then.
 */
#include "app/widgets/bars/side_navigation_rail.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/input_mode.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigation_tabs.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/platform_detector.h"
#include "app/utils/scroll_utils.h"

#include <QQuickWindow>
#include <QVariantMap>

#include <utility>

namespace zorvan {

namespace {

constexpr IconGlyph reconnectIcon{0xE63E};
constexpr IconGlyph reconnectingIcon{0xE627};
constexpr IconGlyph nowPlayingIcon{0xE405};
constexpr IconGlyph fullscreenIcon{0xE5D0};
constexpr IconGlyph exitFullscreenIcon{0xE5D1};
constexpr IconGlyph expandedChevron{0xE5CE};
constexpr IconGlyph collapsedChevron{0xE5CF};
constexpr IconGlyph hiddenLibrariesIcon{0xE8F5};
constexpr IconGlyph serverIcon{0xE875};

// These three keys are compared in several places (focus order, pointer rule, activation), so they
// are shared constants. A key built elsewhere with another spelling would find neither its focus
// node nor its action.
const QString kHome = QStringLiteral("home");
const QString kLibraries = QStringLiteral("libraries");
const QString kHiddenLibraries = QStringLiteral("hiddenLibraries");

// The entry key of each tab.
QString tabKey(NavigationTabId tab)
{
    // Discover goes by "home"; the other tabs use their enumerator's name, which tabOfKey() turns
    // back.
    return tab == NavigationTabId::discover ? kHome : enumName(tab);
}

// The way back from tabKey(), used by activate() for the keys that no earlier branch has taken.
std::optional<NavigationTabId> tabOfKey(const QString &key)
{
    if (key == kHome)
        return NavigationTabId::discover;
    // Libraries is a tab too, but its entry folds the section instead of opening a destination, so
    // it must not count as one here.
    if (key == kLibraries)
        return std::nullopt;
    const auto tab = enumFromName<NavigationTabId>(key);
    return tab;
}

} // namespace

// The key rule of a single entry: select activates it and right leaves for the content. Up and
// down come back ignored, which leaves them to the column's handleVerticalKey().
KeyResult handleRailItemKey(const AppKeyEvent &event, const std::function<void()> &onNavigateRight,
                            const std::function<void()> &onSelect)
{
    // Only the press acts; reacting to the release as well would run the action twice for one key
    // stroke.
    if (!event.isDown())
        return KeyResult::ignored;
    if (isSelectKey(event.logicalKey)) {
        // The key counts as handled even without a callback, so it does not go on to act somewhere
        // else.
        if (onSelect)
            onSelect();
        return KeyResult::handled;
    }
    if (isRightKey(event.logicalKey)) {
        if (onNavigateRight)
            onNavigateRight();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

SideNavigationRailState::SideNavigationRailState(QQuickItem *parent)
    : QQuickItem(parent),
      m_hoverExitTimer(std::make_unique<ClockTimer>()),
      m_focusTracker(std::make_unique<FocusMemoryTracker>(QStringLiteral("nav"))),
      m_entriesModel(new KeyedListModel(this)),
      m_libraryRowsModel(new KeyedListModel(this))
{
    // Fills the entries, the focus order and both models before any input arrives. No translations
    // are set yet, so the labels are empty until setTexts() rebuilds.
    rebuild();
}

SideNavigationRailState::~SideNavigationRailState()
{
    // Post-frame callbacks may still be queued with a pointer to this object; ending the life
    // makes their alive() check fail. The hover timer's callback has no such check, so the timer
    // is stopped as well.
    m_life.end();
    m_hoverExitTimer->stop();
}

void SideNavigationRailState::componentComplete()
{
    QQuickItem::componentComplete();
    // An item that was placed in a window before completion was passed over by itemChange(), so it
    // is attached here. One that gets its window later is attached there.
    if (window())
        attachToWindow(*window());
}

void SideNavigationRailState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // QML gives the item its attached objects only once it is complete.
    if (change == ItemSceneChange && value.window && isComponentComplete())
        attachToWindow(*value.window);
}

// May run again when the item moves to another window, so both connections are cut before new ones
// are made. Otherwise one focus change would be handled twice, or the input mode of the old window
// would still be followed.
void SideNavigationRailState::attachToWindow(QQuickWindow &window)
{
    // The column: a scope that never takes focus itself, holding the
    // vertical key rule.
    FocusNode *node = FocusNode::of(this, true);
    node->setScope(true);
    node->setKeyHandler([this](const AppKeyEvent &event) { return handleVerticalKey(event); });
    disconnect(m_columnFocusConnection);
    m_columnFocusConnection =
            connect(node, &FocusNode::hasFocusChanged, this, [this](bool hasFocus) { columnFocusChanged(hasFocus); });
    disconnect(m_inputModeConnection);
    if (FocusManager *manager = FocusManager::of(window)) {
        InputModeTracker *mode = &manager->inputMode();
        // Copies the tracker's mode and signals only on a real change. It also runs once directly
        // after connecting, because modeChanged reports later changes only and the current mode
        // would be missed.
        const auto follow = [this, mode] {
            if (m_keyboardMode == mode->isKeyboardMode())
                return;
            m_keyboardMode = mode->isKeyboardMode();
            Q_EMIT keyboardModeChanged();
        };
        m_inputModeConnection = connect(mode, &InputModeTracker::modeChanged, this, follow);
        follow();
    }
}

void SideNavigationRailState::columnFocusChanged(bool hasFocus)
{
    // m_focused is set from outside through setFocused(). When it is already true the main screen
    // has moved the focus here itself, and there is nothing to announce or redirect.
    if (!hasFocus || m_focused)
        return;
    // Focus walked in from the content (an arrow past its left edge, Tab):
    // the rail expands like a focus the main screen moves here, and an arrow
    // lands on the entry of the current destination, not on whichever entry
    // lies nearest to where the focus came from.
    Q_EMIT focusEntered();
    // focusKey() sets this flag around its request, so the focus is already going to a chosen
    // entry and must not be redirected to another.
    if (m_focusingEntry)
        return;
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    // The redirect waits until the frame after focusEntered, when the rail has had the chance to
    // react to it. The token guards against the rail being destroyed in between.
    const LifeGuard::Token life = m_life.token();
    scheduler->addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        // The most exact entry is tried first and home last. focusKey() answers false for a key
        // whose item is not in a window, and the loop then goes on to the next one.
        QStringList candidates = selectionKeys();
        candidates.append(kHome);
        for (const QString &key : std::as_const(candidates)) {
            if (focusKey(key))
                return;
        }
    });
    // Asks for a frame, so the callback does not have to wait for something else to cause one.
    scheduler->scheduleFrame();
}

qreal SideNavigationRailState::collapsedWidthForContext()
{
    return collapsedWidthFor(PlatformDetector::isTV());
}

FrameScheduler *SideNavigationRailState::frames() const
{
    // A scheduler set on the rail takes precedence over the window's. The result is null without a
    // window or a focus manager, and callers have to check for that.
    if (m_frames)
        return m_frames;
    if (window()) {
        if (FocusManager *manager = FocusManager::of(*window()))
            return &manager->frames();
    }
    return nullptr;
}

// ---- Inputs -----------------------------------------------------------------

void SideNavigationRailState::setInput(bool &field, bool value, void (SideNavigationRailState::*changed)())
{
    if (field == value)
        return;
    // Read before the field changes, because shouldExpand() may depend on that very field; the
    // comparison below needs the old answer.
    const bool expandedBefore = shouldExpand();
    field = value;
    // Sent before rebuild(), so a listener that asks for the entries at this moment still gets
    // those built from the old value. The entriesChanged at the end of rebuild() brings the new
    // ones.
    Q_EMIT(this->*changed)();
    if (expandedBefore != shouldExpand())
        expansionMoved();
    rebuild();
}

void SideNavigationRailState::setOffline(bool value)
{
    setInput(m_offline, value, &SideNavigationRailState::connectionChanged);
}
void SideNavigationRailState::setFocused(bool value)
{
    // The keys leave the rail under a resting pointer: the libraries stay as
    // they are shown, so nothing moves below the pointer.
    if (!value && m_focused && m_hovered && librarySectionOpen())
        m_pointerReachedLibraries = true;
    // Has to follow the step above. Once the focus is gone only the hover may be left, and
    // librarySectionOpen() then asks for m_pointerReachedLibraries; set later, the section would
    // close and open again.
    setInput(m_focused, value, &SideNavigationRailState::focusedChanged);
}
void SideNavigationRailState::setAlwaysExpanded(bool value)
{
    setInput(m_alwaysExpanded, value, &SideNavigationRailState::alwaysExpandedChanged);
}
void SideNavigationRailState::setReconnecting(bool value)
{
    setInput(m_reconnecting, value, &SideNavigationRailState::connectionChanged);
}
void SideNavigationRailState::setHasNetwork(bool value)
{
    setInput(m_hasNetwork, value, &SideNavigationRailState::connectionChanged);
}
void SideNavigationRailState::setHasLiveTv(bool value)
{
    setInput(m_hasLiveTv, value, &SideNavigationRailState::destinationsChanged);
}
void SideNavigationRailState::setShowExplore(bool value)
{
    setInput(m_showExplore, value, &SideNavigationRailState::destinationsChanged);
}
void SideNavigationRailState::setFullscreen(bool value)
{
    setInput(m_fullscreen, value, &SideNavigationRailState::fullscreenChanged);
}
void SideNavigationRailState::setHasNowPlaying(bool value)
{
    setInput(m_hasNowPlaying, value, &SideNavigationRailState::nowPlayingChanged);
}
void SideNavigationRailState::setNowPlayingAnimating(bool value)
{
    setInput(m_nowPlayingAnimating, value, &SideNavigationRailState::nowPlayingChanged);
}

// Does not go through setInput(), which reports an expansion change only when shouldExpand()
// changes. The width has to be announced here even if the rail stays collapsed.
void SideNavigationRailState::setTv(bool value)
{
    if (m_tv == value)
        return;
    m_tv = value;
    Q_EMIT tvChanged();
    expansionMoved(); // the collapsed width
    rebuild();
}

void SideNavigationRailState::setNowPlayingTitle(const QString &title)
{
    if (m_nowPlayingTitle == title)
        return;
    m_nowPlayingTitle = title;
    Q_EMIT nowPlayingChanged();
    rebuild();
}

QObject *SideNavigationRailState::texts() const
{
    return m_texts.data();
}

void SideNavigationRailState::setTexts(QObject *texts)
{
    // An object of another type becomes null here, which leaves the labels empty just as having no
    // translations does.
    auto *table = qobject_cast<i18n::Translations *>(texts);
    if (m_texts == table)
        return;
    m_texts = table;
    Q_EMIT textsChanged();
    rebuild();
}

// Changes the values in memory only; storing is left to flipLibrariesSection(). The comparison
// also ends a change notice from the settings that brings back values already applied here.
void SideNavigationRailState::setLibrarySettings(bool sectionExpanded, bool groupByServer)
{
    if (m_sectionExpanded == sectionExpanded && m_groupByServer == groupByServer)
        return;
    m_sectionExpanded = sectionExpanded;
    m_groupByServer = groupByServer;
    Q_EMIT librarySettingsChanged();
    rebuild();
}

void SideNavigationRailState::attachSettings(SettingsService *settings)
{
    m_settings = settings;
    if (!settings)
        return;
    // Reads both settings whichever of them changed; setLibrarySettings() drops the call when
    // neither differs.
    const auto read = [this] {
        setLibrarySettings(SettingsCatalogue::librariesSectionExpanded.readFrom(*m_settings),
                           SettingsCatalogue::groupLibrariesByServer.readFrom(*m_settings));
    };
    for (ObservableValueBase *value :
         {static_cast<ObservableValueBase *>(&SettingsCatalogue::librariesSectionExpanded.bindListenable(*settings)),
          static_cast<ObservableValueBase *>(&SettingsCatalogue::groupLibrariesByServer.bindListenable(*settings))}) {
        connect(value, &ObservableValueBase::changed, this, read);
    }
    // The connections report later changes only, so the stored values are fetched once now.
    read();
}

// Takes the list without comparing it to the old one, so each call rebuilds. The loading flag
// travels with the list, so the two cannot be seen out of step.
void SideNavigationRailState::setLibraries(QList<MediaLibrary> libraries, bool loading)
{
    m_libraries = std::move(libraries);
    m_librariesLoading = loading;
    rebuild();
}

void SideNavigationRailState::setHiddenLibraryKeys(QSet<QString> keys)
{
    m_hiddenKeys = std::move(keys);
    rebuild();
}

void SideNavigationRailState::setSelectedTab(int tab)
{
    // The number is checked before the cast, so an invalid one is ignored rather than stored as a
    // tab. The upper bound takes the enumerators to run from 0 without gaps.
    if (tab < 0 || tab >= int(enumValues<NavigationTabId>().size()) || tab == int(m_selectedTab))
        return;
    m_selectedTab = NavigationTabId(tab);
    Q_EMIT selectionChanged();
    // Called after the new tab is stored, because selectionMoved() compares the last focused entry
    // with the keys of the new selection.
    selectionMoved();
    rebuild();
}

void SideNavigationRailState::setSelectedLibraryKey(const QString &key)
{
    // An empty key means that no library is selected and is kept as nullopt, so that has_value()
    // alone answers the question.
    const std::optional<QString> value = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (value == m_selectedLibraryKey)
        return;
    m_selectedLibraryKey = value;
    Q_EMIT selectionChanged();
    selectionMoved();
    rebuild();
}

// ---- Expansion --------------------------------------------------------------

void SideNavigationRailState::setExpansion(bool hovered, bool touchExpanded)
{
    if (m_hovered == hovered && m_touchExpanded == touchExpanded)
        return;
    // Both answers are taken before the flags change. They can move separately: a tap on a rail
    // that is already wide through hover leaves the width alone but opens the libraries, as the
    // rail is then no longer held open by the pointer only.
    const bool expandedBefore = shouldExpand();
    const bool openBefore = librarySectionOpen();
    m_hovered = hovered;
    m_touchExpanded = touchExpanded;
    // The mark lasts for one hover. The next time the pointer comes in, the libraries stay closed
    // again until it reaches them.
    if (!hovered)
        m_pointerReachedLibraries = false;
    if (expandedBefore != shouldExpand() || openBefore != librarySectionOpen())
        expansionMoved();
    else
        Q_EMIT expansionChanged();
}

void SideNavigationRailState::expansionMoved()
{
    Q_EMIT expansionChanged();
    // The libraries section opens and closes with the rail.
    Q_EMIT entriesChanged();
}

// Reports the state only when it differs from the one last reported. Because that value is kept
// apart from the flags, selectionMoved() can change the expansion now and tell about it a frame
// later.
void SideNavigationRailState::notifyInteraction()
{
    const bool expanded = interactionExpanded();
    if (expanded == m_lastInteractionExpanded)
        return;
    m_lastInteractionExpanded = expanded;
    Q_EMIT interactionExpandedChanged(expanded);
}

void SideNavigationRailState::pointerEntered()
{
    // Cancels an exit still waiting, so a pointer that leaves and returns within the delay does
    // not make the rail collapse.
    m_hoverExitTimer->stop();
    // A pointer takes over from a touch expansion: the touch flag is cleared and the hover alone
    // holds the rail open from here on.
    if (!m_hovered || m_touchExpanded) {
        setExpansion(true, false);
        notifyInteraction();
    }
}

// Decides when a hover may open the libraries. Opening pushes down whatever lies after the
// Libraries entry, so it waits until the pointer is on that entry, above it or inside the section,
// where nothing moves away from under it.
void SideNavigationRailState::pointerOverEntry(const QString &key)
{
    if (m_pointerReachedLibraries)
        return;
    const qsizetype at = m_focusOrder.indexOf(key);
    const qsizetype libraries = m_focusOrder.indexOf(kLibraries);
    // Rows of the section stand after "libraries" in the focus order, so the position test below
    // would turn them down; they are recognised by their key instead.
    const bool inSection = key == kHiddenLibraries || key.startsWith(QStringLiteral("library:"))
            || key.startsWith(QStringLiteral("serverHeader:"));
    // With the order home, libraries, search, the positions are 0, 1 and 2: home and libraries
    // pass, search does not. Offline there is no "libraries" key, its index is -1 and nothing
    // opens.
    if (!inSection && (at < 0 || libraries < 0 || at > libraries))
        return;
    const bool openBefore = librarySectionOpen();
    m_pointerReachedLibraries = true;
    // The mark alone does not open a section that is folded in the settings, so QML is told only
    // when the answer really changed.
    if (openBefore != librarySectionOpen())
        Q_EMIT entriesChanged();
}

// The section needs to be unfolded and the rail to be wide. If hover is the only thing that holds
// the rail open, the pointer must also have reached the libraries; focus, touch or a permanently
// wide rail show them at once.
bool SideNavigationRailState::librarySectionOpen() const
{
    const bool pointerOnly = m_hovered && !m_touchExpanded && !m_alwaysExpanded && !m_focused;
    return m_sectionExpanded && shouldExpand() && (!pointerOnly || m_pointerReachedLibraries);
}

void SideNavigationRailState::pointerExited()
{
    m_hoverExitTimer->stop();
    // Collapsing is delayed, and each further exit starts the delay anew. The touch flag is read
    // when the timer fires, so a tap made in the meantime keeps its effect.
    m_hoverExitTimer->start(kRailHoverExitMs, [this] {
        if (!m_hovered)
            return;
        setExpansion(false, m_touchExpanded);
        notifyInteraction();
    });
}

void SideNavigationRailState::tapCollapsed()
{
    if (m_touchExpanded)
        return;
    // Only the touch flag changes; the hover state is passed through as it is, here and in
    // tapOutside(), so a rail under the pointer stays open by hover after the touch expansion
    // ends.
    setExpansion(m_hovered, true);
    notifyInteraction();
}

void SideNavigationRailState::tapOutside()
{
    if (!m_touchExpanded)
        return;
    setExpansion(m_hovered, false);
    notifyInteraction();
}

void SideNavigationRailState::selectionMoved()
{
    // A destination chosen while the rail had no focus (a click, a page's
    // link) is where the keys come back to: the entry used last before it
    // would lead them astray. (The focus a hidden tab leaves behind may fall
    // on an entry of the collapsed rail after this: that entry does not count.)
    // So is one chosen elsewhere while the rail holds the focus on another
    // entry (offline and back moves the selection from Downloads to Home).
    const std::optional<QString> last = m_focusTracker->lastFocusedKey();
    // Example: select pressed on "search" in the focused rail leaves "search" as the last key,
    // which is among the new selection's keys, so the focus memory stays valid. After a click
    // without focus the flag is set, and lastFocusedKey() answers empty until focusKey() succeeds.
    if (!m_focused || !last || !selectionKeys().contains(*last))
        m_chosenWithoutFocus = true;
    // Choosing a destination ends a touch expansion; without one there is nothing more to do.
    if (!m_touchExpanded)
        return;
    const bool before = interactionExpanded();
    setExpansion(m_hovered, false);
    // Something else, such as the pointer, still holds the rail open, so there is no change to
    // report.
    if (before == interactionExpanded())
        return;
    // Told after the frame that shows the new destination, if still on screen.
    FrameScheduler *scheduler = frames();
    // Without a scheduler there is no frame to wait for, so the change is reported at once rather
    // than lost.
    if (!scheduler) {
        notifyInteraction();
        return;
    }
    const LifeGuard::Token life = m_life.token();
    scheduler->addPostFrameCallback([this, life] {
        if (life.alive())
            notifyInteraction();
    });
    scheduler->scheduleFrame();
}

// ---- Entries ----------------------------------------------------------------

void SideNavigationRailState::rebuild()
{
    // Builds everything from the stored inputs, in an order that matters: first the entries and
    // the library section, then the focus order made of both, then the pruning of focus nodes, and
    // last the models and the signal. Anything that reads m_entries or m_section before those
    // steps gets the previous state.
    const i18n::Translations *texts = m_texts.data();
    // Gives an empty string while no translations are set, so that the entries exist with their
    // keys and icons before any text does.
    const auto text = [texts](auto get) { return texts ? get(*texts) : QString(); };
    // Tab entries take their icon and label from the tab table.
    const auto tabEntry = [&](NavigationTabId tab) {
        const NavigationTab &row = navigationTab(tab);
        Entry entry;
        entry.key = tabKey(tab);
        entry.kind = EntryKind::tab;
        entry.tab = tab;
        entry.icon = row.icon.codePoint;
        entry.label = texts ? row.label(*texts) : QString();
        entry.selected = m_selectedTab == tab;
        return entry;
    };

    QList<Entry> entries;
    // Offline the list is reconnect, downloads and settings. The entries that need a server are
    // left out entirely rather than disabled, so the arrows do not stop at them.
    if (m_offline) {
        Entry reconnect;
        reconnect.key = QStringLiteral("reconnect");
        reconnect.kind = EntryKind::reconnect;
        reconnect.icon = (m_reconnecting ? reconnectingIcon : reconnectIcon).codePoint;
        reconnect.label = text([](const i18n::Translations &t) { return t.common()->reconnect(); });
        reconnect.subtitle = text([this](const i18n::Translations &t) {
            return m_hasNetwork ? t.common()->offlineNoServer() : t.common()->offlineNoNetwork();
        });
        reconnect.busy = m_reconnecting;
        entries.append(reconnect);
    } else {
        entries.append(tabEntry(NavigationTabId::discover));
        if (m_tv && m_hasNowPlaying) {
            Entry nowPlaying;
            nowPlaying.key = QStringLiteral("nowPlaying");
            nowPlaying.kind = EntryKind::nowPlaying;
            nowPlaying.icon = nowPlayingIcon.codePoint;
            nowPlaying.label = text([](const i18n::Translations &t) { return t.music()->nowPlaying(); });
            nowPlaying.subtitle = m_nowPlayingTitle;
            entries.append(nowPlaying);
        }
        Entry libraries = tabEntry(NavigationTabId::libraries);
        // Keeps the key, icon and label of its tab but gets its own kind, by which entriesForQml()
        // adds the chevron and gives up the selection fill to a library row.
        libraries.kind = EntryKind::libraries;
        entries.append(libraries);
        if (m_hasLiveTv) {
            entries.append(tabEntry(NavigationTabId::liveTv));
        }
        if (m_showExplore) {
            entries.append(tabEntry(NavigationTabId::explore));
        }
        entries.append(tabEntry(NavigationTabId::search));
    }
    // Downloads stay on every device but an Apple TV, which this never is.
    entries.append(tabEntry(NavigationTabId::downloads));
    entries.append(tabEntry(NavigationTabId::settings));
    m_entries = entries;

    // Kept outside m_entries, since QML fetches it separately through fullscreenEntryForQml(). It
    // still closes the focus order below, so Down reaches it after the other entries.
    m_fullscreenEntry = Entry{};
    m_fullscreenEntry.key = QStringLiteral("fullscreen");
    m_fullscreenEntry.kind = EntryKind::fullscreen;
    m_fullscreenEntry.icon = (m_fullscreen ? exitFullscreenIcon : fullscreenIcon).codePoint;
    m_fullscreenEntry.label = m_fullscreen
            ? text([](const i18n::Translations &t) { return t.common()->exitFullscreen(); })
            : text([](const i18n::Translations &t) { return t.common()->fullscreen(); });

    // The libraries section (online only).
    RailLibrarySectionInput input;
    // Offline the section is built from an empty list that is not loading. m_libraries itself
    // stays untouched, so the libraries are back with the first rebuild after the connection
    // returns.
    input.libraries = m_offline ? QList<MediaLibrary>{} : m_libraries;
    input.loading = m_librariesLoading && !m_offline;
    input.hiddenKeys = m_hiddenKeys;
    input.sectionExpanded = m_sectionExpanded;
    input.groupByServer = m_groupByServer;
    input.hiddenExpanded = m_hiddenLibrariesExpanded;
    m_section = RailLibrarySection::build(input, m_collapsedServerGroups);

    // Focus order and the keys that may keep a node.
    QStringList order;
    // The fixed keys are valid even while their entry is not shown, so the node of "home" survives
    // a time offline. Others, such as "explore" or "nowPlaying", count only while their entry is
    // in the list.
    QSet<QString> valid{kHome,
                        kLibraries,
                        QStringLiteral("search"),
                        QStringLiteral("settings"),
                        QStringLiteral("reconnect"),
                        QStringLiteral("fullscreen"),
                        QStringLiteral("downloads")};
    for (const Entry &entry : std::as_const(m_entries)) {
        order.append(entry.key);
        valid.insert(entry.key);
        // The section's keys go in right behind "libraries", so that Down from that entry walks
        // through the library rows before it reaches the next tab.
        if (entry.key == kLibraries && !m_offline)
            order.append(m_section.focusOrder);
    }
    order.append(m_fullscreenEntry.key);
    // Library keys are not valid offline, so their nodes are dropped below and created again by
    // focusAnchor() when the rows return.
    if (!m_offline)
        valid.unite(m_section.validKeys);
    m_focusOrder = order;
    m_focusTracker->pruneExcept(valid);
    // Both models are filled from the functions QML can call too, so rows and direct reads agree.
    // This must come after m_entries and m_section have been renewed.
    m_entriesModel->setItems(entriesForQml());
    m_libraryRowsModel->setItems(librarySectionForQml().value(QStringLiteral("rows")).toList());
    Q_EMIT entriesChanged();
}

QVariantList SideNavigationRailState::entriesForQml() const
{
    QVariantList list;
    const bool librarySelected = m_selectedLibraryKey.has_value();
    for (const Entry &entry : m_entries) {
        // "tab" is -1 for an entry without a tab, such as reconnect or now playing.
        QVariantMap map{{QStringLiteral("key"), entry.key},
                        {QStringLiteral("kind"), int(entry.kind)},
                        {QStringLiteral("tab"), entry.tab ? int(*entry.tab) : -1},
                        {QStringLiteral("icon"), entry.icon},
                        {QStringLiteral("label"), entry.label},
                        {QStringLiteral("subtitle"), entry.subtitle},
                        {QStringLiteral("selected"), entry.selected},
                        {QStringLiteral("busy"), entry.busy}};
        // The libraries entry leaves its selection fill to the selected
        // library's row; every fill gives way to focus while the rail has it.
        map.insert(QStringLiteral("suppressSelection"),
                   m_focused || (entry.kind == EntryKind::libraries && librarySelected));
        // The chevron follows the stored fold setting, not librarySectionOpen(). It can therefore
        // show an unfolded section while a hover has not opened it yet.
        if (entry.kind == EntryKind::libraries) {
            map.insert(QStringLiteral("trailingIcon"),
                       (m_sectionExpanded ? expandedChevron : collapsedChevron).codePoint);
        }
        list.append(map);
    }
    return list;
}

QVariantMap SideNavigationRailState::fullscreenEntryForQml() const
{
    return {{QStringLiteral("key"), m_fullscreenEntry.key},
            {QStringLiteral("kind"), int(m_fullscreenEntry.kind)},
            {QStringLiteral("icon"), m_fullscreenEntry.icon},
            {QStringLiteral("label"), m_fullscreenEntry.label}};
}

// Flattens the section into one list: visible rows, then the header of the hidden libraries, then
// the hidden rows. Server headers stand in the same list and are told apart by "kind".
QVariantMap SideNavigationRailState::librarySectionForQml() const
{
    const i18n::Translations *texts = m_texts.data();
    QVariantList rows;
    const auto addRows = [&](const QList<LibraryNavRow> &section) {
        for (const LibraryNavRow &row : section) {
            if (row.kind == LibraryNavRow::Kind::serverHeader) {
                // The set holds the folded groups only, so a server seen for the first time starts
                // open.
                const bool open = !m_collapsedServerGroups.contains(row.groupKey());
                rows.append(QVariantMap{
                        {QStringLiteral("kind"), int(LibraryRowKind::serverHeader)},
                        {QStringLiteral("key"), row.key()},
                        {QStringLiteral("label"), row.serverName},
                        {QStringLiteral("icon"), serverIcon.codePoint},
                        {QStringLiteral("serverId"), row.serverId},
                        {QStringLiteral("expanded"), open},
                        {QStringLiteral("chevron"), (open ? expandedChevron : collapsedChevron).codePoint}});
                continue;
            }
            // The library key stays stored while another tab is selected, so the tab has to be
            // checked too; otherwise a library would look selected next to the search tab.
            const bool selected = m_selectedTab == NavigationTabId::libraries && m_selectedLibraryKey
                    && *m_selectedLibraryKey == row.library.globalKey();
            rows.append(QVariantMap{{QStringLiteral("kind"), int(LibraryRowKind::library)},
                                    {QStringLiteral("key"), row.key()},
                                    {QStringLiteral("label"), row.library.name},
                                    {QStringLiteral("icon"), libraryIcon(enumName(row.library.kind)).codePoint},
                                    {QStringLiteral("serverName"),
                                     row.showServerName ? row.library.serverName.value_or(QString()) : QString()},
                                    {QStringLiteral("selected"), selected},
                                    {QStringLiteral("suppressSelection"), m_focused}});
        }
    };
    addRows(m_section.visibleRows);
    // The header appears only if there are hidden libraries. Its rows are added without asking the
    // fold flag here, as that flag was already handed to RailLibrarySection::build().
    if (m_section.hiddenCount > 0) {
        rows.append(QVariantMap{
                {QStringLiteral("kind"), int(LibraryRowKind::hiddenHeader)},
                {QStringLiteral("key"), kHiddenLibraries},
                {QStringLiteral("label"),
                 texts ? texts->libraries()->hiddenLibrariesCount({.count = m_section.hiddenCount}) : QString()},
                {QStringLiteral("icon"), hiddenLibrariesIcon.codePoint},
                {QStringLiteral("expanded"), m_hiddenLibrariesExpanded},
                {QStringLiteral("chevron"),
                 (m_hiddenLibrariesExpanded ? expandedChevron : collapsedChevron).codePoint}});
        addRows(m_section.hiddenRows);
    }
    LibraryBody body = LibraryBody::rows;
    // Translates the section's own state into the enum QML knows; a new body kind needs a case
    // here, or it would be shown as rows.
    switch (m_section.body) {
    case RailLibrarySection::Body::spinner:
        body = LibraryBody::spinner;
        break;
    case RailLibrarySection::Body::empty:
        body = LibraryBody::empty;
        break;
    case RailLibrarySection::Body::rows:
        body = LibraryBody::rows;
        break;
    }
    // "open" is worked out at the time of the call and is not stored by rebuild(). That is why
    // expansionMoved() only has to emit entriesChanged for QML to get the new value.
    return {{QStringLiteral("body"), int(body)},
            {QStringLiteral("open"), librarySectionOpen()},
            {QStringLiteral("emptyText"), texts ? texts->libraries()->noLibrariesFound() : QString()},
            {QStringLiteral("rows"), rows}};
}

// ---- Focus ------------------------------------------------------------------

QQuickItem *SideNavigationRailState::focusAnchor(const QString &key)
{
    // Has to be asked before get(), which creates a node for an unknown key. Only a new node
    // receives the key handler; the key is copied into it, because the handler outlives this call.
    const bool known = m_focusTracker->contains(key);
    FocusNode *node = m_focusTracker->get(key);
    if (!known) {
        node->setKeyHandler([this, key](const AppKeyEvent &event) {
            return handleRailItemKey(
                    event, [this] { Q_EMIT focusContent(); }, [this, key] { activate(key); });
        });
    }
    return node->item();
}

QObject *SideNavigationRailState::focusNode(const QString &key)
{
    // Goes through focusAnchor(), so a node first asked for here gets its key handler as well.
    return FocusNode::of(focusAnchor(key));
}

// Empty after a destination was chosen without the focus, so focusActiveItem() moves on to the
// entry of the selection. handleVerticalKey() asks the tracker directly instead, since an arrow
// starts from the entry that really has the focus.
QString SideNavigationRailState::lastFocusedKey() const
{
    if (m_chosenWithoutFocus)
        return {};
    return m_focusTracker->lastFocusedKey().value_or(QString());
}

FocusNode *SideNavigationRailState::attachedNode(const QString &key)
{
    // contains() comes first so that a mere question does not create a node. A node whose item is
    // in no window counts as absent, since it could not show the focus.
    if (key.isEmpty() || !m_focusTracker->contains(key))
        return nullptr;
    FocusNode *node = m_focusTracker->get(key);
    return node->item()->window() ? node : nullptr;
}

bool SideNavigationRailState::focusKey(const QString &key)
{
    FocusNode *node = attachedNode(key);
    if (!node)
        return false;
    // The flag tells columnFocusChanged() that this focus change is intended. The former value is
    // put back rather than false, so a nested call does not clear the flag for the outer one.
    const bool wasFocusing = std::exchange(m_focusingEntry, true);
    const bool focused = node->requestFocus();
    m_focusingEntry = wasFocusing;
    if (!focused)
        return false;
    // Cleared only after the focus has really moved: from now on the last focused entry is again
    // the right place to return to.
    m_chosenWithoutFocus = false;
    scrollItemToCenter(node->item());
    return true;
}

// The keys under which the current destination can be found, most exact first. For library "a:1"
// in an unfolded section that is "library:visible:a:1", then the "library:hidden:" key if the
// hidden ones are unfolded, then "libraries". In a folded section only "libraries" is left.
QStringList SideNavigationRailState::selectionKeys() const
{
    if (m_selectedTab != NavigationTabId::libraries)
        return {tabKey(m_selectedTab)};
    QStringList keys;
    if (m_selectedLibraryKey && m_sectionExpanded) {
        keys.append(QStringLiteral("library:visible:") + *m_selectedLibraryKey);
        if (m_hiddenLibrariesExpanded)
            keys.append(QStringLiteral("library:hidden:") + *m_selectedLibraryKey);
    }
    keys.append(kLibraries);
    return keys;
}

void SideNavigationRailState::focusActiveItem(const QString &targetKey)
{
    // The caller's wish comes first, then the entry used last, the selection and home. The first
    // two may be empty strings, which attachedNode() turns down, so they need no check here.
    QStringList candidates{targetKey, lastFocusedKey()};
    candidates.append(selectionKeys());
    candidates.append(kHome);
    for (const QString &key : std::as_const(candidates)) {
        if (focusKey(key))
            return;
    }
}

void SideNavigationRailState::focusHomeItem()
{
    focusKey(kHome);
}

void SideNavigationRailState::reloadLibraries()
{
    Q_EMIT reloadLibrariesRequested();
}

KeyResult SideNavigationRailState::handleVerticalKey(const AppKeyEvent &event)
{
    if (!event.isDown() || !(isUpKey(event.logicalKey) || isDownKey(event.logicalKey)))
        return KeyResult::ignored;
    // Without a remembered key, or with one that has left the focus order, there is no position to
    // start from and the key is passed on.
    const std::optional<QString> last = m_focusTracker->lastFocusedKey();
    const qsizetype index = last ? m_focusOrder.indexOf(*last) : -1;
    if (index < 0)
        return KeyResult::ignored;
    const qsizetype next = index + (isDownKey(event.logicalKey) ? 1 : -1);
    // The order does not wrap. Up on index 0 gives -1 and is reported as handled, so the focus
    // stays on the first entry instead of leaving the rail; Down on the last one ends the same
    // way.
    if (next < 0 || next >= m_focusOrder.size())
        return KeyResult::handled;
    const QString &key = m_focusOrder.at(next);
    // The order may name a row that has not asked for its node yet; creating one here would move
    // the focus to an item nobody shows.
    if (!m_focusTracker->contains(key))
        return KeyResult::ignored;
    FocusNode *node = m_focusTracker->get(key);
    if (!node->requestFocus())
        return KeyResult::ignored;
    scrollItemToCenter(node->item());
    return KeyResult::handled;
}

// ---- Activation -------------------------------------------------------------

void SideNavigationRailState::flipLibrariesSection()
{
    const bool expanded = !m_sectionExpanded;
    // Applied in memory first, so the rail answers at once while the write runs on its own.
    // Without settings, or if the write fails, the new state still holds for this object.
    setLibrarySettings(expanded, m_groupByServer);
    if (m_settings) {
        runDetached(m_settings->write(SettingsCatalogue::librariesSectionExpanded, expanded),
                    QStringLiteral("SideNavigationRail: storing \"libraries_section_expanded\" failed"));
    }
}

// Unlike the fold state of the whole section, this one is kept in memory only.
void SideNavigationRailState::toggleHiddenLibraries()
{
    m_hiddenLibrariesExpanded = !m_hiddenLibrariesExpanded;
    rebuild();
}

void SideNavigationRailState::toggleServerGroup(const QString &headerKey)
{
    const QString prefix = QStringLiteral("serverHeader:");
    if (!headerKey.startsWith(prefix))
        return;
    const QString group = headerKey.mid(prefix.size());
    // remove() tells whether the group was folded; if it was not, it gets folded. For
    // "serverHeader:abc" the set holds "abc", the form that librarySectionForQml() looks up
    // through groupKey().
    if (!m_collapsedServerGroups.remove(group))
        m_collapsedServerGroups.insert(group);
    rebuild();
}

// The single place where a key becomes an action, reached by the select key through the handler
// set in focusAnchor(). The special keys are tested before the tabs, so a key that falls through
// must name a plain tab.
void SideNavigationRailState::activate(const QString &key)
{
    if (key == kLibraries) {
        // What the user sees flips: a section the pointer has not opened yet
        // (it opens once the pointer rests on the entry) opens at once and
        // stays so, rather than being folded unseen.
        const bool shown = librarySectionOpen();
        if (!shown)
            m_pointerReachedLibraries = true;
        // If the section is unfolded and the rail wide, only the pointer rule held it closed, and
        // the mark just set opens it. In the other cases the setting flips: a section shown is
        // folded, and a folded one unfolds and shows at once in a wide rail, thanks to that mark.
        if (!shown && m_sectionExpanded && shouldExpand())
            Q_EMIT entriesChanged();
        else
            flipLibrariesSection();
    } else if (key == kHiddenLibraries) {
        toggleHiddenLibraries();
    } else if (key.startsWith(QStringLiteral("serverHeader:"))) {
        toggleServerGroup(key);
    } else if (key.startsWith(QStringLiteral("library:"))) {
        // "library:<section>:<global key>"; the global key may hold colons.
        const qsizetype sectionEnd = key.indexOf(QLatin1Char(':'), 8);
        // The search starts at 8, the length of "library:". In "library:visible:srv:5" the next
        // colon is at 15, so "srv:5" is sent whole. Without a second colon the result is -1 and
        // nothing is sent.
        if (sectionEnd > 0)
            Q_EMIT librarySelected(key.mid(sectionEnd + 1));
    } else if (key == QStringLiteral("reconnect")) {
        // While an attempt is running the entry stays in place but does nothing, so pressing it
        // again does not ask for a second one.
        if (!m_reconnecting)
            Q_EMIT reconnect();
    } else if (key == QStringLiteral("fullscreen")) {
        Q_EMIT toggleFullscreenRequested();
    } else if (key == QStringLiteral("nowPlaying")) {
        Q_EMIT nowPlayingRequested();
    } else if (const auto tab = tabOfKey(key)) {
        Q_EMIT destinationSelected(int(*tab));
    }
}

} // namespace zorvan
