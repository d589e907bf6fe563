// Where the D-pad goes on a catalog entry's detail page: the band moves over
// tables of pages with and without each band, the relation grid's moves over
// its column count, the key events an element answers, and, through the
// detail state, the anchors' keys, the spoiler button's follow-up focus and
// the cast strip and related row of the lower sections.

#include "app/catalog/screens/catalog_item_detail_focus.h"
#include "app/catalog/screens/catalog_item_detail_sections.h"
#include "app/catalog/screens/catalog_item_detail_state.h"
#include "app/catalog/services/catalog_source.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/media_parts/cast_member_strip.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <QMetaEnum>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_detail_focus_tests {

using Band = CatalogItemDetailFocus::Band;
using Bands = CatalogItemDetailFocus::Bands;
using Target = CatalogItemDetailFocus::Target;

// The element does not take the key, so handleKey reports it as ignored.
const Target notHandled{Band::none, 0};
// The key is taken but the focus does not move. It differs from `notHandled` in what the caller is
// told, not in where the focus ends up.
const Target stays{Band::stay, 0};
// Bands entered as a whole have index 0; the index matters for links, library rows and relation
// tiles.
const Target bar{Band::actionBar, 0};
const Target spoiler{Band::spoilerReveal, 0};
const Target cast{Band::cast, 0};
const Target related{Band::related, 0};
// One index runs over both link groups, streaming links first. On the full page 0 and 1 are the
// "Watch on" links and 2 is the other link.
Target link(int i)
{
    return {Band::link, i};
}
Target row(int i)
{
    return {Band::libraryMatch, i};
}
// Counts the tiles of the grid in reading order, across the relation types.
Target tile(int i)
{
    return {Band::relation, i};
}

// Turns a target into text such as "libraryMatch 2", so a failed comparison names the band and the
// index.
std::string describe(const Target &target)
{
    return std::string(QMetaEnum::fromType<Band>().valueToKey(int(target.band))) + ' ' + std::to_string(target.index);
}

// A page with the action bar, two "Watch on" links and one other link, three
// library rows, a cast, five relations and a related row; each case takes
// away what it does not have.
Bands fullPage()
{
    // The last elements follow from these counts: link 2, library row 2 and relation tile 4. They
    // appear as expected targets whenever a move enters a band from below.
    return {.hasActions = true,
            .hasSpoilerReveal = false,
            .streamingLinks = 2,
            .otherLinks = 1,
            .libraryMatches = 3,
            .castMembers = 4,
            .relations = 5,
            .recommendations = 6};
}

// `element` and `index` say where the focus is when `key` arrives; `name` is printed when the case
// fails.
struct KeyCase
{
    const char *name;
    Bands bands;
    Band element;
    int index;
    int key;
    Target expected;
};

class CatalogItemDetailFocusModelTest : public ::testing::Test
{
protected:
    // The model holds no page content of its own but asks this callback for the bands, so
    // assigning `bands` is enough to change the page. The lambdas capture `this` and are not
    // called before `bands` and `moves` exist.
    CatalogItemDetailFocus focus{[this] { return bands; }, [this](const Target &target) { moves.push_back(target); }};
    Bands bands;
    // Receives the targets that handleKey sends on. The table tests compare keyTarget's return
    // value instead and do not need it.
    std::vector<Target> moves;
};

