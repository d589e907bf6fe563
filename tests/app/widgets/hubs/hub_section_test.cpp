/*
 * Drives one hub row with keys, taps and new inputs, and checks its focused index, the remembered
 * index and what it asks its host to do. Each test builds its inputs with inputs(), sets them and
 * gives the row the focus, mostly through start(). Navigation and the left and up callbacks end in
 * records and counters of the fixture. Time passes on a test clock, so a long press needs no real
 * waiting.
 */
#include "app/focus/focus_memory.h"
#include "app/widgets/hubs/hub_section.h"
#include "tests/app/focus/synthetic_key.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"

namespace zorvan {
namespace {

using test::browseHub;
using test::browseItem;

class HubSectionTest : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    HubSectionState { objectName: "hub"; width: 800; height: 300 }
    Item { objectName: "other"; y: 500; width: 10; height: 10; FocusNode.debugLabel: "other" }
}
)");
        hub = qobject_cast<HubSectionState *>(item("hub"));
        ASSERT_TRUE(hub);
    }

    // Inputs built later in a test point to the same memory and navigation, so a reload finds the
    // index remembered before it.
    HubSectionInputs inputs(MediaHub hubValue)
    {
        HubSectionInputs in;
        in.hub = std::move(hubValue);
        in.focusMemory = &memory;
        in.navigation = &navigation;
        in.onNavigateLeft = [this] { ++lefts; };
        in.onNavigateUp = [this] { ++ups; };
        return in;
    }
    // The inputs go in before the focus is asked for, because an index means something only once
    // the row has its entries.
    void start(HubSectionInputs in)
    {
        hub->setInputs(std::move(in));
        hub->requestFocusAt(0);
        frame();
    }
    // Sends the press alone, so the key stays down until release() is called. With autoRepeat it
    // is the repeated press a held key produces.
    void hold(int key, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&window, &event);
    }
    void release(int key) { send(key, QEvent::KeyRelease); }

    HubSectionState *hub = nullptr;
    HubFocusMemory memory;
    test::RecordingBrowseNavigation navigation;
    int lefts = 0;
    int ups = 0;
};

TEST_F(HubSectionTest, ViewAllIsAnEntryOnlyForKeyboardUsersAndOpensTheListing)
{
    start(inputs(browseHub(QStringLiteral("recent"), 10, true)));
    EXPECT_EQ(hub->hubFocusNode()->debugLabel(), QStringLiteral("hub_recent"));
    manager->inputMode().setMode(InputMode::pointer);
    EXPECT_EQ(hub->entryCount(), 10);

    // The first press switches to keyboard mode, which adds View All as the eleventh entry. Twelve
    // presses are more than the ten steps to index 10, so the row also has to stop there.
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Right);
    EXPECT_TRUE(manager->inputMode().isKeyboardMode());
    EXPECT_EQ(hub->entryCount(), 11);
    EXPECT_EQ(hub->focusedIndex(), 10);
    // The memory is keyed by "<server>:<hub key>" and counts the View All entry among the 11.
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("s1:recent"), 11), 10);

    press(Qt::Key_Return);
    ASSERT_EQ(navigation.hubs.size(), 1u);
    EXPECT_EQ(navigation.hubs[0].hub.hubKey, QStringLiteral("recent"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(navigation.items.empty());
}

TEST_F(HubSectionTest, HeldSelectOpensTheMenuAndItsReleaseActivatesNothing)
{
    start(inputs(browseHub(QStringLiteral("recent"), 4)));
    test::RecordingCard card;
    hub->registerCard(0, &card);
    hold(Qt::Key_Return);
    // 500 ms on the test clock is long enough for the menu; the 100 ms used further down is still
    // a plain select.
    clock.advance(500);
    EXPECT_EQ(card.menus, 1);
    // The key is still down after the menu has opened. Neither its repeat nor its release may
    // activate the item, and the last check of the test shows that no second menu came either.
    hold(Qt::Key_Return, true);
    release(Qt::Key_Return);
    EXPECT_TRUE(navigation.items.empty());

    press(Qt::Key_Right);
    hold(Qt::Key_Return);
    clock.advance(100);
    release(Qt::Key_Return);
    ASSERT_EQ(navigation.items.size(), 1u);
    EXPECT_EQ(navigation.items[0].item.id(), QStringLiteral("recent-1"));
    EXPECT_EQ(card.menus, 1);
}

TEST_F(HubSectionTest, TheHostGetsTheEdgesAndTheVerticalKeys)
{
    std::optional<bool> verticalAnswer;
    QList<bool> vertical;
    HubSectionInputs in = inputs(browseHub(QStringLiteral("recent"), 3));
    in.onVerticalNavigation = [&](bool up) {
        vertical << up;
        return verticalAnswer;
    };
    start(std::move(in));

    press(Qt::Key_Left);
    EXPECT_EQ(lefts, 1);
    EXPECT_EQ(hub->focusedIndex(), 0);

    struct Case
    {
        std::optional<bool> answer;
        int ups;
    };
    // The host's answer decides whether the row goes on: true means the key was dealt with, while
    // false or no answer falls back to onNavigateUp. The counter is never reset, so it reads 0, 1
    // and 2.
    const Case cases[] = {{true, 0}, {false, 1}, {std::nullopt, 2}};
    for (const Case &c : cases) {
        verticalAnswer = c.answer;
        press(Qt::Key_Up);
        EXPECT_EQ(ups, c.ups);
    }
    // The answer is still empty here, but Down is reported as false and has no call to
    // onNavigateUp to fall back to, so ups stays at 2.
    press(Qt::Key_Down);
    EXPECT_EQ(vertical, (QList<bool>{true, true, true, false}));
    EXPECT_EQ(ups, 2);

    // Right stops at the last item of a hub without more.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Right);
    EXPECT_EQ(hub->focusedIndex(), 2);
}

TEST_F(HubSectionTest, AReloadKeepsTheFocusOnTheMovedItemAndRemapsTheMemory)
{
    const MediaHub before = browseHub(QStringLiteral("recent"), 6);
    start(inputs(before));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right);
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("s1:recent"), 6), 3);

    MediaHub after = before;
    // The focused item, recent-3, moves from index 3 to 5, behind two new items. The list is six
    // long before and after, so the index can't have changed through clamping.
    after.items = {browseItem(QStringLiteral("n1")), before.items[0], before.items[1], before.items[2],
                   browseItem(QStringLiteral("n2")), before.items[3]};
    hub->setInputs(inputs(after));
    EXPECT_EQ(hub->focusedIndex(), 5);
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("s1:recent"), 6), 5);

    // The focused episode gone, another of its series takes the focus.
    auto episode = [](const QString &id, const QString &show) {
        return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                                 {.grandparentId = show, .serverId = QStringLiteral("s1")});
    };
    MediaHub shows = browseHub(QStringLiteral("recent"), 0);
    shows.items = {episode(QStringLiteral("e1"), QStringLiteral("x")),
                   episode(QStringLiteral("e2"), QStringLiteral("y"))};
    hub->setInputs(inputs(shows));
    hub->requestFocusAt(1);
    MediaHub next = shows;
    // The focused e2 of show "y" is gone. Keeping index 1 would land on e4 of show "z", so index
    // 2, where e5 of "y" is, shows that the series was matched.
    next.items = {episode(QStringLiteral("e3"), QStringLiteral("z")),
                  episode(QStringLiteral("e4"), QStringLiteral("z")),
                  episode(QStringLiteral("e5"), QStringLiteral("y"))};
    hub->setInputs(inputs(next));
    EXPECT_EQ(hub->focusedIndex(), 2);

    // A shorter list pulls the index in.
    hub->setInputs(inputs(browseHub(QStringLiteral("recent"), 1)));
    EXPECT_EQ(hub->focusedIndex(), 0);
}

