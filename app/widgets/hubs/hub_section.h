#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_hub.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/browse_row_focus.h"
#include "app/widgets/hubs/scroll_performance.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class BrowseNavigation;
class FocusNode;
class HubFocusMemory;

// How a hub row sizes its cards on TV: as a shelf (the TV card width and
// spacing) or as the library grid does.
enum class HubCardSizing { shelf, grid };

struct HubSectionInputs
{
    MediaHub hub;
    // The host's memory of each hub's focused entry; required, outlives the row.
    HubFocusMemory *focusMemory = nullptr;
    // The pages the row opens; required for activation and View All.
    BrowseNavigation *navigation = nullptr;
    // What the cards read and ask (texts, card settings, watch state,
    // menus); without one the row shows skeleton cards only. Outlives the row.
    MediaCardEnvironment *cards = nullptr;
    // Drawn before the title on TV.
    IconGlyph icon;
    std::function<void(const MediaItem &)> onRefresh;
    std::function<void()> onRemoveFromContinueWatching;
    bool isInContinueWatching = false;
    bool playDirectly = false;
    bool showServerName = false;
    std::function<QCoro::Task<QList<MediaItem>>()> loadAllItems;
    std::optional<int> totalResults;
    // Replaces item navigation.
    std::function<void(const MediaItem &)> onItemTap;
    // Replaces the card's context menu.
    std::function<void(const MediaItem &)> onItemLongPress;
    // Up (true) or Down; true when the host moved the focus.
    std::function<std::optional<bool>(bool up)> onVerticalNavigation;
    std::function<void()> onNavigateUp;
    std::function<void()> onNavigateLeft;
    std::function<void()> onBack;
    // The row sits in a page that gives its own horizontal inset.
    bool embedded = false;
    HubCardSizing cardSizing = HubCardSizing::shelf;
    std::optional<EpisodePosterMode> episodePosterMode;
};

// One hub as a header and a horizontal row of cards with one focus node for
// the whole row ("hub_<hub key>"): the arrows move a focused index, which the
// host's HubFocusMemory keeps per hub; Up, Down, Left at the first entry and
// Back go to the host; a trailing View All entry (in keyboard mode, when the
// hub has more than it carries) opens the full listing. HubSection.qml draws
// it. UI thread only.
class HubSectionState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY hubChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY hubChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hubChanged)
    // The entries the row lists: every entry in keyboard mode, the items
    // alone for pointer users (who reach the listing through the header).
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entryCountChanged)
    Q_PROPERTY(bool keyboardMode READ isKeyboardMode NOTIFY keyboardModeChanged)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(int icon READ icon NOTIFY hubChanged)
    // -1 without a result count.
    Q_PROPERTY(int totalResults READ totalResults NOTIFY hubChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY hubChanged)
    Q_PROPERTY(bool showServerName READ showServerName NOTIFY hubChanged)
    Q_PROPERTY(bool embedded READ embedded NOTIFY hubChanged)
    Q_PROPERTY(bool hasFocus READ hasFocusNow NOTIFY hasFocusNowChanged)
    // The row list (a horizontal ListView), set by QML.
    Q_PROPERTY(QQuickItem *row READ row WRITE setRow NOTIFY rowChanged)
    // The estimated extent of one entry, refreshed at every layout.
    Q_PROPERTY(double itemExtent READ itemExtent WRITE setItemExtent NOTIFY itemExtentChanged)
    Q_PROPERTY(bool tv READ isTv WRITE setTv NOTIFY tvChanged)
    Q_PROPERTY(double leadingPadding READ leadingPadding NOTIFY tvChanged)
    // The row's sizes from the width it has, the window and the settings
    // "library_density" and "episode_poster_mode" (the cards' settings, and
    // their changes, once the row has cards).
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY layoutChanged)
    Q_PROPERTY(int density READ density WRITE setDensity NOTIFY layoutChanged)
    Q_PROPERTY(int episodePosterMode READ episodePosterModeIndex WRITE setEpisodePosterModeIndex NOTIFY layoutChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double artworkHeight READ artworkHeight NOTIFY layoutChanged)
    Q_PROPERTY(double entryHeight READ entryHeight NOTIFY layoutChanged)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(double spacing READ spacing NOTIFY layoutChanged)
    Q_PROPERTY(bool wideRow READ wideRow NOTIFY layoutChanged)
    Q_PROPERTY(bool overlayTitles READ overlayTitles NOTIFY layoutChanged)
    // Bumped when the cards should ask again for their view models: the
    // hub, the layout or the input mode changed, or skeletons may build now.
    Q_PROPERTY(int cardRevision READ cardRevision NOTIFY cardRevisionChanged)
    Q_PROPERTY(double firstRankInset READ firstRankInset NOTIFY layoutChanged)