TEST_F(CatalogItemDetailFocusModelTest, EachKeyNamesTheNextBandPresentAndSkipsTheAbsentOnes)
{
    // Applies a change to a fresh full page, so the variants do not build on each other.
    const auto with = [](auto change) {
        Bands b = fullPage();
        change(b);
        return b;
    };
    const Bands noStreaming = with([](Bands &b) { b.streamingLinks = 0; });
    // The button stands between the bar and the links. With the links gone as well, it leads
    // straight from the bar to the library rows.
    const Bands spoilersNoLinks = with([](Bands &b) {
        b.hasSpoilerReveal = true;
        b.streamingLinks = b.otherLinks = 0;
    });
    const Bands spoilersAndLinks = with([](Bands &b) { b.hasSpoilerReveal = true; });
    const Bands noCast = with([](Bands &b) { b.castMembers = 0; });
    const Bands noCastNoRelations = with([](Bands &b) { b.castMembers = b.relations = 0; });
    const Bands nothingBelowRows = with([](Bands &b) { b.castMembers = b.relations = b.recommendations = 0; });
    // Bare above the rows only: the library rows, cast, relations and related row remain. Row 0 is
    // therefore the topmost element and its Up has no target.
    const Bands bare = with([](Bands &b) {
        b.hasActions = false;
        b.streamingLinks = b.otherLinks = 0;
    });
    // Without the rows too, the cast becomes the topmost band.
    const Bands bareNoRows = with([](Bands &b) {
        b.hasActions = false;
        b.streamingLinks = b.otherLinks = b.libraryMatches = 0;
    });
    const Bands noRelated = with([](Bands &b) { b.recommendations = 0; });
    // Links without a bar above or rows below: Up from the cast skips the missing rows and enters
    // the links at their last one, index 2.
    const Bands noBarNoRows = with([](Bands &b) {
        b.hasActions = false;
        b.libraryMatches = 0;
    });
    // Leaves the grid as the topmost band. The related row below it is still there, as
    // `recommendations` is not changed.
    const Bands onlyRelations = with([](Bands &b) {
        b.hasActions = false;
        b.streamingLinks = b.otherLinks = b.libraryMatches = b.castMembers = 0;
    });

    // A downward move enters a band at its first element, and an upward move at its last, except
    // that Up from "Links" enters "Watch on" at that group's own last link. Bands missing on the
    // page are passed over in both directions.
    const KeyCase cases[] = {
            // Links without spoilers: the bar's Down lands on the first "Watch on" link, else the first other link;
            // Up from a first link goes back to the bar.
            {"bar down to watch on", fullPage(), Band::actionBar, 0, Qt::Key_Down, link(0)},
            {"bar down without streaming links", noStreaming, Band::actionBar, 0, Qt::Key_Down, link(0)},
            {"first watch on up to bar", fullPage(), Band::link, 0, Qt::Key_Up, bar},
            {"bar up is its own", fullPage(), Band::actionBar, 0, Qt::Key_Up, notHandled},
            // Two link groups: Down from any streaming link lands on the first other link, Up from any other
            // link on the last streaming one; Left and Right stay inside a group.
            {"watch on 0 down", fullPage(), Band::link, 0, Qt::Key_Down, link(2)},
            {"watch on 1 down", fullPage(), Band::link, 1, Qt::Key_Down, link(2)},
            {"links 0 up", fullPage(), Band::link, 2, Qt::Key_Up, link(1)},
            {"watch on 0 right", fullPage(), Band::link, 0, Qt::Key_Right, link(1)},
            {"watch on 1 right ends the group", fullPage(), Band::link, 1, Qt::Key_Right, notHandled},
            {"links 0 left ends the group", fullPage(), Band::link, 2, Qt::Key_Left, notHandled},
            {"watch on 1 left", fullPage(), Band::link, 1, Qt::Key_Left, link(0)},
            {"last link down to the rows", fullPage(), Band::link, 2, Qt::Key_Down, row(0)},
            {"link up to the spoiler button", spoilersAndLinks, Band::link, 0, Qt::Key_Up, spoiler},
            {"link up without a bar stays", bare, Band::link, 0, Qt::Key_Up, notHandled},
            // Spoiler tags and no links: the bar's Down lands on the button, its Down on the rows.
            {"bar down to the spoiler button", spoilersNoLinks, Band::actionBar, 0, Qt::Key_Down, spoiler},
            {"spoiler button down to the rows", spoilersNoLinks, Band::spoilerReveal, 0, Qt::Key_Down, row(0)},
            {"spoiler button down to link 0", spoilersAndLinks, Band::spoilerReveal, 0, Qt::Key_Down, link(0)},
            {"spoiler button up to the bar", spoilersNoLinks, Band::spoilerReveal, 0, Qt::Key_Up, bar},
            {"spoiler button up without a bar", with([](Bands &b) {
                 b.hasActions = false;
                 b.hasSpoilerReveal = true;
             }),
             Band::spoilerReveal, 0, Qt::Key_Up, notHandled},
            {"bar down without detail actions", with([](Bands &b) { b.streamingLinks = b.otherLinks = 0; }),
             Band::actionBar, 0, Qt::Key_Down, row(0)},
            // Library rows 0..2.
            {"row 0 down", fullPage(), Band::libraryMatch, 0, Qt::Key_Down, row(1)},
            {"row 2 up", fullPage(), Band::libraryMatch, 2, Qt::Key_Up, row(1)},
            {"row 0 up to the last link", fullPage(), Band::libraryMatch, 0, Qt::Key_Up, link(2)},
            {"row 2 down to the cast", fullPage(), Band::libraryMatch, 2, Qt::Key_Down, cast},
            {"row 2 down to relation 0", noCast, Band::libraryMatch, 2, Qt::Key_Down, tile(0)},
            {"row 2 down to the related row", noCastNoRelations, Band::libraryMatch, 2, Qt::Key_Down, related},
            {"row 2 down with nothing below", nothingBelowRows, Band::libraryMatch, 2, Qt::Key_Down, notHandled},
            {"row 2 left is not a row key", fullPage(), Band::libraryMatch, 2, Qt::Key_Left, notHandled},
            {"a row no longer listed", fullPage(), Band::libraryMatch, 3, Qt::Key_Up, notHandled},
            // No actions, no links, no spoilers.
            {"row 0 up on a bare page", bare, Band::libraryMatch, 0, Qt::Key_Up, notHandled},
            {"cast up on a bare page without rows", bareNoRows, Band::cast, 0, Qt::Key_Up, notHandled},
            {"cast up to the last row", bare, Band::cast, 0, Qt::Key_Up, row(2)},
            {"cast up to the last link", noBarNoRows, Band::cast, 0, Qt::Key_Up, link(2)},
            {"cast down to relation 0", fullPage(), Band::cast, 0, Qt::Key_Down, tile(0)},
            {"cast down to the related row", with([](Bands &b) { b.relations = 0; }), Band::cast, 0, Qt::Key_Down,
             related},
            {"cast down with nothing below", nothingBelowRows, Band::cast, 0, Qt::Key_Down, notHandled},
            {"cast left is the strip's", fullPage(), Band::cast, 0, Qt::Key_Left, notHandled},
            // Up from the related row goes to the last relation tile, whatever card had the focus.
            {"related up to the last relation", fullPage(), Band::related, 0, Qt::Key_Up, tile(4)},
            {"related up to the cast", with([](Bands &b) { b.relations = 0; }), Band::related, 0, Qt::Key_Up, cast},
            {"related up to the rows", with([](Bands &b) { b.relations = b.castMembers = 0; }), Band::related, 0,
             Qt::Key_Up, row(2)},
            {"related down is the row's", fullPage(), Band::related, 0, Qt::Key_Down, notHandled},
            // A relation tile's Up from the first row goes to the band above the grid.
            {"tile 0 up to the rows without a cast", noCast, Band::relation, 0, Qt::Key_Up, row(2)},
            {"tile 0 up to the bar", onlyRelations, Band::relation, 0, Qt::Key_Up, stays},
            {"tile 4 down without a related row", noRelated, Band::relation, 4, Qt::Key_Down, notHandled},
    };
    // 800 makes two columns, so the five tiles lie as 0 1 / 2 3 / 4. Tile 0 is then in the first
    // row and tile 4 in the last, as the grid cases above assume.
    focus.setRelationGridWidth(800);
    for (const KeyCase &c : cases) {
        // Assigned before the question is asked, because the model reads the bands through its
        // callback.
        bands = c.bands;
        EXPECT_EQ(describe(focus.keyTarget(c.element, c.index, c.key)), describe(c.expected)) << c.name;
    }
    // Without a bar there is nothing to go to above the grid's first band: the key is taken, the focus stays.
    bands = with([](Bands &b) {
        b.hasActions = false;
        b.streamingLinks = b.otherLinks = b.libraryMatches = b.castMembers = 0;
    });
    // Tile 1 is in the first row too, so the whole row behaves like tile 0. The grid differs here
    // from the cast, whose Up on a page with nothing above is not handled.
    EXPECT_EQ(focus.keyTarget(Band::relation, 1, Qt::Key_Up), stays);
    // The same tile and key with a bar on the page now have somewhere to go.
    bands.hasActions = true;
    EXPECT_EQ(focus.keyTarget(Band::relation, 1, Qt::Key_Up), bar);
}

