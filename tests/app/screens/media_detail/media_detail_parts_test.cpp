/*
 * Drives the parts of the detail screen's state without any QML, against a recording environment
 * with scripted clients. A test fills a client's items and children, builds the screen state,
 * mounts it and settles the event loop before reading anything. The list models are then read by
 * role name as a delegate would, under Qt's model tester where their structure changes. Signal
 * spies show which parts notify for a given change. The last test holds back a reply to check that
 * an outdated one has no effect.
 */
#include "tests/app/screens/media_detail/media_detail_fixture.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

// The parts of the detail screen's state on their own: the lists the page's
// delegates read are models that hold under Qt's model tester, and each part
// notifies for what it holds, not for its siblings.

namespace zorvan {
namespace {

using test::q;

class MediaDetailPartsTest : public ::testing::Test
{
protected:
    ManualClock clock;
    // Refers to clock, so it is declared after it and destroyed before it.
    ScopedClock scopedClock{clock};
    std::shared_ptr<test::RecordingDetailEnvironment> env = std::make_shared<test::RecordingDetailEnvironment>();

    // Loading and notifications go through the event loop, so a test calls this after a step that
    // starts them and before it reads the result.
    void settle() { test::drainEvents(10); }
};

MediaItem mediaDetailPartsShow()
{
    return test::item(MediaBackend::jellyfin, q("show"), MediaKind::show, q("j1"),
                      {.title = q("The Show"), .libraryId = q("lib")});
}

// Numbers start at 1 while tab rows start at 0, so season 2 sits at row 1. The leafCount of 10 is
// the same for each season and does not limit the rows: season 1 is served with 250 episodes.
MediaItem mediaDetailPartsSeason(int number)
{
    return test::item(MediaBackend::jellyfin, q("s%1").arg(number), MediaKind::season, q("j1"),
                      {.title = q("Season %1").arg(number), .parentId = q("show"), .index = number, .leafCount = 10});
}

QStringList mediaDetailPartsKeys(const QAbstractItemModel &model)
{
    // key() gives 0 when no role has that name, which is Qt's display role. A model without a
    // "key" role would therefore show up as wrong texts in the comparison. Season tabs give bare
    // ids such as "s1", episode rows give them with the server, such as "j1:s2-e1".
    const int keyRole = model.roleNames().key("key");
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.data(model.index(row, 0), keyRole).toString();
    return keys;
}

TEST_F(MediaDetailPartsTest, TheEpisodeRowsAndSeasonTabsHoldAsModelsThroughPagingSwitchingAndDeletion)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), mediaDetailPartsShow());
    client->children.insert(q("show"), {mediaDetailPartsSeason(1), mediaDetailPartsSeason(2)});
    // 250 episodes need a second page after the first 200, while the three of season 2 fit into
    // one.
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 250, q("j1")));
    client->children.insert(q("s2"), test::episodesOf(MediaBackend::jellyfin, q("s2"), 2, 3, q("j1")));
    MediaDetailScreenState state(MediaDetailScreen{.metadata = mediaDetailPartsShow()}, env);
    MediaDetailEpisodes &episodes = *state.episodeList();
    // The testers are attached before mounting, so they watch the first fill too. In fatal mode a
    // broken model rule ends the run at the signal that caused it.
    QAbstractItemModelTester rowsTester(episodes.section()->episodeModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester tabsTester(episodes.section()->seasonTabModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    state.mount();
    settle();

    EXPECT_EQ(mediaDetailPartsKeys(*episodes.section()->seasonTabModel()), QStringList({q("s1"), q("s2")}));
    const int titleRole = episodes.section()->seasonTabModel()->roleNames().key("title");
    EXPECT_EQ(episodes.section()->seasonTabModel()->data(episodes.section()->seasonTabModel()->index(1, 0), titleRole),
              q("Season 2"));
    ASSERT_EQ(episodes.section()->episodeModel()->rowCount(), 200);
    test::runTask(episodes.paging()->loadMoreEpisodeList());
    EXPECT_EQ(episodes.section()->episodeModel()->rowCount(), 250);

    // Created after the paging, so the spies count only what the season switch and the deletion
    // do.
    QSignalSpy inserted(episodes.section()->episodeModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(episodes.section()->episodeModel(), &QAbstractItemModel::rowsRemoved);
    episodes.section()->selectSeason(1);
    settle();
    EXPECT_EQ(mediaDetailPartsKeys(*episodes.section()->episodeModel()),
              QStringList({q("j1:s2-e1"), q("j1:s2-e2"), q("j1:s2-e3")}));

    DeletionEvent deleted;
    deleted.itemId = q("s2-e2");
    deleted.globalKey = q("j1:s2-e2");
    deleted.serverId = q("j1");
    deleted.parents = {q("s2"), q("show")};
    // Switching seasons may itself have removed rows, so the deletion is measured from this count.
    const int removalsBefore = int(removed.size());
    env->deletions.notify(deleted);
    settle();
    EXPECT_EQ(mediaDetailPartsKeys(*episodes.section()->episodeModel()), QStringList({q("j1:s2-e1"), q("j1:s2-e3")}));
    // rowsRemoved comes once for a run of adjacent rows. One more signal, together with the two
    // keys left, shows that a single row went and the list was not rebuilt.
    EXPECT_EQ(removed.size(), removalsBefore + 1) << "one row leaves; the others stay";
    EXPECT_FALSE(inserted.isEmpty());
    state.unmount();
}

TEST_F(MediaDetailPartsTest, TheActionRowIsAModelThatFollowsTheBarsWidth)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"), {.title = q("M")});
    client->items.insert(q("m1"), movie);
    MediaDetailScreenState state(MediaDetailScreen{.metadata = movie}, env);
    MediaDetailActionBar &bar = *state.actionBar();
    QAbstractItemModelTester tester(bar.actionModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    state.mount();
    settle();

    // The expected ids come from the bar's own actionsForWidth(). The test thus checks that the
    // model follows the bar for each width, not which actions fit.
    const auto ids = [&](double width) {
        QStringList out;
        for (const DetailAction &action : bar.actionsForWidth(state.metadata(), width))
            out << action.id;
        return out;
    };
    struct WidthCase
    {
        double width;
        const char *name;
    };
    // Infinity leaves the width unlimited. The widths then fall and rise again, so the same model
    // is taken in both directions under the tester.
    const WidthCase cases[] = {
            {std::numeric_limits<double>::infinity(), "all"}, {200, "narrow"}, {120, "narrower"}, {1000, "wide again"}};
    for (const WidthCase &c : cases) {
        bar.setActionBarWidth(c.width);
        EXPECT_EQ(mediaDetailPartsKeys(*bar.actionModel()), ids(c.width)) << c.name;
    }
    const int glyphRole = bar.actionModel()->roleNames().key("glyph");
    // Row 0 is the play button, whose glyph has to match the icon the bar picks for this item.
    EXPECT_EQ(bar.actionModel()->data(bar.actionModel()->index(0, 0), glyphRole).toInt(),
              bar.playButtonIconFor(state.metadata()));
    state.unmount();
}

TEST_F(MediaDetailPartsTest, EachPartNotifiesForWhatItHolds)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), mediaDetailPartsShow());
    client->children.insert(q("show"), {mediaDetailPartsSeason(1), mediaDetailPartsSeason(2)});
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 250, q("j1")));
    MediaDetailScreenState state(MediaDetailScreen{.metadata = mediaDetailPartsShow()}, env);
    state.mount();
    settle();

    // The spies start after loading has settled, so the notifications of mounting are not counted.
    QSignalSpy item(state.item(), &MediaDetailItem::changed);
    QSignalSpy episodes(state.episodeList(), &MediaDetailEpisodes::changed);
    QSignalSpy bar(state.actionBar(), &MediaDetailActionBar::changed);
    QSignalSpy download(state.downloadAction(), &MediaDetailDownloadAction::changed);
    // Reads the four counts and clears them, so each check sees only what happened since the one
    // before.
    const auto counts = [&] {
        const QList<qsizetype> now{item.size(), episodes.size(), bar.size(), download.size()};
        for (QSignalSpy *spy : {&item, &episodes, &bar, &download})
            spy->clear();
        return now;
    };
    // {item, episodes, action bar, download}: 0 silent, else notified.
    const auto notified = [](const QList<qsizetype> &now) {
        QList<bool> out;
        for (qsizetype count : now)
            out << (count > 0);
        return out;
    };

    state.actionBar()->setActionBarWidth(300);
    EXPECT_EQ(notified(counts()), QList<bool>({false, false, true, false})) << "the bar's width";

    // The key is the server id and the item id joined by a colon, which names the show on this
    // screen.
    env->downloadState.downloadChanges().notify(q("j1:show"));
    settle();
    EXPECT_EQ(notified(counts()), QList<bool>({false, false, false, true})) << "a download change";

    // 50 of the 250 episodes are still to come, so this call does change the list.
    test::runTask(state.episodeList()->paging()->loadMoreEpisodeList());
    EXPECT_EQ(notified(counts()), QList<bool>({false, true, true, false}))
            << "a page of episodes (the play label reads them)";

    state.item()->setAmbientColors(QList<QColor>{QColor(10, 20, 30)});
    EXPECT_EQ(notified(counts()), QList<bool>({true, false, true, false})) << "the item's colours";

    // The section's view state is an enumeration QML compares by name.
    MediaDetailEpisodeSection *view = state.episodeList()->section();
    const QMetaObject *meta = view->metaObject();
    const QMetaProperty section = meta->property(meta->indexOfProperty("section"));
    // Without a known enumeration there would be no key to look up, so this is asserted before the
    // name is read.
    ASSERT_TRUE(section.isEnumType());
    EXPECT_STREQ(section.enumerator().valueToKey(section.read(view).toInt()), "list");
    state.unmount();
}

