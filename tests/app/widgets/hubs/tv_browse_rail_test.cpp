/*
 * Drives a whole browse rail in a test scene: synthetic keys, hover, reloads and accessibility
 * actions go in, and the active hub and slot, the callbacks and the recorded navigation come out.
 * Hubs and callbacks reach the rail as one bundle of inputs, and giving it a new bundle is how a
 * reload is played. Focus memory and the navigation recorder belong to the fixture, so they last
 * from one reload to the next. Long presses are timed by a clock that the tests advance by hand.
 */
#include "app/focus/focus_memory.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_rail_semantic_proxy.h"
#include "tests/app/focus/synthetic_key.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"

#include <QAccessible>
#include <QCoroTask>

#include <limits>

namespace zorvan {
namespace {

using test::browseHub;
using test::browseItem;

// The callbacks built here write to the fixture's own lists and counters. These add up over a
// whole test, so expectations are running totals unless a test clears them.
class TvBrowseRailTest : public test::UiScene
{
protected:
    // The scene has to be loaded before the rail can be looked up in it. The texts are set before
    // any hubs are given, since labels such as View All are checked word for word.
    void SetUp() override
    {
        loadHome(test::tvRailSceneQml);
        rail = qobject_cast<TvBrowseRailState *>(item("rail"));
        ASSERT_TRUE(rail);
        rail->setTexts(&locale.currentTranslations());
    }

    TvBrowseRailInputs inputs(QList<MediaHub> hubs)
    {
        TvBrowseRailInputs in;
        in.hubs = std::move(hubs);
        // The rail gets the address and not a copy, so a test can read the remembered slots
        // directly and a reload with new inputs finds them again.
        in.focusMemory = &memory;
        in.navigation = &navigation;
        in.onItemFocused = [this](const MediaItem &item) { focused << item.id(); };
        in.onActiveHubChanged = [this](const MediaHub &hub, int) { activeHubs << hub.hubKey; };
        in.onNavigateUp = [this] { ++ups; };
        in.onNavigateLeft = [this] { ++lefts; };
        return in;
    }
    // Tests that only measure the layout pass false and leave the rail without focus. The frame at
    // the end runs before the test reads any state.
    void start(TvBrowseRailInputs in, bool focus = true)
    {
        rail->setInputs(std::move(in));
        if (focus)
            rail->requestFocus();
        frame();
    }
    // Sends one synthetic key down the window's key road; true when handled.
    bool key(int logicalKey, KeyEventKind kind = KeyEventKind::down)
    {
        return manager->dispatchKey(test::syntheticKey(logicalKey, kind));
    }
    // Both halves matter: arrows act when the key goes down, while Select opens its item on
    // release.
    void tap(int logicalKey)
    {
        key(logicalKey);
        key(logicalKey, KeyEventKind::up);
    }
    // A failed ASSERT leaves this helper but not the calling test, which would then go on with the
    // rail still focused.
    void focusElsewhere() { ASSERT_TRUE(FocusNode::of(item("other"))->requestFocus()); }
    // Hub index first, then the slot within that hub. The slot can be one past the last card,
    // where the trailing slot stands.
    std::pair<int, int> position() const { return {rail->activeHubIndex(), rail->activeItemIndex()}; }