TEST_F(CatalogItemDetailFocusModelTest, RelationTilesMoveOverTheColumnsOfTheCurrentWidth)
{
    // The width is part of the case because the same tile and key lead elsewhere once the number
    // of columns changes.
    struct GridCase
    {
        qreal width;
        int tile;
        int key;
        Target expected;
    };
    // Five tiles: in two columns 0 1 / 2 3 / 4, in three 0 1 2 / 3 4, in one a column.
    const GridCase cases[] = {
            {800, 3, Qt::Key_Right, notHandled}, // tile 4 starts the next row
            {800, 2, Qt::Key_Right, tile(3)},    {800, 3, Qt::Key_Left, tile(2)},
            {800, 2, Qt::Key_Left, notHandled}, // the first column
            {800, 3, Qt::Key_Down, related}, // nothing below tile 3
            {800, 2, Qt::Key_Down, tile(4)},     {800, 4, Qt::Key_Down, related},
            {800, 1, Qt::Key_Up, cast},          {800, 3, Qt::Key_Up, tile(1)},
            {800, 4, Qt::Key_Right, notHandled}, {1100, 2, Qt::Key_Right, notHandled},
            {1100, 1, Qt::Key_Down, tile(4)},    {1100, 2, Qt::Key_Down, related},
            {1100, 3, Qt::Key_Up, tile(0)},      {1100, 2, Qt::Key_Up, cast},
            {699, 0, Qt::Key_Right, notHandled}, {699, 0, Qt::Key_Down, tile(1)},
            {699, 1, Qt::Key_Up, tile(0)},       {699, 0, Qt::Key_Up, cast},
    };
    // The full page has a cast above the grid and a related row below it, so a move out of the
    // grid has a target on both sides.
    bands = fullPage();
    for (const GridCase &c : cases) {
        // The column count follows from this width, so it is set before the key is asked about.
        focus.setRelationGridWidth(c.width);
        // Up and Down step by the column count. At 800 tile 2 goes down to 2 + 2 = 4, while 3 + 2
        // = 5 does not exist and leads to the related row; at 1100 tile 1 goes to 1 + 3 = 4. Left
        // and Right stop at the ends of a grid row and do not wrap.
        EXPECT_EQ(describe(focus.keyTarget(Band::relation, c.tile, c.key)), describe(c.expected))
                << "width " << c.width << ", tile " << c.tile << ", key " << c.key;
    }

    // The limits belong to the wider layout: 1100 gives three columns and 1099 two, 700 gives two
    // and 699 one.
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(1100, 5), 3);
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(1099, 5), 2);
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(700, 5), 2);
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(699, 5), 1);
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(1200, 2), 2) << "never more columns than tiles";
    // The cap by the number of tiles stops at one, so an empty grid still has a column to
    // calculate with.
    EXPECT_EQ(CatalogItemDetailFocus::relationColumnsFor(1200, 0), 1);
}

