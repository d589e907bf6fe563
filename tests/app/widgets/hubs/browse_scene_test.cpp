// The rail and the hub row as QML draws them: rows centre their slot, the
// active hub comes to the top, and a pointer fling builds one full card per
// frame.
#include "app/catalog/core/catalog_item.h"
#include "app/focus/focus_memory.h"
#include "app/i18n/translation_provider.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/scroll_performance.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace zorvan {
namespace {

using test::browseHub;

// One HubFocusMemory, one recording navigation and one card environment serve a whole scene. The
// tests pass their addresses in the inputs, so when a scene holds both a hub row and a rail, what
// either does ends up in the same records.
class BrowseSceneTest : public test::UiScene
{
protected:
    // The translations go to the engine before the home route is built, so the components in it
    // can already read their texts while they are created.
    void load(const QByteArray &qml)
    {
        QmlSingletons::provide(engine, texts);
        loadHome(qml);
    }
    i18n::TranslationProvider texts{locale};
    HubFocusMemory memory;
    test::RecordingBrowseNavigation navigation;
    test::BrowseCardEnvironment cards;
};

TEST_F(BrowseSceneTest, RailRowsCentreTheFocusedSlotAndTheActiveHubComesToTheTop)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    TvBrowseRail { objectName: "rail"; width: 800; height: 600; screenSize: Qt.size(1280, 720) }
    Item { objectName: "other"; y: 700; width: 10; height: 10; FocusNode.debugLabel: "other" }
}
)");
    auto *rail = qobject_cast<TvBrowseRailState *>(item("rail"));
    ASSERT_TRUE(rail);
    TvBrowseRailInputs in;
    // Twenty items make a row much wider than the 800 viewport, so it has room to scroll to the
    // ninth card.
    in.hubs = {browseHub(QStringLiteral("A"), 20), browseHub(QStringLiteral("B"), 20, true),
               browseHub(QStringLiteral("C"), 3)};
    in.focusMemory = &memory;
    in.navigation = &navigation;
    in.cards = &cards;
    rail->setInputs(in);
    rail->requestFocus();
    frame(2);
    QQuickItem *row = item("tv_rail_row_0");
    QQuickItem *list = item("tv_browse_rail_vertical");
    ASSERT_TRUE(row && list);
    EXPECT_FALSE(item("railScrim")->isVisible());
    // A list with a left margin rests at contentX = -leftMargin. Adding the margin gives an offset
    // that starts at 0: with a margin of 40, contentX -40 reads as 0 and contentX 200 as 240.
    const auto offsetOf = [](QQuickItem *r) {
        return r->property("contentX").toDouble() + r->property("leftMargin").toDouble();
    };
    EXPECT_DOUBLE_EQ(offsetOf(row), 0);

    // Eight presses from item 0 put the focus on index 8, the index the expected offset below is
    // computed for.
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Right);
    const TvBrowseRailLayoutMetrics metrics = *rail->layout()->metricsFor(0);
    const double viewport = row->width();
    // The expected offset comes from the layout's own functions, fed with the real width of the
    // row. The test thus compares what is drawn with what the layout says and has no pixel value
    // of its own to keep up to date.
    const double max =
            TvBrowseRailLayout::estimatedMaxScrollExtent(false, in.hubs[0], metrics, rail->layout()->scale(), viewport);
    const double target = TvBrowseRailLayout::scrollOffsetForIndex(false, in.hubs[0], 8, metrics, max,
                                                                   rail->layout()->scale(), viewport);
    // With a target of 0 the wait below would pass on a row that never scrolled.
    ASSERT_GT(target, 0);
    // The rail keeps its animations in this scene, so the offset is polled until it is within half
    // a pixel, and the last offset is printed if it never gets there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(offsetOf(row) - target) < 0.5; }, 3000)) << offsetOf(row);

    press(Qt::Key_Down);
    frame(2);
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(list->property("contentY").toDouble() - rail->layout()->hubOffsets()[1]) < 0.5; },
            3000));
    // The first row keeps its own position for when it is built again.
    EXPECT_NEAR(rail->scroller()->initialRowOffset(0), target, 0.5);
    // Offsets are kept by row: the target stored for row 0 must not leak into row 1, where no card
    // was moved to.
    EXPECT_DOUBLE_EQ(rail->scroller()->initialRowOffset(1), 0);

    // Away from the rail, the scrim dims it.
    ASSERT_TRUE(FocusNode::of(item("other"))->requestFocus());
    EXPECT_TRUE(item("railScrim")->isVisible());
}