    TvBrowseRailState *rail = nullptr;
    HubFocusMemory memory;
    test::RecordingBrowseNavigation navigation;
    QStringList focused;
    QStringList activeHubs;
    int ups = 0;
    int lefts = 0;
};

TEST_F(TvBrowseRailTest, ArrowsWalkTheHubsToViewAllAndUpRestoresTheRememberedSlot)
{
    start(inputs({browseHub(QStringLiteral("A"), 5), browseHub(QStringLiteral("B"), 3, true)}));
    EXPECT_EQ(activeHubs, QStringList{QStringLiteral("A")});

    tap(Qt::Key_Right);
    tap(Qt::Key_Right);
    EXPECT_EQ(position(), std::make_pair(0, 2));
    // Nothing is remembered for B yet, so it starts at slot 0 and does not take over column 2 from
    // A.
    tap(Qt::Key_Down);
    EXPECT_EQ(position(), std::make_pair(1, 0));
    for (int i = 0; i < 3; ++i)
        tap(Qt::Key_Right);
    // Three cards and the View All slot.
    EXPECT_EQ(position(), std::make_pair(1, 3));
    EXPECT_EQ(rail->semanticLabel(), QStringLiteral("B, View All"));
    // At the last slot Right is a dead end: it neither wraps round nor moves to another hub.
    tap(Qt::Key_Right);
    EXPECT_EQ(position(), std::make_pair(1, 3));
    // The trailing slot announces no item.
    EXPECT_EQ(focused.last(), QStringLiteral("B-2"));

    tap(Qt::Key_Up);
    // Both hubs now have a remembered slot, so going up returns to 2 in A and coming back returns
    // to the View All slot 3 in B.
    EXPECT_EQ(position(), std::make_pair(0, 2));
    tap(Qt::Key_Down);
    EXPECT_EQ(position(), std::make_pair(1, 3));
    EXPECT_EQ(activeHubs,
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));

