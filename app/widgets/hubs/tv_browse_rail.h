#pragma once

#include "app/i18n/translations.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_hub.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/listenable_selector.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/browse_row_focus.h"
#include "app/widgets/hubs/tv_browse_rail_layout.h"
#include "app/widgets/hubs/tv_rail_layout_model.h"
#include "app/widgets/hubs/tv_rail_scroller.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class BrowseNavigation;
class FocusNode;
class HubFocusMemory;

// What sits after the last card of a rail row, in this order.
enum class TvRailTrailing { none, loading, error, viewAll };

// "<serverId>:<hubKey>"; a hub without a server id gives ":<hubKey>".
QString tvRailHubKey(const MediaHub &hub);

// The rail's one focused slot, (hub index, slot index), and whether the rail
// has the focus. Everything that draws focus follows it through a selector of
// its own, so a move touches only what changed.
class RailFocusModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per rail, made by the rail")
    Q_PROPERTY(int hubIndex READ hubIndex NOTIFY changed)
    Q_PROPERTY(int itemIndex READ itemIndex NOTIFY changed)
    Q_PROPERTY(bool railHasFocus READ railHasFocus NOTIFY railFocusChanged)

public:
    using QObject::QObject;
    int hubIndex() const { return m_hubIndex; }
    int itemIndex() const { return m_itemIndex; }
    bool railHasFocus() const { return m_railHasFocus; }
    // Stores the pair; notifies only when it differs and `notify` is set.
    void set(int hubIndex, int itemIndex, bool notify = true);
    void setRailFocus(bool hasFocus);

Q_SIGNALS:
    void changed();
    void railFocusChanged();

private:
    int m_hubIndex = 0;
    int m_itemIndex = 0;
    bool m_railHasFocus = false;
};

// How much an inactive hub's artwork is darkened: 0.3 while the rail has the
// focus on another hub, else 0, animated over the focus duration (at once
// when it is 0).
class HubArtworkDim : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the rail for each hub: TvBrowseRailState.artworkDim")
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    HubArtworkDim(RailFocusModel &model, int hubIndex, int durationMs, QObject *parent = nullptr);
    ~HubArtworkDim() override;
    double value() const { return m_level * 0.3; }
    double target() const { return m_target; }
    int hubIndex() const { return m_hubIndex; }
    bool isAnimating() const;

Q_SIGNALS:
    void valueChanged();

private:
    double resolveTarget() const;
    void update();
    void setLevel(double level);

    RailFocusModel &m_model;
    int m_hubIndex;
    int m_durationMs;
    double m_target = 0;
    double m_level = 0;
    std::unique_ptr<QVariantAnimation> m_animation;
    QMetaObject::Connection m_listener;
};

// What a host gives its rail; it rebuilds the rail by setting new inputs.
struct TvBrowseRailInputs
{
    QList<MediaHub> hubs;
    // The host's memory of each hub's slot; required, outlives the rail.
    HubFocusMemory *focusMemory = nullptr;
    // The pages the rail opens; required for activation and View All.
    BrowseNavigation *navigation = nullptr;
    // What the cards read and ask (texts, card settings, watch state,
    // menus); without one the rail draws no media cards. Outlives the rail.
    MediaCardEnvironment *cards = nullptr;
    std::function<IconGlyph(const MediaHub &, int)> iconForHub;
    bool showServerName = false;
    std::function<void(const MediaItem &)> onItemFocused;
    std::function<void(const MediaHub &, const MediaItem &)> onFocusedItemChanged;
    std::function<void(const MediaItem &)> onItemUpdated;
    std::function<void()> onRefreshContinueWatching;
    std::function<bool(const MediaHub &)> isContinueWatchingHub;
    std::function<bool(const MediaHub &)> usesContinueWatchingAction;
    std::function<QCoro::Task<QList<MediaItem>>(const MediaHub &)> loadAllHubItems;
    // The host's trailing state of a hub; none lets the hub's `more` decide.
    std::function<std::optional<TvRailTrailing>(const MediaHub &)> trailingStateForHub;
    std::function<void(const MediaHub &)> onRetryHub;
    std::function<void(const MediaHub &, int)> onActiveHubChanged;
    std::function<void()> onNavigateUp;
    std::function<void()> onNavigateLeft;
    std::function<void()> onBack;
    // True when the host handled the activated item itself.
    std::function<QCoro::Task<bool>(const MediaHub &, const MediaItem &)> onItemActivated;
    std::optional<QString> initialHubId;
    std::optional<QString> initialItemId;
    EpisodePosterModeForHub episodePosterModeForHub;
    WidePosterScaleForHub widePosterScaleForHub;
};