// The skeleton cards shown under `item`.
int skeletons(QQuickItem *item)
{
    // isVisible() is also false when an ancestor is hidden, so a skeleton inside a hidden parent
    // isn't counted.
    int count = item->objectName() == u"skeletonCard" && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += skeletons(child);
    return count;
}

// fullCardBuilds() is read as a running total, so the difference between two readings is the
// number of full cards built between them. The test flings the row, lets it travel several cards
// at a time, and checks that difference before each new frame.
TEST_F(BrowseSceneTest, APointerFlingBuildsAtMostOneFullCardPerFrame)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    HubSection { objectName: "hub"; width: 800; height: 300 }
}
)");
    auto *hub = qobject_cast<HubSectionState *>(item("hub"));
    ASSERT_TRUE(hub);
    HubSectionInputs in;
    // 400 items give the fling enough content to stay in motion over many frames.
    in.hub = browseHub(QStringLiteral("recent"), 400);
    in.focusMemory = &memory;
    in.navigation = &navigation;
    in.cards = &cards;
    hub->setInputs(in);
    manager->inputMode().setMode(InputMode::pointer);
    frame();
    QQuickItem *row = item("hubRow");
    ASSERT_TRUE(row);
    const int firstBuilds = hub->fullCardBuilds();
    // The cards of the first layout are not held to one per frame: more than one is there before
    // the fling starts.
    EXPECT_GT(firstBuilds, 1);

    // A Flickable caps a flick at its maximumFlickVelocity, so the cap is raised first or the
    // 40000 asked for would be cut down. The negative x velocity moves the content towards later
    // items.
    row->setProperty("maximumFlickVelocity", 40000);
    QMetaObject::invokeMethod(row, "flick", Q_ARG(qreal, -40000), Q_ARG(qreal, 0));
    // If the row did not move, the loop below would not run once and its limit would go unchecked.
    ASSERT_TRUE(row->property("moving").toBool());
    int builds = hub->fullCardBuilds();
    int frames = 0;
    int skeletonFrames = 0;
    // The frame limit ends the loop even if the row never comes to rest.
    while (row->property("moving").toBool() && frames < 400) {
        // Several cards come into view between two frames of the budget.
        const double before = row->property("contentX").toDouble();
        // The result is dropped on purpose, as the loop goes on whether the row travelled far
        // enough, stopped or used up the second. With an item extent of 150, the wait ends once
        // the row has moved more than 450.
        static_cast<void>(QTest::qWaitFor(
                [&] {
                    return row->property("contentX").toDouble() - before > 3 * hub->itemExtent()
                            || !row->property("moving").toBool();
                },
                1000));
        EXPECT_LE(hub->fullCardBuilds() - builds, 1);
        // A frame counts once however many skeletons it shows; the test only needs to see that
        // some cards were put off.
        skeletonFrames += skeletons(row) > 0 ? 1 : 0;
        // The count is read again before frame(), so the next pass charges to its limit both what
        // this frame builds and what is built during the next wait.
        builds = hub->fullCardBuilds();
        frame();
        ++frames;
    }
    EXPECT_GT(skeletonFrames, 0);
    // Once the row rests, the skeletons left become cards.
    frame(2);
    // Replaced items may still be in the tree, waiting for their deferred deletion. Delivering
    // those events to all objects, which is what the null receiver means, removes them before the
    // count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(skeletons(row), 0);
}

