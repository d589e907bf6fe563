#pragma once

#include "app/focus/focus_memory.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_hub.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/bars/rail_library_section.h"
#include "app/widgets/keyed_list_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan::i18n {
class Translations;
}

namespace zorvan {

class ClockTimer;
class FocusNode;
class FrameScheduler;
class SettingsService;

// The rail's widths: collapsed 48 on a TV, else 80; expanded 220. Every row
// of the expanded rail is 196 wide (220 less 12 of padding on each side).
inline constexpr qreal kRailExpandedWidth = 220;
inline constexpr qreal kRailRowWidth = 196;
inline constexpr int kRailAnimationMs = 250;
inline constexpr int kRailHoverExitMs = 150;

// The key rule of every rail row and library header: a select key-down runs
// `onSelect`, an Arrow Right key-down `onNavigateRight`, both handled; every
// other event is ignored, so Up and Down reach the rail's column and Back the
// main screen.
KeyResult handleRailItemKey(const AppKeyEvent &event, const std::function<void()> &onNavigateRight,
                            const std::function<void()> &onSelect);

// The state of the side navigation rail (SideNavigationRail.qml draws it):
// which entries show, when it expands (pinned, hovered, tapped or focused),
// its focus memory with one node per entry and the vertical key rule. It
// shows the selection it is given and reports choices through its signals;
// the main screen owns the current tab. UI thread only.
class SideNavigationRailState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs from the main screen. Tabs are NavigationTabId positions.
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectionChanged)
    // The selected library's global key; empty for none.
    Q_PROPERTY(QString selectedLibraryKey READ selectedLibraryKey WRITE setSelectedLibraryKey NOTIFY selectionChanged)
    Q_PROPERTY(bool isOffline READ isOffline WRITE setOffline NOTIFY connectionChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool alwaysExpanded READ alwaysExpanded WRITE setAlwaysExpanded NOTIFY alwaysExpandedChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting WRITE setReconnecting NOTIFY connectionChanged)
    // Offline for want of a network (else no server answers): the second
    // line under "Reconnect" says which.
    Q_PROPERTY(bool hasNetwork READ hasNetwork WRITE setHasNetwork NOTIFY connectionChanged)
    Q_PROPERTY(bool hasLiveTv READ hasLiveTv WRITE setHasLiveTv NOTIFY destinationsChanged)
    Q_PROPERTY(bool showExplore READ showExplore WRITE setShowExplore NOTIFY destinationsChanged)
    Q_PROPERTY(bool isFullscreen READ isFullscreen WRITE setFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool isTv READ isTv WRITE setTv NOTIFY tvChanged)
    // The now-playing entry (TV, online, music playing something).
    Q_PROPERTY(bool hasNowPlaying READ hasNowPlaying WRITE setHasNowPlaying NOTIFY nowPlayingChanged)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle WRITE setNowPlayingTitle NOTIFY nowPlayingChanged)
    Q_PROPERTY(bool nowPlayingAnimating READ nowPlayingAnimating WRITE setNowPlayingAnimating NOTIFY nowPlayingChanged)
    // "libraries_section_expanded" and "group_libraries_by_server".
    Q_PROPERTY(bool librariesSectionExpanded READ librariesSectionExpanded NOTIFY librarySettingsChanged)
    Q_PROPERTY(bool groupLibrariesByServer READ groupLibrariesByServer NOTIFY librarySettingsChanged)
    // The table the labels come from (Texts.current).
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)

    // Derived.
    Q_PROPERTY(bool shouldExpand READ shouldExpand NOTIFY expansionChanged)
    Q_PROPERTY(bool interactionExpanded READ interactionExpanded NOTIFY expansionChanged)
    Q_PROPERTY(bool isHovered READ isHovered NOTIFY expansionChanged)
    Q_PROPERTY(bool isTouchExpanded READ isTouchExpanded NOTIFY expansionChanged)
    Q_PROPERTY(qreal collapsedWidth READ collapsedWidth NOTIFY tvChanged)
    Q_PROPERTY(qreal targetWidth READ targetWidth NOTIFY expansionChanged)
    // One map per entry of the scrolling list, top to bottom (see entries()),
    // keyed by the entry's key: a row lives as long as its key stays.
    Q_PROPERTY(zorvan::KeyedListModel *entries READ entriesModel CONSTANT)
    // The full-screen entry at the bottom.
    Q_PROPERTY(QVariantMap fullscreenEntry READ fullscreenEntryForQml NOTIFY entriesChanged)
    // The libraries section: body (a LibraryBody), rows (each of a
    // LibraryRowKind), counts.
    Q_PROPERTY(QVariantMap librarySection READ librarySectionForQml NOTIFY entriesChanged)
    Q_PROPERTY(QStringList focusOrder READ focusOrder NOTIFY entriesChanged)
    // The section's rows as a model whose rows live as long as their keys stay.
    Q_PROPERTY(QAbstractItemModel *libraryRowsModel READ libraryRowsModel CONSTANT)
    // The window's input mode: focus fills show only in keyboard mode.
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)