    // Select on View All opens the hub's listing as a second page and records no item.
    tap(Qt::Key_Return);
    ASSERT_EQ(navigation.hubs.size(), 1u);
    EXPECT_EQ(navigation.hubs[0].hub.hubKey, QStringLiteral("B"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(navigation.items.empty());
}

TEST_F(TvBrowseRailTest, EdgesHandTheirKeysToTheHostOrSwallowThem)
{
    start(inputs({browseHub(QStringLiteral("A"), 2), browseHub(QStringLiteral("B"), 2)}));
    struct Case
    {
        int key;
        KeyEventKind kind;
        bool handled;
        int ups;
        int lefts;
    };
    // The rows run in order on one rail and the counts carry over: Left down makes lefts 1, its
    // repeat makes it 2, and the release is consumed without counting. The release of Menu and the
    // letter key are not taken, so they can travel on.
    const Case cases[] = {
            {Qt::Key_Left, KeyEventKind::down, true, 0, 1}, {Qt::Key_Left, KeyEventKind::repeat, true, 0, 2},
            {Qt::Key_Left, KeyEventKind::up, true, 0, 2},   {Qt::Key_Up, KeyEventKind::down, true, 1, 2},
            {Qt::Key_Up, KeyEventKind::up, true, 1, 2},     {Qt::Key_Menu, KeyEventKind::up, false, 1, 2},
            {Qt::Key_A, KeyEventKind::down, false, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(key(c.key, c.kind), c.handled);
        EXPECT_EQ(ups, c.ups);
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(position(), std::make_pair(0, 0));
    }
    // Moves to the last hub, B. From there a further Down, and a further Right on its last card,
    // are reported as handled though the position stays put, so they do not leak to the host.
    tap(Qt::Key_Down);
    EXPECT_TRUE(key(Qt::Key_Down));
    tap(Qt::Key_Right);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(position(), std::make_pair(1, 1));
}

TEST_F(TvBrowseRailTest, WithoutHubsEveryKeyGoesOnToTheHost)
{
    start(inputs({}));
    // The rail is asked directly here, because a dispatched key reports the outcome of the whole
    // key road and not the rail's own answer.
    for (const int k : {int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Menu)})
        EXPECT_EQ(rail->handleKey(test::syntheticKey(k)), KeyResult::ignored) << k;
    EXPECT_EQ(lefts + ups, 0);
    EXPECT_TRUE(activeHubs.isEmpty());
}

TEST_F(TvBrowseRailTest, HeldSelectOpensTheMenuAndItsReleaseActivatesNothing)
{
    MediaHub people = browseHub(QStringLiteral("cast"), 2);
    people.type = QStringLiteral("person");
    TvBrowseRailInputs in = inputs({browseHub(QStringLiteral("A"), 3), people});
    in.isContinueWatchingHub = [](const MediaHub &hub) { return hub.hubKey == u"A"; };
    start(std::move(in));
    test::RecordingCard card;
    // The registered card stands for hub 0, slot 0 and counts the menus opened on it.
    rail->registerCard(0, 0, &card);

    key(Qt::Key_Return);
    // The long press fires at 500 ms: 499 is still too short and one more opens the menu, with the
    // key still held.
    clock.advance(499);
    EXPECT_EQ(card.menus, 0);
    clock.advance(1);
    EXPECT_EQ(card.menus, 1);
    // The menu has already used up this press, so the repeat opens no second one and the release
    // does not open the item.
    key(Qt::Key_Return, KeyEventKind::repeat);
    key(Qt::Key_Return, KeyEventKind::up);
    EXPECT_TRUE(navigation.items.empty());
    EXPECT_EQ(card.menus, 1);

    // A short press opens the item, played at once from a continue-watching hub.
    key(Qt::Key_Return);
    clock.advance(200);
    key(Qt::Key_Return, KeyEventKind::up);
    ASSERT_EQ(navigation.items.size(), 1u);
    EXPECT_EQ(navigation.items[0].item.id(), QStringLiteral("A-0"));
    EXPECT_TRUE(navigation.items[0].options.playDirectly);

    // Person hubs have no menu; the context-menu key does nothing there.
    tap(Qt::Key_Down);
    test::RecordingCard person;
    rail->registerCard(1, 0, &person);
    key(Qt::Key_Return);
    // 600 ms is past the long-press limit, and the hold is spent although no menu exists: the
    // release activates nothing, and the item count stays at the 1 from the earlier short press.
    clock.advance(600);
    key(Qt::Key_Return, KeyEventKind::up);
    // The key still counts as handled, so it does not reach the host from a hub without a menu.
    EXPECT_TRUE(key(Qt::Key_Menu));
    EXPECT_EQ(person.menus, 0);
    EXPECT_EQ(navigation.items.size(), 1u);
}

TEST_F(TvBrowseRailTest, FocusLossCancelsAPendingLongPress)
{
    start(inputs({browseHub(QStringLiteral("A"), 3)}));
    test::RecordingCard card;
    rail->registerCard(0, 0, &card);
    key(Qt::Key_Return);
    // The two waits of 300 ms add up to 600, beyond the 500 ms limit. The focus change between
    // them is what keeps the menu shut.
    clock.advance(300);
    focusElsewhere();
    clock.advance(300);
    EXPECT_EQ(card.menus, 0);
    EXPECT_FALSE(rail->focusModel()->railHasFocus());
}

TEST_F(TvBrowseRailTest, AHostThatHandlesTheItemKeepsTheRailFromNavigating)
{
    for (const bool handled : {true, false}) {
        SCOPED_TRACE(handled);
        // The recorder belongs to the fixture and would otherwise carry items from the first round
        // into the second.
        navigation.items.clear();
        TvBrowseRailInputs in = inputs({browseHub(QStringLiteral("A"), 3)});
        int asked = 0;
        // The host's answer arrives as a task: true means that it took care of the item, false
        // hands the item back to the rail, which then opens it.
        in.onItemActivated = [&asked, handled](const MediaHub &, const MediaItem &) -> QCoro::Task<bool> {
            ++asked;
            co_return handled;
        };
        rail->setInputs(std::move(in));
        rail->requestFocus();
        tap(Qt::Key_Return);
        // Activation waits for the host's task, so pending events are processed before the counts
        // are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(navigation.items.size(), handled ? 0u : 1u);
    }
}

TEST_F(TvBrowseRailTest, AReloadFollowsTheFocusedItemOnlyAfterTheUserMoved)
{
    MediaHub continueWatching = browseHub(QStringLiteral("continue_watching"), 3);
    MediaHub recent = browseHub(QStringLiteral("recent"), 5);
    TvBrowseRailInputs first = inputs({recent, continueWatching});
    // The named hub is second in the list, so the rail starts at hub 1 and not at the top.
    first.initialHubId = QStringLiteral("continue_watching");
    start(first);
    EXPECT_EQ(position(), std::make_pair(1, 0));

    // Before any interaction, the initial hub wins again after a reload
    // that puts it elsewhere.
    TvBrowseRailInputs reordered = first;
    reordered.hubs = {continueWatching, recent, browseHub(QStringLiteral("more"), 2)};
    rail->setInputs(reordered);
    frame();
    EXPECT_EQ(position(), std::make_pair(0, 0));

    // These two moves count as interaction. From here on a reload looks for the focused item and
    // no longer for the initial hub.
    tap(Qt::Key_Down);
    tap(Qt::Key_Right);
    EXPECT_EQ(position(), std::make_pair(1, 1));
    EXPECT_EQ(focused.last(), QStringLiteral("recent-1"));

    // recent-1 moves to index 4; after interaction the focus follows it and
    // the initial hub no longer pulls the rail back.
    MediaHub moved = recent;
    moved.items = {recent.items[0], recent.items[2], recent.items[3], browseItem(QStringLiteral("new")),
                   recent.items[1]};
    TvBrowseRailInputs reload = reordered;
    reload.hubs = {continueWatching, moved, browseHub(QStringLiteral("more"), 2)};
    rail->setInputs(reload);
    frame();
    // Keeping the slot number would have left the focus at 1, on recent-2. Following the item's id
    // leads to slot 4.
    EXPECT_EQ(position(), std::make_pair(1, 4));
    EXPECT_EQ(focused.last(), QStringLiteral("recent-1"));
    EXPECT_EQ(rail->focusModel()->itemIndex(), 4);
}

TEST_F(TvBrowseRailTest, AVanishedActiveHubLeavesTheHubAtItsIndexActive)
{
    start(inputs(
            {browseHub(QStringLiteral("A"), 2), browseHub(QStringLiteral("B"), 4), browseHub(QStringLiteral("C"), 1)}));
    tap(Qt::Key_Down);
    // The rail stands at hub 1, slot 2 when B is removed. Slot 2 does not exist in C, which has
    // one card, so it is brought down to 0.
    tap(Qt::Key_Right);
    tap(Qt::Key_Right);
    rail->setInputs(inputs({browseHub(QStringLiteral("A"), 2), browseHub(QStringLiteral("C"), 1)}));
    frame();
    // C at index 1, its one slot.
    EXPECT_EQ(position(), std::make_pair(1, 0));
    EXPECT_EQ(activeHubs.last(), QStringLiteral("C"));

    // With no hubs both indexes fall back to 0 as soon as the inputs are set, without a frame, and
    // keys are passed on as in a rail that started empty.
    rail->setInputs(inputs({}));
    EXPECT_EQ(position(), std::make_pair(0, 0));
    EXPECT_EQ(rail->handleKey(test::syntheticKey(Qt::Key_Right)), KeyResult::ignored);
}

TEST_F(TvBrowseRailTest, TrailingSlotsFollowTheHostsStateAndActOnSelect)
{
    MediaHub loading = browseHub(QStringLiteral("L"), 0);
    MediaHub failed = browseHub(QStringLiteral("E"), 1);
    TvBrowseRailInputs in = inputs({loading, failed, browseHub(QStringLiteral("M"), 1, true)});
    // The host's answer takes precedence over the hub's own more flag. No value leaves the choice
    // to the flag, which gives M its View All slot.
    in.trailingStateForHub = [](const MediaHub &hub) -> std::optional<TvRailTrailing> {
        if (hub.hubKey == u"L")
            return TvRailTrailing::loading;
        if (hub.hubKey == u"E")
            return TvRailTrailing::error;
        return std::nullopt;
    };
    QStringList retried;
    in.onRetryHub = [&retried](const MediaHub &hub) { retried << hub.hubKey; };
    start(std::move(in));
    // The hub has no cards, so its one slot is the trailing one. Select there finds nothing to
    // open.
    EXPECT_EQ(rail->slotCount(0), 1);
    EXPECT_EQ(rail->semanticLabel(), QStringLiteral("L, Loading..."));
    tap(Qt::Key_Return);
    EXPECT_TRUE(navigation.items.empty());
    EXPECT_TRUE(navigation.hubs.empty());

    tap(Qt::Key_Down);
    tap(Qt::Key_Right);
    EXPECT_EQ(rail->semanticLabel(), QStringLiteral("E, Retry"));
    // On the error slot Select calls the host's retry with that hub; no page is opened for it.
    tap(Qt::Key_Return);
    EXPECT_EQ(retried, QStringList{QStringLiteral("E")});
    EXPECT_EQ(rail->trailingAt(2), int(TvRailTrailing::viewAll));
}

TEST_F(TvBrowseRailTest, HoverMovesOnlyWithinTheActiveHubAndPointerSelectionActivates)
{
    start(inputs({browseHub(QStringLiteral("A"), 4), browseHub(QStringLiteral("B"), 4, true)}));
    // B is not the active hub, so the pointer passing over one of its cards leaves the focus where
    // it is.
    rail->setHoveredItem(1, 2);
    EXPECT_EQ(position(), std::make_pair(0, 0));
    rail->setHoveredItem(0, 3);
    EXPECT_EQ(position(), std::make_pair(0, 3));
    EXPECT_EQ(focused.last(), QStringLiteral("A-3"));

    // B has four cards and a View All slot, so its slots run from 0 to 4 and a request for 9 ends
    // at 4. Unlike hover, this may change the hub.
    rail->selectHubItem(1, 9);
    QCoreApplication::processEvents();
    // Clamped to B's View All slot, which opens B's listing.
    EXPECT_EQ(position(), std::make_pair(1, 4));
    ASSERT_EQ(navigation.hubs.size(), 1u);
    // The slot reached by hover is remembered for A just like one reached by keys. The memory key
    // joins server id and hub key.
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("s1:A"), 4), 3);
}

TEST_F(TvBrowseRailTest, AMoveTouchesOnlyTheCardsAndHeadersWhoseStateChanged)
{
    start(inputs({browseHub(QStringLiteral("A"), 3), browseHub(QStringLiteral("B"), 3)}));
    // Cards are stored row by row, so hub h and slot s are at h * 3 + s: cards[3] is the first
    // card of B.
    std::vector<std::unique_ptr<TvRailSlotFocus>> cards;
    std::vector<std::unique_ptr<TvRailHeaderFocus>> headers;
    int cardNotices = 0;
    int headerNotices = 0;
    for (int h = 0; h < 2; ++h) {
        auto header = std::make_unique<TvRailHeaderFocus>();
        header->setRail(rail);
        header->setHubIndex(h);
        // Connected after the rail and the index are set, so changes made while building the
        // object are not counted. The cards follow the same order.
        QObject::connect(header.get(), &TvRailHeaderFocus::activeChanged, [&headerNotices] { ++headerNotices; });
        headers.push_back(std::move(header));
        for (int s = 0; s < 3; ++s) {
            auto card = std::make_unique<TvRailSlotFocus>();
            card->setRail(rail);
            card->setHubIndex(h);
            card->setSlot(s);
            QObject::connect(card.get(), &TvRailSlotFocus::focusedChanged, [&cardNotices] { ++cardNotices; });
            cards.push_back(std::move(card));
        }
    }
    EXPECT_TRUE(cards[0]->isFocused());
    EXPECT_TRUE(headers[0]->isActive());

    tap(Qt::Key_Right);
    // One notice from the card that lost the focus and one from the card that gained it. The other
    // four stay silent, which is what keeps a move cheap.
    EXPECT_EQ(cardNotices, 2);
    EXPECT_EQ(headerNotices, 0);
    EXPECT_TRUE(cards[1]->isFocused());

    tap(Qt::Key_Down);
    // Going to B turns card 1 off and card 3 on, and for the first time two headers change as
    // well.
    EXPECT_EQ(cardNotices, 4);
    EXPECT_EQ(headerNotices, 2);
    EXPECT_TRUE(headers[1]->isActive());
    EXPECT_TRUE(cards[3]->isFocused());

    // Losing the focus turns the focused card off; the headers stay.
    focusElsewhere();
    EXPECT_EQ(cardNotices, 5);
    EXPECT_EQ(headerNotices, 2);
}

TEST_F(TvBrowseRailTest, InactiveHubsDimTheirArtworkWhileTheRailHasFocus)
{
    start(inputs({browseHub(QStringLiteral("A"), 2), browseHub(QStringLiteral("B"), 2)}));
    HubArtworkDim *a = rail->artworkDim(0);
    HubArtworkDim *b = rail->artworkDim(1);
    // The active hub has no dim and the other one has 0.3; a move to B swaps them. Without rail
    // focus even an inactive hub returns to 0.
    EXPECT_DOUBLE_EQ(a->value(), 0.0);
    EXPECT_DOUBLE_EQ(b->value(), 0.3);
    tap(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(a->value(), 0.3);
    EXPECT_DOUBLE_EQ(b->value(), 0.0);
    focusElsewhere();
    EXPECT_DOUBLE_EQ(a->value(), 0.0);

    // Dims of hubs that went away are dropped.
    rail->setInputs(inputs({browseHub(QStringLiteral("A"), 2)}));
    // The surviving hub keeps the same dim object over a reload, so whatever is bound to it goes
    // on working.
    EXPECT_EQ(rail->artworkDim(0), a);
}

TEST_F(TvBrowseRailTest, TheWindowShowsTheLargestSectionAndLetsTheLastHubReachTheTop)
{
    // The screen size is set before the hubs, as the section heights below are computed for it.
    rail->setScreenSize(QSizeF(1920, 1080));
    start(inputs({browseHub(QStringLiteral("A"), 5)}), false);
    const double single = rail->layout()->sectionHeight(0);
    // Poster hub at s 1: row 352 plus the 36 header band.
    EXPECT_DOUBLE_EQ(single, 352 + 36);
    EXPECT_DOUBLE_EQ(rail->layout()->windowHeight(), single);
    EXPECT_DOUBLE_EQ(rail->layout()->bottomPadding(), 0);
    EXPECT_DOUBLE_EQ(rail->layout()->maxVerticalOffset(), 0);
    // 12 above and 8 below a section of 388 give 408, the same total that the layout's height
    // estimate reaches for one poster hub on this screen.
    EXPECT_DOUBLE_EQ(rail->layout()->bandHeight(), 12 + single + 8);

    // An episode hub without items is shaped by its type, which gives its section a height other
    // than that of a poster row.
    MediaHub episodes = browseHub(QStringLiteral("E"), 0);
    episodes.type = QStringLiteral("episode");
    rail->setInputs(inputs({browseHub(QStringLiteral("A"), 5), episodes, browseHub(QStringLiteral("C"), 2)}));
    const double wide = rail->layout()->sectionHeight(1);
    EXPECT_NE(wide, single);
    const double largest = std::max(single, wide);
    // With more than one hub the window is the tallest section and a strip of 30, so the start of
    // the next hub can show.
    EXPECT_DOUBLE_EQ(rail->layout()->windowHeight(), largest + 30);
    // The last hub is a poster row, and this padding fills the rest of the window under it. That
    // makes the largest offset equal to the sections before it, so the last hub can be scrolled to
    // the top.
    EXPECT_DOUBLE_EQ(rail->layout()->bottomPadding(), largest + 30 - single);
    EXPECT_DOUBLE_EQ(rail->layout()->maxVerticalOffset(), single + wide);
    // Each offset is the sum of the section heights before that hub; the last one equals the
    // largest vertical offset.
    EXPECT_EQ(rail->layout()->hubOffsets(), (QList<double>{0, single, single + wide}));
}

TEST_F(TvBrowseRailTest, AnUnboundedWidthIsTheScreensWidth)
{
    rail->setScreenSize(QSizeF(1920, 1080));
    start(inputs({browseHub(QStringLiteral("A"), 5)}), false);
    rail->layout()->setAvailableWidth(1920);
    const double bounded = rail->layout()->rowViewportWidth();
    // Zero and infinity both stand for a width that is not known, and both fall back to the
    // screen's 1920.
    for (const double width : {0.0, std::numeric_limits<double>::infinity()}) {
        rail->layout()->setAvailableWidth(width);
        EXPECT_DOUBLE_EQ(rail->layout()->rowViewportWidth(), bounded) << width;
    }
    // 1920 less the 24 inset, plus the 12 the rows move left.
    EXPECT_DOUBLE_EQ(bounded, 1920 - 24 + 12);
}

// The rail's one accessibility node offers exactly the actions that can act
// at the focused slot, speaks the card's label, and runs the rail's moves.
TEST_F(TvBrowseRailTest, TheSemanticNodeOffersOnlyTheActionsThatCanAct)
{
    MediaHub people = browseHub(QStringLiteral("cast"), 1);
    people.type = QStringLiteral("person");
    // The label of a person card ends with this title, where a movie card speaks its kind and
    // watched state.
    people.items[0] = people.items[0].copyWith({.parentTitle = QStringLiteral("Detective")});
    MediaHub loading = browseHub(QStringLiteral("L"), 0);
    TvBrowseRailInputs in = inputs({browseHub(QStringLiteral("A"), 2), people, loading});
    in.trailingStateForHub = [](const MediaHub &hub) -> std::optional<TvRailTrailing> {
        if (hub.hubKey == u"L")
            return TvRailTrailing::loading;
        return std::nullopt;
    };
    start(std::move(in));
    TvRailSemanticProxy proxy;
    proxy.setRail(rail);
    // Qt's accessibility cache owns the returned interface, so the test does not delete it.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&proxy);
    ASSERT_TRUE(node && node->actionInterface());
    QAccessibleActionInterface *actions = node->actionInterface();
    const QString press = QAccessibleActionInterface::pressAction();
    const QString menu = QAccessibleActionInterface::showMenuAction();
    const QString left = QAccessibleActionInterface::scrollLeftAction();
    const QString right = QAccessibleActionInterface::scrollRightAction();
    const QString up = QAccessibleActionInterface::scrollUpAction();
    const QString down = QAccessibleActionInterface::scrollDownAction();

    struct Case
    {
        int hub;
        int slot;
        QStringList actions;
        QString label;
        QAccessible::Role role;
    };
    // The lists are compared in order. Left is absent at the first slot, Right at the last, Up at
    // the first hub and Down at the last. The person hub offers no menu, and the loading slot has
    // nothing to press, so it is a grouping and not a button.
    const Case cases[] = {
            {0, 0, {press, menu, right, down}, QStringLiteral("A, A-0, movie, unwatched"), QAccessible::Button},
            {0, 1, {press, menu, left, down}, QStringLiteral("A, A-1, movie, unwatched"), QAccessible::Button},
            {1, 0, {press, up, down}, QStringLiteral("cast, cast-0, Detective"), QAccessible::Button},
            {2, 0, {up}, QStringLiteral("L, Loading..."), QAccessible::Grouping},
    };
    for (const Case &c : cases) {
        // With true as the last argument the slot is selected without being activated: after all
        // these selections the press near the end records the first opened item.
        rail->selectHubItem(c.hub, c.slot, true);
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(actions->actionNames(), c.actions);
        EXPECT_EQ(node->text(QAccessible::Name), c.label);
        EXPECT_EQ(node->role(), c.role);
        EXPECT_TRUE(node->state().focused);
    }

    // The actions are the rail's own operations.
    rail->selectHubItem(0, 0, true);
    // Registered for slot 1, where the move to the right leads, so the menu action has a card to
    // open on.
    test::RecordingCard card;
    rail->registerCard(0, 1, &card);
    actions->doAction(right);
    EXPECT_EQ(position(), std::make_pair(0, 1));
    actions->doAction(menu);
    EXPECT_EQ(card.menus, 1);
    actions->doAction(down);
    EXPECT_EQ(position(), std::make_pair(1, 0));
    // The focus is on the person hub now. Its node does not offer this action, and asking for it
    // anyway changes nothing.
    actions->doAction(menu);
    EXPECT_EQ(card.menus, 1);
    // Runs the same activation as a short Select. The cast item is opened by the rail, since this
    // test gives no handler of its own for items.
    actions->doAction(press);
    ASSERT_EQ(navigation.items.size(), 1u);
    EXPECT_EQ(navigation.items[0].item.id(), QStringLiteral("cast-0"));
    focusElsewhere();
    EXPECT_FALSE(node->state().focused);
}

} // namespace
} // namespace zorvan