TEST_F(CatalogItemDetailFocusModelTest, KeyDownAndRepeatMoveWhileOtherEventsAndStaysDoNot)
{
    bands = fullPage();
    // The same key in its three phases. Holding it moves on through the repeats, and the release
    // that follows must not add a step.
    const AppKeyEvent down{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Down};
    const AppKeyEvent repeat{.kind = KeyEventKind::repeat, .logicalKey = Qt::Key_Down};
    const AppKeyEvent release{.kind = KeyEventKind::up, .logicalKey = Qt::Key_Down};

    EXPECT_EQ(focus.handleKey(Band::libraryMatch, 0, down), KeyResult::handled);
    EXPECT_EQ(focus.handleKey(Band::libraryMatch, 1, repeat), KeyResult::handled);
    EXPECT_EQ(focus.handleKey(Band::libraryMatch, 2, release), KeyResult::ignored);
    // Two moves for three events; the release left no trace.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], row(1));
    EXPECT_EQ(moves[1], row(2));

    // A handled key with nowhere to go moves nothing; an unhandled one neither.
    moves.clear();
    // The grid becomes the topmost band, which brings out the two answers without a move: `stay`
    // from a tile and `none` from the cast.
    bands.hasActions = false;
    bands.streamingLinks = bands.otherLinks = bands.libraryMatches = bands.castMembers = 0;
    const AppKeyEvent up{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Up};
    // Reported as handled although nothing moves, so the key does not travel on from the grid.
    EXPECT_EQ(focus.handleKey(Band::relation, 0, up), KeyResult::handled);
    // Ignored, so that something outside the page may still use the key.
    EXPECT_EQ(focus.handleKey(Band::cast, 0, up), KeyResult::ignored);
    EXPECT_TRUE(moves.empty());

    // The spoiler button's follow-up: the first link, else the band below the detail actions.
    bands = fullPage();
    // The full page has no spoiler button, which is how the bands look once the tags are shown.
    // With the button gone the target is sought from the top of the detail actions: links, then
    // library rows, then cast.
    EXPECT_EQ(focus.afterSpoilerReveal(), link(0));
    bands.streamingLinks = bands.otherLinks = 0;
    EXPECT_EQ(focus.afterSpoilerReveal(), row(0));
    bands.libraryMatches = 0;
    EXPECT_EQ(focus.afterSpoilerReveal(), cast);
}

// ---- through the detail state ----

class InstantSource final : public CatalogSource
{
public:
    // The source id reaches the page in two places the tests check: the heading "Characters" over
    // the cast and the "mal" part of the related row's key.
    CatalogSourceId id() const override { return CatalogSourceId::mal; }
    QString displayName() const override { return QStringLiteral("MyAnimeList"); }
    QList<CatalogRowId> supportedRows() const override { return {}; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId, int, int) override { co_return CatalogPage(); }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    // Answers with a copy of `detail` whatever entry is asked for, and without waiting, so one
    // drainEvents after start is enough for the page to be loaded.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem) override { co_return detail; }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    // Together with the environment's `watchlist` flag this gives the page its one action, and
    // with it an action bar to go up to.
    bool supportsWatchlist() const override { return true; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return false; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

    // Filled by a test before the page is opened; the page asks for it when it starts.
    CatalogDetail detail;

private:
    WatchlistChangeNotifier m_changes;
};

// Refuses every address, so no test can open a browser.
struct NoLauncher final : UrlLauncher
{
    bool canLaunch(const QUrl &) override { return false; }
    bool launch(const QUrl &) override { return false; }
};

// Surroundings for a detail page with one connected source, no library and no request service.
// Opening an entry is written down instead of carried out.
class PageEnvironment final : public CatalogItemDetailEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    QList<std::shared_ptr<CatalogSource>> connectedSources() const override { return {source}; }
    // A null answer takes the watchlist action away. As there is no request source either, the
    // page then has no actions at all.
    std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &) const override
    {
        return watchlist ? source : nullptr;
    }
    std::shared_ptr<CatalogSource> requestSourceFor(MediaKind) const override { return nullptr; }
    // No copies are found, so these pages have no library rows, and Down from the last link goes
    // on to the cast or the grid.
    QCoro::Task<QList<MediaItem>> matchLibrary(CatalogItem) override { co_return QList<MediaItem>(); }
    UrlLauncher &urlLauncher() override { return launcher; }
    FrameScheduler *frames() const override { return frameScheduler; }
    void showErrorSnackBar(const QString &) override {}
    QCoro::Task<void> showRequestSheet(std::shared_ptr<CatalogSource>, MediaKind, QString, qint64) override
    {
        co_return;
    }
    QCoro::Task<void> openLibraryItem(MediaItem) override { co_return; }
    // Keeps the title, which is enough to see which tile was opened.
    QCoro::Task<void> openCatalogItem(CatalogItem item) override
    {
        openedEntries << item.title;
        co_return;
    }
    bool consumeHandledBack() override { return false; }
    void closePage() override {}

    i18n::LocaleSettings locale;
    std::shared_ptr<InstantSource> source = std::make_shared<InstantSource>();
    NoLauncher launcher;
    // Borrowed from the fixture, which sets it before a page is created.
    FrameScheduler *frameScheduler = nullptr;
    bool watchlist = true;
    QStringList openedEntries;
};