public:
    explicit HubSectionState(QQuickItem *parent = nullptr);
    ~HubSectionState() override;

    void setInputs(HubSectionInputs inputs);
    const HubSectionInputs &inputs() const { return m_inputs; }

    QString title() const { return m_inputs.hub.title; }
    int itemCount() const { return int(m_inputs.hub.items.size()); }
    bool hasMore() const { return m_inputs.hub.more; }
    // The items plus the View All entry when the hub has more.
    int totalEntryCount() const { return itemCount() + (hasMore() ? 1 : 0); }
    int entryCount() const;
    int focusedIndex() const { return m_focusedIndex; }
    int icon() const { return int(m_inputs.icon.codePoint); }
    int totalResults() const { return m_inputs.totalResults.value_or(-1); }
    QString serverName() const { return m_inputs.hub.serverName.value_or(QString()); }
    bool showServerName() const { return m_inputs.showServerName; }
    bool embedded() const { return m_inputs.embedded; }
    bool hasFocusNow() const;
    QString focusMemoryKey() const;
    double leadingPadding() const;
    QQuickItem *row() const { return m_row; }
    void setRow(QQuickItem *row);
    double itemExtent() const { return m_itemExtent; }
    void setItemExtent(double extent);
    bool isTv() const { return m_tv; }
    void setTv(bool tv);
    FocusNode *hubFocusNode() const { return m_focus.node(); }
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    QSizeF windowSize() const { return m_windowSize; }
    void setWindowSize(QSizeF size);
    int density() const { return m_density; }
    void setDensity(int density);
    int episodePosterModeIndex() const { return int(m_settingMode); }
    void setEpisodePosterModeIndex(int mode);
    EpisodePosterMode posterMode() const { return m_inputs.episodePosterMode.value_or(m_settingMode); }
    double cardWidth() const { return m_layout.cardWidth; }
    double artworkHeight() const { return m_layout.artworkHeight; }
    double entryHeight() const { return m_layout.entryHeight; }
    double rowHeight() const { return m_layout.entryHeight + 5 + (m_tv ? 12 : 4); }
    double spacing() const { return m_tv ? 2 : 4; }
    bool wideRow() const { return m_layout.wideRow; }
    bool mixed() const { return m_layout.mixed; }
    bool allSquare() const { return m_layout.allSquare; }
    bool overlayTitles() const { return m_layout.overlayTitles; }
    int cardRevision() const { return m_cardRevision; }

    // The view model of the card at `index` of the row whose content item is
    // `entry`, or null for a skeleton: a card built before under the same
    // inputs and item is handed back as it is; while a pointer scrolls the
    // row only one new card per frame is built, the others show skeletons
    // and ask again after the frame (cardRevision). Keyboard users never see
    // skeletons. The row keeps the view models; QML only borrows them.
    Q_INVOKABLE zorvan::MediaCardState *cardFor(int index, QQuickItem *entry);
    bool shouldBuildCard(int index, QQuickItem *entry) { return cardFor(index, entry) != nullptr; }
    // The rank drawn beside the card at `index` (0 outside ranked hubs) and
    // the room it takes left of the artwork.
    Q_INVOKABLE int rankAt(int index) const;
    Q_INVOKABLE double rankInsetAt(int index) const;
    double firstRankInset() const { return m_layout.firstRankInset; }
    // Full cards built so far (each a miss of the memo).
    int fullCardBuilds() const { return m_fullCardBuilds; }
    bool isKeyboardMode() const;

    // Focuses the entry remembered for this hub (else the last one of any hub).
    Q_INVOKABLE void requestFocusFromMemory();
    Q_INVOKABLE void requestFocusAt(int index);
    // A tap on an entry: it takes the focus.
    Q_INVOKABLE void onItemTapped(int index);
    // A pointer tap on a card, a long press, the View All entry, the header.
    Q_INVOKABLE void tapItem(int index);
    Q_INVOKABLE void longPressItem(int index);
    Q_INVOKABLE void openViewAll();
    // A tap on the View All entry: it takes the focus, then opens the listing.
    Q_INVOKABLE void openViewAllAt(int index);
    Q_INVOKABLE QString itemTitle(int index) const;
    // The list entry and the card of an index, for centring and context menus;
    // a destroyed one drops out by itself.
    Q_INVOKABLE void registerEntry(int index, QQuickItem *entry);
    Q_INVOKABLE void registerCard(int index, QQuickItem *card);

    KeyResult handleKey(const AppKeyEvent &event);
    QCoro::Task<> activateCurrentItem();
    void showContextMenuForCurrentItem();
    void scrollToIndex(int index, bool animate = true);