// The visible items named `name` under `item`, in tree order.
QList<QQuickItem *> named(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (item->objectName() == name && item->isVisible())
        found << item;
    // An item comes before its children, and siblings come in childItems() order. The tests use
    // positions in the result as positions in a row, so this holds only while the cards are
    // siblings in row order.
    for (QQuickItem *child : item->childItems())
        found << named(child, name);
    return found;
}

// Gives null when the delegate has no "card" property or when it holds another type, as both the
// variant conversion and the cast then yield null.
MediaCardState *cardOf(QQuickItem *card)
{
    return qobject_cast<MediaCardState *>(card->property("card").value<QObject *>());
}

TEST_F(BrowseSceneTest, HubRowsAndTheRailShowTheItemsCards)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    HubSection { objectName: "hub"; width: 800; height: 300 }
    TvBrowseRail { objectName: "rail"; y: 300; width: 800; height: 300; screenSize: Qt.size(1280, 720) }
}
)");
    auto *hub = qobject_cast<HubSectionState *>(item("hub"));
    auto *rail = qobject_cast<TvBrowseRailState *>(item("rail"));
    ASSERT_TRUE(hub && rail);
    // requestFocusAt() sends no key that would switch the input mode, so keyboard mode is set by
    // hand before the focus is checked.
    manager->inputMode().setMode(InputMode::keyboard);
    HubSectionInputs in;
    in.hub = browseHub(QStringLiteral("recent"), 6, true);
    in.hub.isRanked = true;
    in.focusMemory = &memory;
    in.navigation = &navigation;
    in.cards = &cards;
    hub->setInputs(in);
    // The third card is focused rather than the first, so the loop below can tell the focused card
    // from a default.
    hub->requestFocusAt(2);
    frame(2);
    const QList<QQuickItem *> hubCards = named(item("hubRow"), QStringLiteral("mediaCard"));
    ASSERT_GE(hubCards.size(), 3);
    for (int i = 0; i < 3; ++i) {
        MediaCardState *card = cardOf(hubCards[i]);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title(), QStringLiteral("recent-%1").arg(i));
        // A ranked hub numbers its cards and widens each by its numeral.
        EXPECT_EQ(card->rank(), i + 1);
        EXPECT_GT(card->rankInset(), 0);
        EXPECT_DOUBLE_EQ(card->cardWidth(), hub->cardWidth() + hub->rankInsetAt(i));
        EXPECT_EQ(hubCards[i]->property("lockedFocus").toBool(), i == 2);
    }
    // The menu key opens the focused card's own menu.
    press(Qt::Key_Menu);
    // The key is "<server>:<id>", here server "s1" and item "recent-2". Comparing the whole list
    // also shows that no other card opened a menu.
    EXPECT_EQ(cards.menus, QStringList{QStringLiteral("s1:recent-2")});

    MediaHub people = browseHub(QStringLiteral("cast"), 3);
    // The items stay movies and only the type of the hub changes, so it is the hub's type that
    // turns the row into person cards.
    people.type = QStringLiteral("person");
    // The parent title set here comes back as the role on the person card at the end of the test.
    // copyWith() returns a new item, so it has to be assigned back.
    people.items[0] = people.items[0].copyWith({.parentTitle = QStringLiteral("Detective")});
    TvBrowseRailInputs railIn;
    railIn.hubs = {browseHub(QStringLiteral("A"), 5), people};
    railIn.focusMemory = &memory;
    railIn.navigation = &navigation;
    railIn.cards = &cards;
    rail->setInputs(railIn);
    // The rail takes the focus over from the hub row, so the keys from here on go to the rail.
    rail->requestFocus();
    frame(2);
    const QList<QQuickItem *> railCards = named(item("tv_rail_row_0"), QStringLiteral("mediaCard"));
    ASSERT_GE(railCards.size(), 2);
    EXPECT_EQ(cardOf(railCards[0])->title(), QStringLiteral("A-0"));
    EXPECT_EQ(cardOf(railCards[0])->cardWidth(), rail->layout()->cardWidth(0));
    EXPECT_TRUE(railCards[0]->property("lockedFocus").toBool());
    press(Qt::Key_Right);
    EXPECT_FALSE(railCards[0]->property("lockedFocus").toBool());
    EXPECT_TRUE(railCards[1]->property("lockedFocus").toBool());
    press(Qt::Key_Menu);
    // The menu opened from the hub row is still in the shared list, so only the last entry belongs
    // to the rail.
    EXPECT_EQ(cards.menus.last(), QStringLiteral("s1:A-1"));

    // Cast hubs show person cards: the name and the role under the picture.
    EXPECT_TRUE(named(item("tv_rail_row_1"), QStringLiteral("mediaCard")).isEmpty());
    const QList<QQuickItem *> persons = named(item("tv_rail_row_1"), QStringLiteral("personCard"));
    ASSERT_GE(persons.size(), 1);
    EXPECT_EQ(persons[0]->property("role").toString(), QStringLiteral("Detective"));
}