// The id is what sets two entries with the same source and kind apart, so the tests give each
// entry its own.
CatalogItem anime(const QString &title, qint64 malId)
{
    CatalogItem item{.source = CatalogSourceId::mal, .kind = MediaKind::show, .title = title, .ids = {.mal = malId}};
    return item;
}

// Opens a real detail state without its QML. The anchors, which the QML would place, are put into
// an empty window by hand so that they can take the focus.
class CatalogItemDetailPageFocusTest : public ::testing::Test
{
protected:
    CatalogItemDetailPageFocusTest()
    {
        // The page and the focus manager share one scheduler, so a single drawFrame lets the work
        // queued by both run.
        env.frameScheduler = &frames;
        manager = &FocusManager::install(window, {.frames = &frames});
    }
    ~CatalogItemDetailPageFocusTest() override
    {
        // The page goes while the environment, the scheduler and the window still exist, and
        // events it left behind are delivered before those go too.
        state.reset();
        drainEvents();
    }

    // Starts the page and lets its load finish, so the caller gets it with the detail in place.
    // The reference holds until the next open or the end of the test.
    CatalogItemDetailScreenState &open(CatalogItem entry)
    {
        state = std::make_unique<CatalogItemDetailScreenState>(std::move(entry), env);
        state->start();
        drainEvents();
        return *state;
    }