public:
    // The kind of an entry of the list; a tab entry has its `tab`.
    enum class EntryKind { tab, nowPlaying, reconnect, libraries, fullscreen };
    Q_ENUM(EntryKind)
    // What the libraries section shows: a spinner, "No libraries found" or its rows.
    enum class LibraryBody { spinner, empty, rows };
    Q_ENUM(LibraryBody)
    // A row of the libraries section: a server's header, a library, or the
    // header of the hidden libraries.
    enum class LibraryRowKind { serverHeader, library, hiddenHeader };
    Q_ENUM(LibraryRowKind)

    explicit SideNavigationRailState(QQuickItem *parent = nullptr);
    ~SideNavigationRailState() override;

    // One entry of the list. `tab` is set for tab entries.
    struct Entry
    {
        QString key;
        EntryKind kind = EntryKind::tab;
        std::optional<NavigationTabId> tab;
        quint32 icon = 0;
        QString label;
        QString subtitle;
        bool selected = false;
        bool busy = false; // reconnecting: a spinner, activation does nothing
    };

    // The settings the rail reads and the one it writes (Libraries flips
    // "libraries_section_expanded"); followed while attached.
    void attachSettings(SettingsService *settings);
    // The libraries provider's list and load state, and the hidden set.
    void setLibraries(QList<MediaLibrary> libraries, bool loading);
    void setHiddenLibraryKeys(QSet<QString> keys);
    // After-frame work; by default the window's focus manager's frames.
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }

    int selectedTab() const { return int(m_selectedTab); }
    void setSelectedTab(int tab);
    QString selectedLibraryKey() const { return m_selectedLibraryKey.value_or(QString()); }
    void setSelectedLibraryKey(const QString &key);
    bool isOffline() const { return m_offline; }
    void setOffline(bool value);
    bool isFocused() const { return m_focused; }
    void setFocused(bool value);
    bool alwaysExpanded() const { return m_alwaysExpanded; }
    void setAlwaysExpanded(bool value);
    bool isReconnecting() const { return m_reconnecting; }
    void setReconnecting(bool value);
    bool hasNetwork() const { return m_hasNetwork; }
    void setHasNetwork(bool value);
    bool hasLiveTv() const { return m_hasLiveTv; }
    void setHasLiveTv(bool value);
    bool showExplore() const { return m_showExplore; }
    void setShowExplore(bool value);
    bool isFullscreen() const { return m_fullscreen; }
    void setFullscreen(bool value);
    bool isTv() const { return m_tv; }
    void setTv(bool value);
    bool hasNowPlaying() const { return m_hasNowPlaying; }
    void setHasNowPlaying(bool value);
    QString nowPlayingTitle() const { return m_nowPlayingTitle; }
    void setNowPlayingTitle(const QString &title);
    bool nowPlayingAnimating() const { return m_nowPlayingAnimating; }
    void setNowPlayingAnimating(bool value);
    bool librariesSectionExpanded() const { return m_sectionExpanded; }
    bool groupLibrariesByServer() const { return m_groupByServer; }
    // Without attached settings (tests, the failure view's preview) the
    // values are set here.
    void setLibrarySettings(bool sectionExpanded, bool groupByServer);
    QObject *texts() const;
    void setTexts(QObject *texts);

    bool shouldExpand() const { return m_alwaysExpanded || m_hovered || m_touchExpanded || m_focused; }
    bool interactionExpanded() const { return m_hovered || m_touchExpanded; }
    bool isHovered() const { return m_hovered; }
    bool isTouchExpanded() const { return m_touchExpanded; }
    qreal collapsedWidth() const { return collapsedWidthFor(m_tv); }
    qreal targetWidth() const { return shouldExpand() ? kRailExpandedWidth : collapsedWidth(); }
    // 48 on a TV, else 80: the content's offset beside the collapsed rail.
    static qreal collapsedWidthFor(bool tv) { return tv ? 48 : 80; }
    static qreal collapsedWidthForContext();

    const QList<Entry> &entries() const { return m_entries; }
    const Entry &fullscreenEntry() const { return m_fullscreenEntry; }
    const RailLibrarySection &librarySection() const { return m_section; }
    QStringList focusOrder() const { return m_focusOrder; }
    QVariantList entriesForQml() const;
    QVariantMap fullscreenEntryForQml() const;
    QVariantMap librarySectionForQml() const;
    KeyedListModel *entriesModel() const { return m_entriesModel; }
    QAbstractItemModel *libraryRowsModel() const { return m_libraryRowsModel; }

    // The focus memory ("nav_<key>" nodes).
    FocusMemoryTracker &focusTracker() { return *m_focusTracker; }
    // The anchor Item of an entry's node, which its row places inside itself;
    // made with its key handler on first request.
    Q_INVOKABLE QQuickItem *focusAnchor(const QString &key);
    // The node of an entry (its `hasFocus` drives the row's focus fill).
    Q_INVOKABLE QObject *focusNode(const QString &key);
    bool keyboardMode() const { return m_keyboardMode; }
    // The key of the entry that had focus last; empty for none, and empty
    // after a destination was chosen while the rail had no focus (a click, a
    // page's link) until the rail focuses an entry again: the keys then come
    // back to the destination, not to an entry used before it.
    Q_INVOKABLE QString lastFocusedKey() const;
    // Focuses the best entry: `targetKey`, the last focused one, the one
    // showing the selection, else "home"; only nodes on screen qualify.
    Q_INVOKABLE void focusActiveItem(const QString &targetKey = {});
    // Focuses "home" when it is on screen.
    Q_INVOKABLE void focusHomeItem();
    // Asks the libraries provider for a new list.
    Q_INVOKABLE void reloadLibraries();

    // Pointer and touch.
    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void pointerExited();
    // The pointer is over the entry `key`. While only the pointer expands the
    // rail, the libraries section opens once the pointer is over "Libraries",
    // an entry above it or the section, so that nothing below the pointer
    // moves: a click lands on the entry the user aimed at.
    Q_INVOKABLE void pointerOverEntry(const QString &key);
    // The libraries section is open (the setting is on and the rail expanded,
    // and the pointer, if it alone expands the rail, has reached the section).
    bool librarySectionOpen() const;
    Q_INVOKABLE void tapCollapsed();
    Q_INVOKABLE void tapOutside();
    // Opens or closes the group of hidden libraries.
    Q_INVOKABLE void toggleHiddenLibraries();
    // Collapses or opens the group of a server header ("serverHeader:<section>:<id>").
    Q_INVOKABLE void toggleServerGroup(const QString &headerKey);
    // Activation of an entry, a library header or a library row by key.
    Q_INVOKABLE void activate(const QString &key);
    // Arrow Up and Down along the focus order (the column's handler).
    KeyResult handleVerticalKey(const AppKeyEvent &event);