// The View All entry shows the focus border the cards show, and only while it
// has the focus in keyboard mode.
TEST_F(BrowseSceneTest, TheViewAllEntryShowsItsFocus)
{
    load(R"(
import QtQuick
import Zorvan
Item { HubSection { objectName: "hub"; width: 800; height: 300 } }
)");
    auto *hub = qobject_cast<HubSectionState *>(item("hub"));
    ASSERT_TRUE(hub);
    manager->inputMode().setMode(InputMode::keyboard);
    HubSectionInputs in;
    in.hub = browseHub(QStringLiteral("recent"), 3, true);
    in.focusMemory = &memory;
    in.navigation = &navigation;
    in.cards = &cards;
    hub->setInputs(in);
    // The colour at the middle of the entry's left edge, just inside it.
    const auto edgeColour = [&](int focusedIndex) {
        hub->requestFocusAt(focusedIndex);
        // The test clock moves on a second and three frames are drawn before the grab, so a focus
        // change still under way does not give a colour in between.
        clock.advance(1000);
        frame(3);
        const QList<QQuickItem *> entries = named(item("hubRow"), QStringLiteral("viewAllEntry"));
        EXPECT_EQ(entries.size(), 1);
        // EXPECT_EQ goes on after a failure, and an ASSERT can't be used in a lambda that returns
        // a value, so the empty list is caught here before first() is called on it.
        if (entries.isEmpty())
            return QColor();
        QQuickItem *entry = entries.first();
        // The scene point is used directly as a pixel of the grabbed image, which holds at a
        // device pixel ratio of 1.
        const QPointF edge = entry->mapToScene(QPointF(1, entry->height() / 2));
        return window.grabWindow().pixelColor(edge.toPoint());
    };
    const QColor border = theme.borderColor();
    // Adds up the differences of the three channels, which leaves room for some blending at the
    // edge: 15 off in each gives 45 and passes, 20 off in each gives 60 and does not.
    const auto near = [&](const QColor &c) {
        return std::abs(c.red() - border.red()) + std::abs(c.green() - border.green())
                + std::abs(c.blue() - border.blue())
                < 60;
    };
    // The three items have the indexes 0 to 2, and since the hub has more, the View All entry is
    // index 3. Index 2 is the card next to it, so the second check looks at the same edge without
    // the focus.
    EXPECT_TRUE(near(edgeColour(3))) << edgeColour(3).name().toStdString();
    EXPECT_FALSE(near(edgeColour(2)));
}