    // Places an anchor in the window, as its delegate does.
    void place(QQuickItem *anchor)
    {
        // An item outside a window cannot have the active focus, so requestFocus needs the parent
        // set below.
        anchor->setSize(QSizeF(10, 10));
        anchor->setParentItem(window.contentItem());
    }
    // Places the nodes that exist at the time of the call. It belongs after open, because the
    // links and relations come from the detail.
    void placeAll()
    {
        place(state->spoilerFocusAnchor());
        for (FocusNode *node : state->linkFocusNodes())
            place(node->item());
        for (FocusNode *node : state->relationFocusNodes())
            place(node->item());
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    // Draws when told to. Work put off to the next frame stays pending until drawFrame, so a test
    // can look at the page before and after.
    ManualFrameScheduler frames;
    PageEnvironment env;
    QQuickWindow window;
    // Not owned: install returns a reference to the manager that serves the window.
    FocusManager *manager = nullptr;
    std::unique_ptr<CatalogItemDetailScreenState> state;
};

TEST_F(CatalogItemDetailPageFocusTest, TheAnchorsKeysWalkTheBandsAndTheSpoilerButtonHandsTheFocusOn)
{
    CatalogItem entry = anime(QStringLiteral("Frieren"), 52991);
    // The second tag is marked as a spoiler, which is what gives the page its reveal button.
    entry.tags = QList<CatalogTag>{{.name = QStringLiteral("Elves"), .rank = 90},
                                   {.name = QStringLiteral("Twist"), .rank = 80, .isSpoiler = true}};
    // Two streaming links and one other: the focus nodes come in this order, so links[0] and
    // links[1] form "Watch on" and links[2] is "Links".
    entry.links = QList<CatalogLink>{
            {.label = QStringLiteral("Crunchyroll"), .url = QStringLiteral("https://cr.example"), .isStreaming = true},
            {.label = QStringLiteral("Netflix"), .url = QStringLiteral("https://nf.example"), .isStreaming = true},
            {.label = QStringLiteral("Wiki"), .url = QStringLiteral("https://wiki.example")}};
    // The loaded detail carries the same entry, so tags and links are still there once it has
    // arrived.
    env.source->detail.item = entry;
    // Two relation types with two entries and one become the tiles 0, 1 and 2 of a single grid.
    env.source->detail.relations = {
            {.type = CatalogRelationType::sequel,
             .items = {anime(QStringLiteral("Frieren 2"), 2), anime(QStringLiteral("Frieren 3"), 3)}},
            {.type = CatalogRelationType::sideStory, .items = {anime(QStringLiteral("Frieren Mini"), 4)}}};
    CatalogItemDetailScreenState &page = open(entry);
    ASSERT_EQ(page.detailState(), CatalogItemDetailScreenState::DetailState::loaded);
    ASSERT_TRUE(page.hasSpoilerReveal());
    placeAll();
    // The page asks its view for things by signal: to bring a band into view, to focus the bar, to
    // scroll up. Without a view the spies stand in that place.
    QSignalSpy bands(&page, &CatalogItemDetailScreenState::focusBandRequested);
    // The bar has no focus node in this test, so a move to it shows as this signal and not as the
    // primary focus.
    QSignalSpy barAsked(&page, &CatalogItemDetailScreenState::actionBarFocusRequested);
    QSignalSpy scrolledUp(&page, &CatalogItemDetailScreenState::scrollToTopRequested);
    const QList<FocusNode *> links = page.linkFocusNodes();
    const QList<FocusNode *> tiles = page.relationFocusNodes();
    // Gives the key straight to the focused node, without the window or a parent in between. The
    // result is therefore the node's own answer.
    const auto press = [this](int key) {
        FocusNode *focused = manager->primaryFocus();
        return focused ? focused->handleKey({.kind = KeyEventKind::down, .logicalKey = key}) : KeyResult::ignored;
    };

    // The bar's Down: the spoiler button comes first, then the "Watch on" links, then "Links".
    page.focus()->actionBarDown();
    EXPECT_EQ(manager->primaryFocus(), page.spoilerFocusNode());
    ASSERT_GE(bands.count(), 1);
    EXPECT_EQ(bands.last().at(0).toInt(), int(Band::spoilerReveal)) << "the page is told the band first";
    EXPECT_EQ(press(Qt::Key_Down), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), links[0]);
    EXPECT_EQ(press(Qt::Key_Right), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), links[1]);
    // An ignored key leaves the focus on links[1], from where the next press goes on.
    EXPECT_EQ(press(Qt::Key_Right), KeyResult::ignored) << "the group ends at its last link";
    EXPECT_EQ(press(Qt::Key_Down), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), links[2]);
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), links[1]) << "Up from Links lands on the last Watch on link";
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), page.spoilerFocusNode());
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled) << "the watchlist action is above";
    // Going to the bar also scrolls the page to its top, so both signals come once.
    EXPECT_EQ(barAsked.count(), 1);
    EXPECT_EQ(scrolledUp.count(), 1);

    // No library rows and no cast: Down from the last link reaches relation 0; in two columns the grid's
    // Down from tile 1 finds nothing below it and no related row.
    ASSERT_TRUE(links[2]->requestFocus());
    EXPECT_EQ(press(Qt::Key_Down), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), tiles[0]);
    // Two columns lay the three tiles out as 0 1 / 2. Without a view to report its width, the test
    // sets it.
    page.focus()->setRelationGridWidth(800);
    EXPECT_EQ(press(Qt::Key_Right), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), tiles[1]);
    // Tile 1 + 2 columns would be tile 3, which does not exist, and there is no related row to
    // fall back on. The key is ignored and the focus stays on tile 1.
    EXPECT_EQ(press(Qt::Key_Down), KeyResult::ignored);
    EXPECT_EQ(press(Qt::Key_Left), KeyResult::handled);
    // From tile 0 the same key finds 0 + 2 = 2.
    EXPECT_EQ(press(Qt::Key_Down), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), tiles[2]);
    // Two presses: tile 2 to tile 0, then out of the grid.
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), links[2]) << "above the grid: the last link";

    // Revealing from the button: once the frame is drawn the focus is on the first link, never on the gone button.
    ASSERT_TRUE(page.spoilerFocusNode()->requestFocus());
    // The button disappears at once, but the focus moves on with the next frame.
    page.revealSpoilerTags();
    EXPECT_FALSE(page.hasSpoilerReveal());
    frames.drawFrame(); // the page's first frame too: the bar is asked for its first action
    EXPECT_EQ(manager->primaryFocus(), links[0]);
    // The frame just drawn asked for the bar as well. Cleared here, the count below belongs to the
    // Up key alone.
    barAsked.clear();
    EXPECT_EQ(press(Qt::Key_Up), KeyResult::handled) << "no button above the links now: the bar";
    EXPECT_EQ(barAsked.count(), 1);

    // Select on a tile opens the related entry on a page of its own.
    page.lowerSections()->openRelation(2);
    // Index 2 lies past the two sequels and is the one side story, so the index runs across the
    // relation types.
    drainEvents();
    EXPECT_EQ(env.openedEntries, QStringList{QStringLiteral("Frieren Mini")});
}