// The episodes part reaches QML through two constant member parts: the paging
// and the section the page reads (its view state, tabs and rows).
TEST_F(MediaDetailPartsTest, TheEpisodesPartHoldsItsPagingAndItsSectionAsConstantParts)
{
    // Neither a client nor mounting is needed, as both parts exist once the state is built.
    MediaDetailScreenState state(MediaDetailScreen{.metadata = mediaDetailPartsShow()}, env);
    MediaDetailEpisodes &episodes = *state.episodeList();
    const struct
    {
        const char *name;
        QObject *part;
    } parts[] = {{"paging", episodes.paging()}, {"view", episodes.section()}};
    for (const auto &part : parts) {
        SCOPED_TRACE(part.name);
        const QMetaProperty property =
                episodes.metaObject()->property(episodes.metaObject()->indexOfProperty(part.name));
        ASSERT_TRUE(property.isValid());
        // QML reads a constant property without watching for changes, so the pointer has to stay
        // the same for as long as the episodes part lives.
        EXPECT_TRUE(property.isConstant());
        EXPECT_EQ(property.read(&episodes).value<QObject *>(), part.part);
        EXPECT_EQ(part.part->parent(), &episodes);
    }
    QSignalSpy viewChanged(episodes.section(), &MediaDetailEpisodeSection::changed);
    // Emitted by hand with no data changed, which shows that the section passes the signal on by
    // itself, exactly once.
    Q_EMIT episodes.changed();
    EXPECT_EQ(viewChanged.size(), 1) << "the section tells QML when the lists change";
}