// The mean brightness (0-255) of a box of the window's picture.
double brightness(const QImage &image, const QRect &box)
{
    double sum = 0;
    int count = 0;
    // Every fourth pixel in both directions is enough for a mean: a box of 1280 by 340 takes 320 *
    // 85 = 27200 samples. QRect's bottom() and right() lie inside the box, hence the <=. The box
    // has to lie within the image.
    for (int y = box.top(); y <= box.bottom(); y += 4) {
        for (int x = box.left(); x <= box.right(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            // The weights add up to 1, so white gives 255 and black 0.
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++count;
        }
    }
    // An empty box takes no samples and gives 0 instead of a division by zero.
    return count ? sum / count : 0;
}

TEST_F(BrowseSceneTest, ASpotlightPageShowsTheFocusedItemOverItsRail)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    width: 1280; height: 720
    TvSpotlightScaffold {
        objectName: "page"
        anchors.fill: parent
        Item { objectName: "toolbar"; width: 10; height: 10; FocusNode.debugLabel: "toolbar" }
        TvBrowseRail { objectName: "rail"; anchors.fill: parent; screenSize: Qt.size(1280, 720) }
    }
}
)");
    // The window and the navigator both get the size the scene is written for, because the band
    // measured below is worked out in window pixels from a height of 720.
    window.resize(1280, 720);
    navigator->setSize(QSizeF(1280, 720));
    QTemporaryDir dir;
    QImage art(640, 360, QImage::Format_RGB32);
    // One flat colour keeps the measured brightness from depending on how the picture is scaled or
    // cropped.
    art.fill(QColor(0xd0, 0x80, 0x30));
    const QString artFile = dir.filePath(QStringLiteral("art.png"));
    ASSERT_TRUE(art.save(artFile));

    auto *page = qobject_cast<TvSpotlightScaffoldState *>(item("page"));
    auto *rail = qobject_cast<TvBrowseRailState *>(item("rail"));
    ASSERT_TRUE(page && rail);
    // Maps the artwork path of the items to the file just saved, so the backdrop loads from disk.
    // The temporary directory deletes its files when it goes out of scope, so it must last until
    // the picture has been loaded.
    page->setProperty("localPaths", QVariantMap{{QStringLiteral("/art/a.png"), artFile}});
    QList<MediaHub> hubs = {browseHub(QStringLiteral("Recently Added"), 6), browseHub(QStringLiteral("Popular"), 6)};
    for (MediaHub &hub : hubs) {
        for (MediaItem &i : hub.items)
            i = i.copyWith(
                    {.summary = QStringLiteral("A summary."), .year = 1999, .artPath = QStringLiteral("/art/a.png")});
    }
    // The link between the two widgets: the rail's onItemFocused callback selects the item in this
    // controller, and the page, given the same controller, shows what is selected.
    TvSpotlightController controller;
    page->setInputs({.hubs = hubs, .controller = &controller});
    TvBrowseRailInputs in;
    in.hubs = hubs;
    in.focusMemory = &memory;
    in.navigation = &navigation;
    in.cards = &cards;
    in.onItemFocused = [&controller](const MediaItem &i) { controller.select(i); };
    rail->setInputs(in);
    rail->requestFocus();
    frame(2);
    press(Qt::Key_Right);
    // The title is read only after the test clock has moved on 150 ms, which gives a delayed
    // change of item time to happen.
    clock.advance(150);
    EXPECT_EQ(page->title(), QStringLiteral("Recently Added-1"));
    EXPECT_EQ(page->metadataLine(), QStringLiteral("Movie  \u2022  1999"));
    EXPECT_TRUE(item("spotlightInfoBox")->isVisible());
    QQuickItem *backdrop = item("backdropBase");
    ASSERT_TRUE(backdrop);
    // Status 1 of a QML Image is Ready. The picture has to be there before the window is grabbed,
    // or the brightness would be taken without it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backdrop->property("status").toInt() == 1; }, 5000));
    // The other hub's artwork is dimmed while the rail has the focus.
    EXPECT_DOUBLE_EQ(rail->artworkDim(1)->value(), 0.3);
    EXPECT_DOUBLE_EQ(rail->artworkDim(0)->value(), 0.0);
    EXPECT_FALSE(item("railScrim")->isVisible());
    // Keeps 40 pixels off the top of the band and 20 off the bottom of the window. With a band
    // height of 300 the box starts at 720 - 300 + 40 = 460, is 240 high and ends at 700.
    const QRect band(0, int(720 - rail->layout()->bandHeight() + 40), 1280, int(rail->layout()->bandHeight() - 60));
    const double focused = brightness(window.grabWindow(), band);

    ASSERT_TRUE(FocusNode::of(item("toolbar"))->requestFocus());
    frame();
    EXPECT_TRUE(item("railScrim")->isVisible());
    // The dimming of the single hub ends when the rail loses the focus, as the scrim now covers
    // the rail. The band must still come out darker than before, even with that dimming gone.
    EXPECT_DOUBLE_EQ(rail->artworkDim(1)->value(), 0.0);
    EXPECT_LT(brightness(window.grabWindow(), band), focused);
}

