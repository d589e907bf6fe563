#pragma once

#include "app/media/items/media_hub.h"
#include "app/mixins/screen_state.h"
#include "app/mixins/tab_hooks.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/bars/tab_navigation_mixin.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;
class GamepadService;
class StorageService;
namespace i18n {
class Translations;
}

// The tabs a library can show, in this order; stored by name.
ZORVAN_ENUM(LibraryTabType, recommended, browse, collections, playlists)

// A shared library offers browse and playlists; every other library all four.
QList<LibraryTabType> visibleTabsFor(const MediaLibrary &library);

// What the libraries screen gives each of its tabs.
struct LibraryTabInputs
{
    MediaLibrary library;
    // After the frame in which the tab's first data became visible.
    std::function<void()> onDataLoaded;
    bool isActive = false;
    // The tab bar holds the focus: the tab takes none by itself.
    bool suppressAutoFocus = false;
    // Focus back to the tab bar; also Up out of the tab's first row.
    std::function<void()> onBack;
    // The browse tab's: folders can be browsed, the outer scroll reset, and
    // whether filters are active reported.
    bool supportsFolders = false;
    std::function<void()> onResetOuterScroll;
    std::function<void(bool)> onFiltersActiveChanged;
};

// The screen's handle on one tab's state: what it asks of it. The factory
// makes the tab's state over the context and mounts it.
class LibraryTabHandle
{
public:
    virtual ~LibraryTabHandle() = default;
    // The state the tab's view draws.
    virtual QObject *object() const = 0;
    virtual void updateInputs(const LibraryTabInputs &inputs) = 0;
    virtual void refresh() = 0;
    virtual void focusContentOrChrome() = 0;
    // Down from a tab chip: the browse tab focuses its own chips bar.
    virtual void focusChipsBar() { focusContentOrChrome(); }
    // The handheld layout's library options: the browse tab's options sheet.
    virtual void showBrowseOptionsSheet() {}
};
using LibraryTabFactory =
        std::function<std::unique_ptr<LibraryTabHandle>(LibraryTabType type, const LibraryTabInputs &inputs)>;

// What the libraries screen reads and asks of the providers and services
// around it. It emits `changed` whenever the libraries, the hidden set, the
// online clients or the grouping setting change. UI thread only.
class LibrariesScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    // Every library, hidden ones included, in the user's order.
    virtual QList<MediaLibrary> libraries() const = 0;
    virtual bool librariesLoading() const = 0;
    virtual QSet<QString> hiddenLibraryKeys() const = 0;
    // Completes once the hidden set has loaded.
    virtual QCoro::Task<void> hiddenLibrariesReady() = 0;
    virtual QCoro::Task<void> hideLibrary(QString key) = 0;
    virtual QCoro::Task<void> unhideLibrary(QString key) = 0;
    // The per-profile view state; none when the store cannot be opened.
    virtual QCoro::Task<std::shared_ptr<StorageService>> storage() = 0;
    // The server has a client now.
    virtual bool hasClientForServer(const QString &serverId) const = 0;

    virtual bool isKeyboardMode() const = 0;
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    // Form factor.
    virtual bool usesSideNavigation() const = 0;
    virtual bool isTv() const = 0;
    virtual bool isMobile() const = 0;
    // "group_libraries_by_server".
    virtual bool groupLibrariesByServer() const = 0;

    virtual void focusSidebar() = 0;
    virtual GamepadService *gamepad() const { return nullptr; }
    // Opens the management sheet with the screen's order and visibility callbacks.
    virtual void showLibraryManagementSheet(std::function<void()> onOrderChanged,
                                            std::function<void(MediaLibrary)> onToggleVisibility) = 0;

Q_SIGNALS:
    void changed();
};