TEST_F(CatalogItemDetailPageFocusTest, TheCastStripAndRelatedRowGetTheirContentAndTheKeysOfTheBandsAround)
{
    CatalogItem entry = anime(QStringLiteral("Frieren"), 52991);
    env.source->detail.item = entry;
    // One member with all fields and one with a name alone, to show that missing details stay
    // unset in the strip.
    env.source->detail.cast = {{.name = QStringLiteral("Frieren"),
                                .secondary = QStringLiteral("Atsumi Tanezaki"),
                                .imageUrl = QStringLiteral("https://img.example/f.jpg")},
                               {.name = QStringLiteral("Fern")}};
    // With recommendations and no relations, the related row follows directly on the cast.
    env.source->detail.recommendations = {anime(QStringLiteral("Mushishi"), 457),
                                          anime(QStringLiteral("Natsume"), 4081)};
    CastMemberStripState strip;
    HubSectionState row;
    CatalogItemDetailScreenState &page = open(entry);
    CatalogItemDetailSections &sections = *page.lowerSections();

    EXPECT_TRUE(sections.hasCast());
    EXPECT_FALSE(sections.hasRelations());
    EXPECT_TRUE(sections.hasRelated());
    // The heading depends on the source: the two anime sources checked here say "Characters",
    // Trakt and Simkl say "Cast".
    EXPECT_EQ(sections.castHeading(), QStringLiteral("Characters"));
    EXPECT_EQ(catalogCastHeading(CatalogSourceId::anilist, env.texts()), QStringLiteral("Characters"));
    EXPECT_EQ(catalogCastHeading(CatalogSourceId::trakt, env.texts()), QStringLiteral("Cast"));
    EXPECT_EQ(catalogCastHeading(CatalogSourceId::simkl, env.texts()), QStringLiteral("Cast"));

    // Attaching fills the strip's inputs right away, so they can be read without a frame being
    // drawn.
    sections.attachCastStrip(&strip);
    const CastMemberStripInputs &cast = strip.inputs();
    ASSERT_EQ(cast.members.size(), 2);
    EXPECT_EQ(cast.members[0].name, QStringLiteral("Frieren"));
    EXPECT_EQ(cast.members[0].secondary, QStringLiteral("Atsumi Tanezaki"));
    EXPECT_EQ(cast.members[0].imagePath, QStringLiteral("https://img.example/f.jpg"));
    EXPECT_EQ(cast.members[1].secondary, std::nullopt);
    // An unset callback tells the strip that selecting a person leads nowhere.
    EXPECT_FALSE(cast.onMemberSelected) << "the people are not opened";
    EXPECT_EQ(cast.focusLabel, QStringLiteral("catalog_cast_row"));
    // The two navigation callbacks are set only when there is a band in that direction, so whether
    // they are set is already the answer. Here the watchlist gives the page its bar and the
    // recommendations give it the related row.
    EXPECT_TRUE(cast.onNavigateUp) << "the watchlist action is above";
    EXPECT_TRUE(cast.onNavigateDown) << "the related row is below";

    sections.attachRelatedSection(&row);
    const MediaHub &hub = row.inputs().hub;
    // Made of the source and the entry's identity, so the related rows of two different entries do
    // not share a key.
    EXPECT_EQ(hub.hubKey, QStringLiteral("catalog-related:mal:") + entry.identityKey());
    EXPECT_EQ(hub.hubIdentifier, QStringLiteral("explore.related"));
    EXPECT_EQ(hub.title, QStringLiteral("More Like This"));
    EXPECT_EQ(hub.type, QStringLiteral("mixed"));
    ASSERT_EQ(hub.items.size(), 2);
    // The recommendations are shown as media items converted in the same way as the rows of the
    // explore screen, so the ids have to agree.
    EXPECT_EQ(hub.items[0].id(), anime(QStringLiteral("Mushishi"), 457).toMediaItem().id());
    EXPECT_EQ(hub.size, 2);
    EXPECT_FALSE(hub.more);
    // The row remembers its focused card in an object that belongs to the sections. The addresses
    // are compared, because an equal copy would not be enough.
    EXPECT_EQ(row.inputs().focusMemory, &sections.relatedFocusMemory());

    // The related row's Up goes to the cast strip (no relations); its Down is left to it.
    QSignalSpy castAsked(&page, &CatalogItemDetailScreenState::castFocusRequested);
    // The argument says whether the key was Up. A returned true means the page has taken the key,
    // and an empty result leaves it to the row.
    ASSERT_TRUE(row.inputs().onVerticalNavigation);
    EXPECT_EQ(row.inputs().onVerticalNavigation(true), true);
    // The strip is asked for by signal, like the bar, since its focus node belongs to the view.
    EXPECT_EQ(castAsked.count(), 1);
    EXPECT_EQ(row.inputs().onVerticalNavigation(false), std::nullopt);
}

TEST_F(CatalogItemDetailPageFocusTest, TheCastStripHasNoUpOrDownWithoutABandThere)
{
    // No watchlist source, no links and no copies: nothing above the strip; nothing below it either.
    env.watchlist = false;
    // The entry has neither tags nor links, so the cast is the only band left on the page.
    CatalogItem entry = anime(QStringLiteral("Frieren"), 52991);
    env.source->detail.item = entry;
    env.source->detail.cast = {{.name = QStringLiteral("Fern")}};
    CastMemberStripState strip;
    CatalogItemDetailScreenState &page = open(entry);
    // Makes sure the page really has no bar; with one, the missing Up callback below would mean
    // something else.
    ASSERT_FALSE(page.hasActions());
    page.lowerSections()->attachCastStrip(&strip);
    EXPECT_EQ(strip.inputs().members.size(), 1);
    EXPECT_FALSE(strip.inputs().onNavigateUp);
    EXPECT_FALSE(strip.inputs().onNavigateDown);
}