TEST_F(BrowseSceneTest, ACatalogEntrysSpotlightIsTintedWithItsAccentAndSaysWhenItsNextEpisodeAirs)
{
    load(R"(
import QtQuick
import Zorvan
Item {
    width: 1280; height: 720
    TvSpotlightScaffold { objectName: "page"; anchors.fill: parent }
}
)");
    window.resize(1280, 720);
    auto *page = qobject_cast<TvSpotlightScaffoldState *>(item("page"));
    ASSERT_TRUE(page);
    CatalogItem entry{.source = CatalogSourceId::anilist, .kind = MediaKind::show, .title = QStringLiteral("Frieren")};
    entry.ids.anilist = 1;
    entry.accentColor = QStringLiteral("#e4a15d");
    // The air time is counted from the test clock, not the real one, so the text below is exactly
    // "in 3h" however long the test takes.
    entry.nextEpisode = CatalogNextEpisode{.episode = 7, .airsAt = clock.now().addSecs(3 * 3600)};
    // The variants are keyed by width: the window of 1280 has to pick the first, and the one of
    // 1920 the second.
    entry.backdropVariants = std::map<int, QString>{{1280, QStringLiteral("https://img/b1280.jpg")},
                                                    {1920, QStringLiteral("https://img/b1920.jpg")}};
    const QList<MediaHub> hubs = {{.title = QStringLiteral("Airing"), .items = {entry.toMediaItem()}}};
    // No controller is given here, so the page has to pick the only item of the hubs by itself.
    page->setInputs({.hubs = hubs});
    frame(2);
    EXPECT_EQ(page->artworkCandidates(), QStringList{QStringLiteral("https://img/b1280.jpg")});

    QQuickItem *next = item("spotlightNextEpisode");
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(next->property("text").toString(), QStringLiteral("Ep 7 in 3h"));
    // The accent at 18 % over the page's colour.
    const QColor base = page->property("pageColor").value<QColor>();
    const QColor tinted = page->property("spotlightColor").value<QColor>();
    const QColor accent(0xe4, 0xa1, 0x5d);
    // Checked for each channel. On a black base, red would be 0.18 * 228 / 255, about 0.16. The
    // tolerance of 0.01 is some two and a half steps of an 8-bit channel and absorbs rounding.
    EXPECT_NEAR(tinted.redF(), 0.82 * base.redF() + 0.18 * accent.redF(), 0.01);
    EXPECT_NEAR(tinted.greenF(), 0.82 * base.greenF() + 0.18 * accent.greenF(), 0.01);
    EXPECT_NEAR(tinted.blueF(), 0.82 * base.blueF() + 0.18 * accent.blueF(), 0.01);

    // A wider screen takes the entry's wider backdrop.
    window.resize(1920, 1080);
    // The inputs are not set again: the new window size alone has to make the page choose another
    // backdrop.
    frame(2);
    EXPECT_EQ(page->rotationPaths(), QStringList{QStringLiteral("https://img/b1920.jpg")});

    // A library item brings no tint and no next-episode line.
    page->setInputs({.hubs = {browseHub(QStringLiteral("Library"), 1)}});
    frame(2);
    // base was read while the tint was on, so the page colour itself carries no accent and the
    // spotlight must return to exactly that colour.
    EXPECT_EQ(page->property("spotlightColor").value<QColor>(), base);
    EXPECT_FALSE(page->hasAccent());
    EXPECT_TRUE(page->nextEpisodeLine().isEmpty());
}

} // namespace
} // namespace zorvan