// The libraries page: one library of all servers' libraries at a time, in up
// to four tabs. It owns the choice of library and its persistence, the tabs a
// library offers and the saved tab of each library, the tab chips and the
// focus between chips, app bar and tab content, the app bar's title and
// actions, and the reactions to the management sheet. LibrariesScreen.qml
// draws it. UI thread only.
class LibrariesScreenState : public QObject,
                             public MountedSetStateMixin<ScreenState>,
                             public TabNavigationMixin,
                             public FocusableTab,
                             public Refreshable,
                             public FullRefreshableTab,
                             public LibraryLoadable
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(PageMode pageMode READ pageMode NOTIFY pageChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY pageChanged)
    Q_PROPERTY(bool emptyOffersManage READ emptyOffersManage NOTIFY pageChanged)
    Q_PROPERTY(TitleMode titleMode READ titleMode NOTIFY titleChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY titleChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabsChanged)
    Q_PROPERTY(QStringList tabNames READ tabNames NOTIFY tabsChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY tabsChanged)
    Q_PROPERTY(bool showsChipRow READ showsChipRow NOTIFY actionsChanged)
    Q_PROPERTY(bool showsManageAction READ showsManageAction NOTIFY actionsChanged)
    Q_PROPERTY(bool showsLibraryOptionsAction READ showsLibraryOptionsAction NOTIFY actionsChanged)
    Q_PROPERTY(bool browseFiltersActive READ browseFiltersActive NOTIFY actionsChanged)
    Q_PROPERTY(QString selectedLibraryKey READ selectedLibraryKeyText NOTIFY librarySelectionChanged)
    // The visible tabs in order: {key, name, state}, the state null until made.
    Q_PROPERTY(zorvan::KeyedListModel *tabs READ tabModel CONSTANT)

public:
    // What the page shows: a spinner while the libraries load, the empty
    // state, nothing (no library selected), the TV's Recommended tab, or the
    // selected library's tabs.
    enum class PageMode { loading, empty, none, tvRecommended, tabs };
    Q_ENUM(PageMode)
    // The title: a plain text, the library chips (side navigation) or the
    // library menu.
    enum class TitleMode { text, chips, menu };
    Q_ENUM(TitleMode)

    // How long the move to a restored tab runs.
    static constexpr qint64 tabAnimationMs = 300;

    LibrariesScreenState(LibrariesScreenEnvironment &environment, LibraryTabFactory tabs,
                         std::function<void()> onLibraryOrderChanged,
                         std::function<void(const QString &)> onLibrarySelected, QObject *parent = nullptr);
    ~LibrariesScreenState() override;

    const QList<LibraryTabType> &visibleTabs() const { return m_visibleTabs; }
    const std::optional<QString> &selectedKey() const { return m_selectedKey; }
    const QSet<int> &loadedTabIndices() const { return m_loadedTabs; }
    bool isRestoring() const { return m_restoring; }
    bool isTabAnimating() const { return m_tabAnimating; }
    // The tab state of a visible tab, none when not made.
    LibraryTabHandle *tabHandle(LibraryTabType type) const;

    PageMode pageMode() const;
    QString emptyMessage() const;
    bool emptyOffersManage() const;
    TitleMode titleMode() const;
    QString titleText() const;
    QStringList tabLabels() const;
    QStringList tabNames() const;
    int currentTab() const;
    bool showsChipRow() const;
    bool showsManageAction() const;
    bool showsLibraryOptionsAction() const;
    bool browseFiltersActive() const { return m_browseFiltersActive; }
    QString selectedLibraryKeyText() const { return m_selectedKey.value_or(QString()); }
    // The tab states by position among the visible tabs; null until made.
    QVariantList tabStates() const;
    QVariantList tabRows() const;
    KeyedListModel *tabModel() const { return m_tabModel; }
    QList<MediaLibrary> visibleLibraries() const;

    // The hooks of the main screen.
    void loadLibrary(const QString &libraryGlobalKey) override;
    void focusActiveTabIfReady() override;
    void refresh() override;
    void fullRefresh() override;

    // The selection road; completes once the saved tab is restored.
    QCoro::Task<void> loadLibraryContent(QString key);
    // The start-up choice: the saved library when visible, else the first visible.
    QCoro::Task<void> initializeWithLibraries();
    QCoro::Task<void> toggleLibraryVisibility(MediaLibrary library);

    // Intents of the view.
    Q_INVOKABLE void attachTabChip(int index, QQuickItem *chip);
    // A chip's key or click.
    Q_INVOKABLE void chipAction(int index, zorvan::TabChipKeys::Key key);
    Q_INVOKABLE void focusTabBar();
    Q_INVOKABLE void focusCurrentTab();
    Q_INVOKABLE void focusLastTabChip();
    Q_INVOKABLE void showLibraryManagementSheet();
    Q_INVOKABLE void showBrowseOptionsForCurrentTab();
    Q_INVOKABLE void refreshSelectedLibraryTabs();
    Q_INVOKABLE void selectLibraryFromMenu(const QString &libraryGlobalKey);