Q_SIGNALS:
    void selectionChanged();
    void connectionChanged();
    void focusedChanged();
    void alwaysExpandedChanged();
    void destinationsChanged();
    void fullscreenChanged();
    void tvChanged();
    void nowPlayingChanged();
    void librarySettingsChanged();
    void textsChanged();
    void expansionChanged();
    void entriesChanged();
    void keyboardModeChanged();
    // Choices, for the main screen.
    void destinationSelected(int tab);
    void librarySelected(const QString &globalKey);
    void focusContent();
    void reconnect();
    void interactionExpandedChanged(bool expanded);
    // Focus came into the rail while the main screen had not moved it there
    // (an arrow, Tab): the main screen then counts the rail as focused.
    void focusEntered();
    void toggleFullscreenRequested();
    void nowPlayingRequested();
    void reloadLibrariesRequested();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void attachToWindow(QQuickWindow &window);
    void columnFocusChanged(bool hasFocus);
    void expansionMoved();
    void rebuild();
    void setExpansion(bool hovered, bool touchExpanded);
    void notifyInteraction();
    void selectionMoved();
    FrameScheduler *frames() const;
    FocusNode *attachedNode(const QString &key);
    bool focusKey(const QString &key);
    QStringList selectionKeys() const;
    // Sets one boolean input and emits its section's signal when it changed.
    void setInput(bool &field, bool value, void (SideNavigationRailState::*changed)());
    void flipLibrariesSection();

    NavigationTabId m_selectedTab = NavigationTabId::discover;
    std::optional<QString> m_selectedLibraryKey;
    bool m_offline = false;
    bool m_focused = false;
    bool m_alwaysExpanded = false;
    bool m_reconnecting = false;
    bool m_hasNetwork = true;
    bool m_hasLiveTv = false;
    bool m_showExplore = false;
    bool m_fullscreen = false;
    bool m_tv = false;
    bool m_hasNowPlaying = false;
    QString m_nowPlayingTitle;
    bool m_nowPlayingAnimating = false;
    bool m_sectionExpanded = true;
    bool m_groupByServer = true;

    bool m_keyboardMode = false;
    QMetaObject::Connection m_inputModeConnection;
    QMetaObject::Connection m_columnFocusConnection;
    // Set while the rail moves focus to one of its own entries.
    bool m_focusingEntry = false;
    // A destination was chosen while the rail had no focus; cleared when the
    // rail focuses an entry.
    bool m_chosenWithoutFocus = false;
    bool m_hovered = false;
    bool m_touchExpanded = false;
    // During one hover: the pointer has been over the libraries section or above it.
    bool m_pointerReachedLibraries = false;
    bool m_lastInteractionExpanded = false;
    std::unique_ptr<ClockTimer> m_hoverExitTimer;
    bool m_hiddenLibrariesExpanded = false;
    QSet<QString> m_collapsedServerGroups;
    std::unique_ptr<FocusMemoryTracker> m_focusTracker;

    QList<MediaLibrary> m_libraries;
    bool m_librariesLoading = false;
    QSet<QString> m_hiddenKeys;
    SettingsService *m_settings = nullptr;
    QPointer<i18n::Translations> m_texts;
    FrameScheduler *m_frames = nullptr;

    KeyedListModel *m_entriesModel;
    KeyedListModel *m_libraryRowsModel;
    QList<Entry> m_entries;
    Entry m_fullscreenEntry;
    RailLibrarySection m_section;
    QStringList m_focusOrder;
    LifeGuard m_life;
};

} // namespace zorvan