// The TV layout of a list of hubs: a vertical stack of rows of which one is
// active, with one focused slot in it (a card, or the trailing slot after the
// last card). The whole rail is one focus node ("tv_browse_rail") that takes
// every key itself; the focused slot is a value of its RailFocusModel that
// cards, headers and pills follow. Each hub is known by tvRailHubKey for the
// focus memory, its row's scroll position and its remembered trailing state.
// TvBrowseRail.qml draws it. UI thread only.
class TvBrowseRailState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int hubCount READ hubCount NOTIFY hubsChanged)
    Q_PROPERTY(zorvan::RailFocusModel *focusModel READ focusModel CONSTANT)
    Q_PROPERTY(int activeHubIndex READ activeHubIndex NOTIFY selectionChanged)
    Q_PROPERTY(int activeItemIndex READ activeItemIndex NOTIFY selectionChanged)
    // The label of the one accessibility node that stands for the focused slot.
    Q_PROPERTY(QString semanticLabel READ semanticLabel NOTIFY selectionChanged)
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY selectionChanged)
    // The theme's focus animation duration (0 with reduced visual effects);
    // QML binds it to FocusTheme.animationDuration.
    Q_PROPERTY(int focusDuration READ focusDurationMs WRITE setFocusDuration NOTIFY focusDurationChanged)
    Q_PROPERTY(bool reducedEffects READ reducedEffects WRITE setReducedEffects NOTIFY focusDurationChanged)
    Q_PROPERTY(bool showServerName READ showServerName NOTIFY hubsChanged)
    // The screen the rail sizes itself for, as its host gives it.
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY screenSizeChanged)
    // The layout's inputs and the measures of its last build.
    Q_PROPERTY(zorvan::TvRailLayoutModel *layout READ layout CONSTANT)
    // The rows' and the vertical list's scrolling.
    Q_PROPERTY(zorvan::TvRailScroller *scroller READ scroller CONSTANT)