Q_SIGNALS:
    // Each build tells the sections whose values changed; the tabs, whose
    // states may be new objects where old ones stood, at every build.
    void pageChanged();
    void titleChanged();
    void tabsChanged();
    void actionsChanged();
    void librarySelectionChanged();
    // The view moves the focus to the app bar's first action.
    void appBarFocusRequested();
    // The view scrolls the page's collapsing header back to its top.
    void outerScrollResetRequested();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override
    {
        m_sections.notify();
        Q_EMIT tabsChanged();
    }
    QList<FocusNode *> tabChipFocusNodes() const override;
    void onTabChanged() override;
    void onTabBarBack() override;

private:
    void updateVisibleTabs(const QList<LibraryTabType> &tabs);
    void ensureCurrentTab();
    void dropTabs();
    LibraryTabInputs inputsFor(LibraryTabType type) const;
    void updateTabInputs();
    void handleTabDataLoaded(int index);
    void focusCurrentTabFromTabBar();
    void focusCurrentTabImmediate();
    void resetOuterScroll();
    void animateToTab(int index);
    void afterFrame(std::function<void()> fn);
    std::optional<MediaLibrary> selectedLibrary() const;
    bool supportsFolders() const;
    int clampedIndex() const;
    std::optional<LibraryTabType> currentTabType() const;
    QString tabLabel(LibraryTabType type) const;
    QVariantList pageSection() const { return {QVariant::fromValue(pageMode()), emptyMessage(), emptyOffersManage()}; }
    QVariantList titleSection() const { return {QVariant::fromValue(titleMode()), titleText()}; }
    QVariantList actionsSection() const
    {
        return {showsChipRow(), showsManageAction(), showsLibraryOptionsAction(), m_browseFiltersActive};
    }
    QVariantList librarySelectionSection() const { return {selectedLibraryKeyText()}; }

    LibrariesScreenEnvironment &m_environment;
    LibraryTabFactory m_tabFactory;
    std::function<void()> m_onLibraryOrderChanged;
    std::function<void(const QString &)> m_onLibrarySelected;
    std::optional<QString> m_selectedKey;
    QList<LibraryTabType> m_visibleTabs;
    TabChipNodes m_chipNodes;
    std::array<std::unique_ptr<LibraryTabHandle>, 4> m_tabs;
    QSet<int> m_loadedTabs;
    bool m_restoring = false;
    bool m_tabAnimating = false;
    bool m_rebuildingTabs = false;
    bool m_browseFiltersActive = false;
    ClockTimer m_animation;
    // Not remembered at construction: the first build tells every section.
    NotifySections<LibrariesScreenState> m_sections{
            *this,
            {{&LibrariesScreenState::pageSection, &LibrariesScreenState::pageChanged},
             {&LibrariesScreenState::titleSection, &LibrariesScreenState::titleChanged},
             {&LibrariesScreenState::actionsSection, &LibrariesScreenState::actionsChanged},
             {&LibrariesScreenState::librarySelectionSection, &LibrariesScreenState::librarySelectionChanged}}};
    KeyedListModel *m_tabModel = nullptr;
};

} // namespace zorvan