// A season's first page that answers after a newer load began, or after the
// screen went, changes nothing: the newer season's rows stay, and nothing of
// the gone screen is touched.
TEST_F(MediaDetailPartsTest, ALateFirstPageIsDroppedOnceANewerLoadBeganOrTheScreenWent)
{
    for (const bool screenGoes : {false, true}) {
        SCOPED_TRACE(screenGoes ? "the screen went" : "a newer season was chosen");
        auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
        client->items.insert(q("show"), mediaDetailPartsShow());
        client->children.insert(q("show"), {mediaDetailPartsSeason(1), mediaDetailPartsSeason(2)});
        client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 4, q("j1")));
        client->children.insert(q("s2"), test::episodesOf(MediaBackend::jellyfin, q("s2"), 2, 3, q("j1")));
        // The first season page asked for is held until the test lets it answer.
        Promise<void> gate;
        bool held = false;
        // The method name is taken by value because a coroutine may outlive its caller's
        // arguments. Only the first page request waits at the gate; other calls, and the page of
        // the season chosen later, go straight through.
        client->beforeCall = [&gate, &held](QString method) -> QCoro::Task<void> {
            if (held || method != q("fetchSeasonEpisodesPage"))
                co_return;
            // Set before the wait, so a second page request made meanwhile does not stop here too.
            held = true;
            co_await gate.future();
        };
        // Held by pointer so that the test can destroy the screen at a chosen moment, while the
        // request is still waiting.
        auto state =
                std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = mediaDetailPartsShow()}, env);
        state->mount();
        settle();
        // If no request were waiting, nothing would arrive late and the rest would prove nothing.
        ASSERT_TRUE(held);
        if (screenGoes) {
            // Destroys the screen without unmounting it first, with its page still on the way.
            state.reset();
        } else {
            state->episodeList()->section()->selectSeason(1);
            settle();
            ASSERT_EQ(mediaDetailPartsKeys(*state->episodeList()->section()->episodeModel()),
                      QStringList({q("j1:s2-e1"), q("j1:s2-e2"), q("j1:s2-e3")}));
        }
        // Now season 1 answers, after season 2 is shown. Were its page accepted, four s1 rows
        // would take the place of the three s2 rows. In the other round the reply finds no screen,
        // and settling lets it run to its end.
        gate.setValue();
        settle();
        if (!screenGoes) {
            EXPECT_EQ(mediaDetailPartsKeys(*state->episodeList()->section()->episodeModel()),
                      QStringList({q("j1:s2-e1"), q("j1:s2-e2"), q("j1:s2-e3")}));
            EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 1);
            state->unmount();
        }
        // The hook refers to gate and held, which end with this round, while the client is set up
        // in an environment that both rounds share.
        client->beforeCall = nullptr;
    }
}

} // namespace
} // namespace zorvan