// The three lower sections drawn by QML over a loaded detail, walked with
// real key presses through the window's key road.
class CatalogDetailLowerSectionsScene : public UiScene
{
protected:
    void SetUp() override
    {
        // The QML reads its texts from these singletons, so they are provided before it is loaded.
        QmlSingletons::provide(engine, texts);
        env.frameScheduler = &frames;
        CatalogItem entry = anime(QStringLiteral("Frieren"), 52991);
        env.source->detail.item = entry;
        env.source->detail.cast = {{.name = QStringLiteral("Fern")}, {.name = QStringLiteral("Stark")}};
        env.source->detail.relations = {
                {.type = CatalogRelationType::sequel,
                 .items = {anime(QStringLiteral("Frieren 2"), 2), anime(QStringLiteral("Frieren 3"), 3)}},
                {.type = CatalogRelationType::prequel, .items = {anime(QStringLiteral("Frieren 0"), 4)}}};
        env.source->detail.recommendations = {anime(QStringLiteral("Mushishi"), 457),
                                              anime(QStringLiteral("Natsume"), 4081)};
        state = std::make_unique<CatalogItemDetailScreenState>(entry, env);
        state->start();
        // The load finishes before the QML is created, so the sections have their content from the
        // first frame.
        drainEvents();
        // Set before loadHome, because the bindings to `detailState` are evaluated while the QML
        // is created. The engine does not take ownership; the fixture keeps the state.
        engine.rootContext()->setContextProperty(QStringLiteral("detailState"), state.get());
        loadHome(R"(
import QtQuick
import Zorvan
Column {
    width: 800
    CatalogDetailCastSection { width: 800; state: detailState }
    CatalogDetailRelationsSection { width: 800; state: detailState }
    CatalogDetailRelatedSection { width: 800; state: detailState }
}
)");
        // Lays the scene out, after which the grid knows its width and the page the number of
        // columns.
        frame();
    }
    void TearDown() override
    {
        // The scene goes first: its items are bound to the state and its tiles hold the state's
        // anchors, so the state has to outlast them.
        UiScene::TearDown();
        state.reset();
    }

    i18n::TranslationProvider texts{locale};
    PageEnvironment env;
    std::unique_ptr<CatalogItemDetailScreenState> state;
};

TEST_F(CatalogDetailLowerSectionsScene, TheKeysWalkTheGridTheRelatedRowAndTheCastStrip)
{
    // Three tiles across two relation types: the two sequels are 0 and 1, the prequel is 2.
    const QList<FocusNode *> tiles = state->relationFocusNodes();
    ASSERT_EQ(tiles.size(), 3);
    // No one calls setRelationGridWidth in this test; the drawn section has reported its own
    // width.
    EXPECT_EQ(state->focus()->relationColumns(), 2) << "800 wide: two columns";
    auto *tile0 = qobject_cast<FocusableWrapperState *>(item("catalog_relation_0"));
    ASSERT_TRUE(tile0);
    // The label puts the relation type in front of the title, as the title alone does not say how
    // the entry is related.
    EXPECT_EQ(tile0->property("semanticLabel").toString(), QStringLiteral("Sequel: Frieren 2"));
    EXPECT_EQ(tiles[0]->item()->parentItem(), tile0) << "the tile holds its anchor";
    QSignalSpy barAsked(state.get(), &CatalogItemDetailScreenState::actionBarFocusRequested);

    ASSERT_TRUE(tiles[0]->requestFocus());
    // The focus sits on the anchor inside the tile, and the tile has to pass it on to its own
    // appearance.
    EXPECT_TRUE(tile0->isFocused()) << "the tile shows the focus of its anchor";
    press(Qt::Key_Right);
    EXPECT_EQ(manager->primaryFocus(), tiles[1]);
    press(Qt::Key_Down);
    auto *related = qobject_cast<HubSectionState *>(item("catalog_related_row"));
    ASSERT_TRUE(related);
    // Tiles lie as 0 1 / 2, and 1 + 2 = 3 is past the end. With a related row on the page the key
    // goes there, where the page without one ignored it.
    EXPECT_EQ(manager->primaryFocus(), related->hubFocusNode()) << "nothing below tile 1: the related row";
    press(Qt::Key_Right);
    // Left and Right within the row are the row's own; the page's focus model is not involved.
    EXPECT_EQ(related->focusedIndex(), 1);
    press(Qt::Key_Up);
    // The focused card has index 1, yet the way up leads to tile 2, because the grid is entered at
    // its end and not by position.
    EXPECT_EQ(manager->primaryFocus(), tiles[2]) << "the last tile, not the one above the focused card";
    press(Qt::Key_Up);
    // 2 - 2 = 0, the tile straight above.
    EXPECT_EQ(manager->primaryFocus(), tiles[0]);
    press(Qt::Key_Up);
    auto *strip = qobject_cast<CastMemberStripState *>(item("catalog_cast_row"));
    ASSERT_TRUE(strip);
    // Tile 0 is in the first row, so Up leaves the grid for the band above it.
    EXPECT_EQ(manager->primaryFocus(), strip->focusNode());
    press(Qt::Key_Down);
    EXPECT_EQ(manager->primaryFocus(), tiles[0]);
    // The first press goes from tile 0 back to the strip, the second from the strip to the bar,
    // which again shows as a signal.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(barAsked.count(), 1) << "above the cast: the watchlist action";

    // Down from the related row goes nowhere, and Select on a tile opens its entry.
    ASSERT_TRUE(tiles[2]->requestFocus());
    // Goes through the window like a key from a remote, so this covers the way from the key to the
    // opened entry, which the other test replaced by calling openRelation.
    press(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(env.openedEntries, QStringList{QStringLiteral("Frieren 0")});
}

} // namespace zorvan::test::catalog_item_detail_focus_tests