public:
    static constexpr int moveDurationMs = 130;
    static constexpr int repeatMoveDurationMs = 65;

    explicit TvBrowseRailState(QQuickItem *parent = nullptr);
    ~TvBrowseRailState() override;

    // The first inputs start the rail (first insertion); later ones update it.
    void setInputs(TvBrowseRailInputs inputs);
    const TvBrowseRailInputs &inputs() const { return m_inputs; }

    // Announces the focused item, then takes the focus.
    Q_INVOKABLE void requestFocus();

    int hubCount() const { return int(m_inputs.hubs.size()); }
    RailFocusModel *focusModel() { return &m_focusModel; }
    TvRailLayoutModel *layout() { return &m_layout; }
    const TvRailLayoutModel *layout() const { return &m_layout; }
    TvRailScroller *scroller() { return &m_scroller; }
    int activeHubIndex() const { return m_activeHubIndex; }
    int activeItemIndex() const { return m_activeItemIndex; }
    bool hasInteracted() const { return m_hasInteracted; }
    bool hasChangedHub() const { return m_hasChangedHub; }
    bool hasChangedItem() const { return m_hasChangedItem; }
    FocusNode *railFocusNode() const { return m_focus.node(); }
    // Mounted from its first build until it goes.
    bool isMounted() const { return m_focus.isMounted(); }
    // Runs `work` after the next frame while the rail is still mounted.
    void afterFrame(std::function<void()> work) { m_focus.afterFrame(std::move(work)); }
    QString semanticLabel() const;
    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    int focusDurationMs() const { return m_focusDurationMs; }
    void setFocusDuration(int durationMs);
    bool reducedEffects() const { return m_reducedEffects; }
    void setReducedEffects(bool reduced);
    bool showServerName() const { return m_inputs.showServerName; }
    QSizeF screenSize() const { return m_layout.screenSize(); }
    void setScreenSize(QSizeF size) { m_layout.setScreenSize(size); }
    // The layout's settings, as the cards' settings or QML gave them.
    int density() const { return m_layout.density(); }
    EpisodePosterMode episodePosterMode() const { return m_layout.episodePosterMode(); }
    bool fullCardLayout() const { return m_layout.fullCardLayout(); }

    TvRailTrailing trailingFor(const MediaHub &hub) const;
    int totalItemCount(const MediaHub &hub) const;
    const MediaHub *activeHub() const;

    // ---- for the rows (QML) ----
    Q_INVOKABLE int hubIcon(int hubIndex) const;
    Q_INVOKABLE QString serverName(int hubIndex) const;
    Q_INVOKABLE QString hubTitle(int hubIndex) const;
    Q_INVOKABLE QString hubKeyAt(int hubIndex) const;
    Q_INVOKABLE int itemCount(int hubIndex) const;
    Q_INVOKABLE int slotCount(int hubIndex) const;
    // TvRailTrailing as its index.
    Q_INVOKABLE int trailingAt(int hubIndex) const;
    // The slot a row shows: the focused one for the active hub, the
    // remembered one for the others.
    Q_INVOKABLE int rowSlot(int hubIndex) const;
    Q_INVOKABLE QString itemTitle(int hubIndex, int slot) const;
    // A person card's texts and picture: the name, the role (the item's
    // parent title), the server and the picture's path.
    Q_INVOKABLE QString personRole(int hubIndex, int slot) const;
    Q_INVOKABLE QString itemServerId(int hubIndex, int slot) const;
    Q_INVOKABLE QString itemThumbPath(int hubIndex, int slot) const;
    // The card of a media slot as the rail configures it; none for person
    // hubs, trailing slots and without a card environment.
    std::optional<MediaCardConfig> cardConfigFor(int hubIndex, int slot) const;
    MediaCardEnvironment *cardEnvironment() const { return m_inputs.cards; }
    Q_INVOKABLE zorvan::HubArtworkDim *artworkDim(int hubIndex);
    // A tap (or long press) on a card or pill of any hub.
    Q_INVOKABLE void selectHubItem(int hubIndex, int slot, bool longPress = false);
    Q_INVOKABLE void setHoveredItem(int hubIndex, int slot);
    // Cards register so the rail can open their context menus (their
    // `showContextMenu()`); a destroyed card drops out by itself.
    Q_INVOKABLE void registerCard(int hubIndex, int slot, QQuickItem *card);
    QQuickItem *cardAt(int hubIndex, int slot) const;

    // The operations of the keys (and of the accessibility actions).
    Q_INVOKABLE void moveItem(int delta, int durationMs = moveDurationMs);
    Q_INVOKABLE void moveHub(int delta);
    QCoro::Task<> activateCurrentItem();
    Q_INVOKABLE void showContextMenuForCurrentItem();
    void navigateToHubDetail(const MediaHub &hub);
    KeyResult handleKey(const AppKeyEvent &event);

    // The accessibility actions of the focused slot, each offered only when
    // it can act: tap (an item, or a trailing slot that is not loading),
    // long press (an item outside person hubs) and the four moves.
    bool canActivate() const;
    bool canLongPress() const;
    bool canMoveItem(int delta) const;
    bool canMoveHub(int delta) const;
    Q_INVOKABLE void activateFromAccessibility();

Q_SIGNALS:
    void hubsChanged();
    void selectionChanged();
    void focusDurationChanged();
    void screenSizeChanged();

protected:
    void componentComplete() override;

private:
    void initRail();
    void didUpdateInputs(const TvBrowseRailInputs &old);
    bool hubsDiffer(const QList<MediaHub> &oldHubs, const QList<MediaHub> &newHubs) const;
    bool hubDiffers(const MediaHub &a, const MediaHub &b) const;
    bool selectInitialHubIfPossible();
    bool selectInitialItemIfPossible();
    void rememberTrailingStates();
    void rememberFocus();
    void notifyFocus();
    void notifyActiveHub();
    void setSlot(int hubIndex, int slot, bool notify);
    void railFocusChanged(bool hasFocus);

    TvBrowseRailInputs m_inputs;
    bool m_started = false;
    int m_focusDurationMs = 150;
    bool m_reducedEffects = false;
    int m_activeHubIndex = 0;
    int m_activeItemIndex = 0;
    bool m_hasInteracted = false;
    bool m_hasChangedHub = false;
    bool m_hasChangedItem = false;
    // The rail's one focus node ("tv_browse_rail") and its long press.
    BrowseRowFocus m_focus{*this};
    RailFocusModel m_focusModel;
    QHash<QString, TvRailTrailing> m_trailingByHub;
    std::map<int, std::unique_ptr<HubArtworkDim>> m_artworkDims;
    QHash<QString, QPointer<QQuickItem>> m_cardKeys;
    QPointer<i18n::Translations> m_texts;
    TvRailLayoutModel m_layout{*this};
    TvRailScroller m_scroller{*this};
    LifeGuard m_life;
};