Q_SIGNALS:
    void hubChanged();
    void entryCountChanged();
    void keyboardModeChanged();
    void focusedIndexChanged();
    void hasFocusNowChanged();
    void rowChanged();
    void itemExtentChanged();
    void tvChanged();
    void layoutChanged();
    void cardRevisionChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void start();
    void didUpdateInputs(const HubSectionInputs &old);
    void followFocusedItem(const QList<MediaItem> &oldItems);
    void setFocusedIndex(int index);
    void rememberFocus();
    void scrollIntoVerticalView();
    void listenToInputMode();
    void layoutRow();
    // Follows the density and poster mode of the cards' settings.
    void followCards();
    double rankInsetFor(int rank) const;
    void bumpCardRevision();
    std::shared_ptr<MediaCardState> makeCard(int index);

    // The inputs under which built cards stay valid.
    struct CardDependencies
    {
        double firstCardWidth = 0;
        double artworkHeight = 0;
        bool wideRow = false;
        bool mixed = false;
        EpisodePosterMode mode = EpisodePosterMode::episodeThumbnail;
        bool keyboardMode = false;
        bool embedded = false;
        bool isInContinueWatching = false;
        bool playDirectly = false;
        bool operator==(const CardDependencies &) const = default;
    };
    struct RowLayout
    {
        double cardWidth = 0;
        double artworkHeight = 0;
        double entryHeight = 0;
        bool wideRow = false;
        bool mixed = false;
        bool allSquare = false;
        bool overlayTitles = false;
        double firstRankInset = 0;
    };
    CardDependencies cardDependencies() const;

    HubSectionInputs m_inputs;
    bool m_hasInputs = false;
    int m_focusedIndex = 0;
    double m_itemExtent = 0;
    bool m_tv = false;
    // The row's one focus node ("hub_<hub key>") and its long press.
    BrowseRowFocus m_focus{*this};
    QPointer<QQuickItem> m_row;
    QHash<int, QPointer<QQuickItem>> m_itemKeys;
    QHash<int, QPointer<QQuickItem>> m_cardKeys;
    QMetaObject::Connection m_inputModeConnection;
    int m_lastEntryCount = 0;
    double m_availableWidth = 0;
    QSizeF m_windowSize{1280, 720};
    int m_density = 5;
    EpisodePosterMode m_settingMode = EpisodePosterMode::episodeThumbnail;
    QMetaObject::Connection m_cardSettings;
    RowLayout m_layout;
    // The built cards' view models by index, valid under the same inputs and
    // item. The focus is drawn by the row around the card, so it is no part
    // of a view model.
    SliverChildMemo<MediaItem, std::shared_ptr<MediaCardState>, CardDependencies> m_cardMemo;
    std::unique_ptr<SkeletonUpgradeScheduler> m_skeletonUpgrade;
    int m_cardRevision = 0;
    int m_fullCardBuilds = 0;
};

} // namespace zorvan