TEST_F(HubSectionTest, RequestsAndTapsAreClampedAndAnEmptyHubTakesNoKeys)
{
    start(inputs(browseHub(QStringLiteral("recent"), 3, true)));
    // Three items and View All make the entries 0 to 3, so 40 is pulled back to 3 and the tap at
    // -5 below to 0.
    hub->requestFocusAt(40);
    EXPECT_EQ(hub->focusedIndex(), 3);
    hub->onItemTapped(-5);
    EXPECT_EQ(hub->focusedIndex(), 0);

    // A row never visited opens at the index another hub remembered last.
    memory.setForHub(QStringLiteral("s1:other"), 2);
    hub->setInputs(inputs(browseHub(QStringLiteral("fresh"), 3, true)));
    hub->requestFocusFromMemory();
    EXPECT_EQ(hub->focusedIndex(), 2);

    hub->setInputs(inputs(browseHub(QStringLiteral("empty"), 0)));
    hub->requestFocusAt(0);
    // With no entries the key is left as ignored rather than consumed, so it stays free for
    // another handler.
    EXPECT_EQ(hub->handleKey(test::syntheticKey(Qt::Key_Right)), KeyResult::ignored);
}

TEST_F(HubSectionTest, TheRowFollowsTheDensityAndPosterModeOfItsCards)
{
    test::BrowseCardEnvironment cards;
    cards.cardSettings.libraryDensity = 1;
    MediaHub episodes = browseHub(QStringLiteral("next"), 0);
    for (const char *id : {"e1", "e2", "e3"})
        episodes.items << MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                                            {.serverId = QStringLiteral("s1")});
    HubSectionInputs in = inputs(episodes);
    in.cards = &cards;
    hub->setAvailableWidth(800);
    start(std::move(in));
    EXPECT_EQ(hub->density(), 1);
    EXPECT_TRUE(hub->wideRow()); // episode thumbnails by default
    const double compact = hub->cardWidth();

    // Settings changed elsewhere reach the row: larger cards, then episode
    // posters instead of thumbnails.
    cards.cardSettings.libraryDensity = 5;
    // The row takes up changed card settings on this signal, so it has to follow the assignment.
    Q_EMIT cards.settingsChanged();
    EXPECT_EQ(hub->density(), 5);
    EXPECT_GT(hub->cardWidth(), compact);
    cards.cardSettings.episodePosterMode = EpisodePosterMode::seriesPoster;
    Q_EMIT cards.settingsChanged();
    EXPECT_FALSE(hub->wideRow());
}

} // namespace
} // namespace zorvan