// The view model of the media card in one rail slot, made for the slot's
// delegate and gone with it. It follows the rail's hubs and layout and is
// reconfigured only when what the card shows changed (another item object,
// its measures, mode or flags). Null for person hubs and trailing slots.
class TvRailCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TvBrowseRailState *rail READ rail WRITE setRail NOTIFY railChanged)
    Q_PROPERTY(int hubIndex READ hubIndex WRITE setHubIndex NOTIFY railChanged)
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY railChanged)
    Q_PROPERTY(zorvan::MediaCardState *card READ card NOTIFY cardChanged)

public:
    explicit TvRailCardModel(QObject *parent = nullptr);
    ~TvRailCardModel() override;
    TvBrowseRailState *rail() const { return m_rail; }
    void setRail(TvBrowseRailState *rail);
    int hubIndex() const { return m_hubIndex; }
    void setHubIndex(int index);
    int slot() const { return m_slot; }
    void setSlot(int slot);
    MediaCardState *card() const { return m_card.get(); }

Q_SIGNALS:
    void railChanged();
    void cardChanged();

private:
    struct Shown
    {
        const MediaCardEnvironment *environment = nullptr;
        const void *item = nullptr;
        double width = 0;
        double height = 0;
        int mode = 0;
        bool fullBleed = false;
        bool mixed = false;
        bool continueWatching = false;
        bool playDirectly = false;
        bool operator==(const Shown &) const = default;
    };
    void refresh();

    QPointer<TvBrowseRailState> m_rail;
    int m_hubIndex = -1;
    int m_slot = -1;
    std::optional<Shown> m_shown;
    std::unique_ptr<MediaCardState, void (*)(MediaCardState *)> m_card{nullptr, nullptr};
    QMetaObject::Connection m_hubsConnection;
    QMetaObject::Connection m_layoutConnection;
};

// A card's or pill's focus in the rail: on while the rail has the focus on
// (hubIndex, slot). Notifies only when that changes.
class TvRailSlotFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TvBrowseRailState *rail READ rail WRITE setRail NOTIFY railChanged)
    Q_PROPERTY(int hubIndex READ hubIndex WRITE setHubIndex NOTIFY railChanged)
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY railChanged)
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusedChanged)

public:
    explicit TvRailSlotFocus(QObject *parent = nullptr);
    TvBrowseRailState *rail() const { return m_rail; }
    void setRail(TvBrowseRailState *rail);
    int hubIndex() const { return m_hubIndex; }
    void setHubIndex(int index);
    int slot() const { return m_slot; }
    void setSlot(int slot);
    bool isFocused() const { return m_focused.value(); }

Q_SIGNALS:
    void railChanged();
    void focusedChanged();

private:
    bool select() const;
    QPointer<TvBrowseRailState> m_rail;
    int m_hubIndex = -1;
    int m_slot = -1;
    ListenableSelector<bool> m_focused;
};

// A hub header's state in the rail: active while its hub is the active one,
// whether or not the rail has the focus. Notifies only when that changes.
class TvRailHeaderFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TvBrowseRailState *rail READ rail WRITE setRail NOTIFY railChanged)
    Q_PROPERTY(int hubIndex READ hubIndex WRITE setHubIndex NOTIFY railChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit TvRailHeaderFocus(QObject *parent = nullptr);
    TvBrowseRailState *rail() const { return m_rail; }
    void setRail(TvBrowseRailState *rail);
    int hubIndex() const { return m_hubIndex; }
    void setHubIndex(int index);
    bool isActive() const { return m_active.value(); }

Q_SIGNALS:
    void railChanged();
    void activeChanged();

private:
    bool select() const;
    QPointer<TvBrowseRailState> m_rail;
    int m_hubIndex = -1;
    ListenableSelector<bool> m_active;
};

} // namespace zorvan
