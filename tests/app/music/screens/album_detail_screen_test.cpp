/*
 * Exercises the album page, from the pure function that turns tracks into rows up to the actions a
 * user can start. A test puts tracks on the fake server, opens the page through the shared
 * fixture, and then reads the state object or presses an action. Effects show up in the fakes:
 * recorded play calls, download calls, messages and opened artists. Actions started without being
 * awaited need a settle before those records are read, while download presses and refreshes are
 * tasks that the test runs to their end.
 */
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/music/screens/album_detail_screen.h"
#include "app/utils/errors.h"
#include "tests/app/music/screens/music_detail_fixture.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::musicItem;

// The id also gives the title, so track 2 is Song 2. An empty disc means that the track carries no
// disc number, which is not the same input as disc 1.
MediaItem albumTrack(int id, std::optional<int> disc, std::optional<qint64> durationMs = std::nullopt)
{
    return musicItem(MediaKind::track, QString::number(id),
                     {.title = QStringLiteral("Song %1").arg(id),
                      .parentId = QStringLiteral("al1"),
                      .parentIndex = disc,
                      .durationMs = durationMs});
}

MediaItem blueAlbum(const MediaItem::Changes &extra = {})
{
    MediaItem::Changes fields = extra;
    // Set after the extra fields are copied, so the title is Blue Album whatever a test passes in.
    // The expected play labels and the delete prompt rely on it.
    fields.title = QStringLiteral("Blue Album");
    return musicItem(MediaKind::album, QStringLiteral("al1"), fields);
}

class AlbumDetailScreenTest : public ::testing::Test
{
protected:
    // The tracks must be on the server before the page opens, because opening loads them.
    // Inserting under al1 again replaces the earlier list, so one test can open the page several
    // times with different tracks.
    AlbumDetailScreenState &openWith(QList<MediaItem> tracks, const MediaItem::Changes &fields = {})
    {
        f.server->children.insert(QStringLiteral("al1"), std::move(tracks));
        return f.open(blueAlbum(fields));
    }
    DownloadProgress progress(DownloadStatus status, int percent = 0)
    {
        return {.globalKey = blueAlbum().globalKey(), .status = status, .progress = percent};
    }
    // Reads the action bar afresh on each call, so a change in the download state shows without
    // reopening the page. An empty result means that the bar does not offer the action.
    std::optional<DetailAppBarAction> action(const char *id)
    {
        for (const DetailAppBarAction &entry : f.state->appBarActions()) {
            if (entry.id == QLatin1String(id))
                return entry;
        }
        return std::nullopt;
    }

    test::MusicPageFixture<AlbumDetailScreenState> f;
};

TEST(AlbumTrackRows, DiscHeadersAndGroupEndsFollowTheDiscsInOrder)
{
    using E = TrackListEntry;
    struct Case
    {
        const char *name;
        QList<std::optional<int>> discs;
        QList<TrackListEntry> rows;
    };
    // Discs 1, 1, 2, 2 give six rows: a header, tracks 0 and 1, a header, tracks 2 and 3. The
    // index counts tracks and skips headers, so it points into the track list, not into the rows.
    // Headers appear only when the tracks differ in disc, and a missing number counts as disc 1. A
    // group of one track is both first and last.
    const QList<Case> cases = {
            {"two discs in order",
             {1, 1, 2, 2},
             {E{.disc = 1}, E{.index = 0, .isFirst = true}, E{.index = 1, .isLast = true}, E{.disc = 2},
              E{.index = 2, .isFirst = true}, E{.index = 3, .isLast = true}}},
            {"a disc that comes back gets another header",
             {1, 2, 1},
             {E{.disc = 1}, E{.index = 0, .isFirst = true, .isLast = true}, E{.disc = 2},
              E{.index = 1, .isFirst = true, .isLast = true}, E{.disc = 1},
              E{.index = 2, .isFirst = true, .isLast = true}}},
            {"no disc numbers: one group",
             {std::nullopt, std::nullopt, std::nullopt},
             {E{.index = 0, .isFirst = true}, E{.index = 1}, E{.index = 2, .isLast = true}}},
            {"every track on disc 2: one group",
             {2, 2},
             {E{.index = 0, .isFirst = true}, E{.index = 1, .isLast = true}}},
            {"disc 1 spelled out and left out are one disc",
             {1, std::nullopt},
             {E{.index = 0, .isFirst = true}, E{.index = 1, .isLast = true}}},
            {"one track", {std::nullopt}, {E{.index = 0, .isFirst = true, .isLast = true}}},
            {"no tracks", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<MediaItem> tracks;
        for (int i = 0; i < c.discs.size(); ++i)
            tracks << albumTrack(i, c.discs.at(i));
        EXPECT_EQ(albumTrackRows(tracks), c.rows);
    }
}

TEST_F(AlbumDetailScreenTest, TheListModelLabelsEachDiscHeader)
{
    // Discs 1, 2, 1 change at every track, so three tracks become three headers and three track
    // rows.
    AlbumDetailScreenState &state = openWith({albumTrack(1, 1), albumTrack(2, 2), albumTrack(3, 1)});
    AlbumTrackListModel *rows = state.rows();
    ASSERT_EQ(rows->rowCount(), 6);
    QList<AlbumTrackListModel::Kind> kinds;
    QStringList labels;
    for (int i = 0; i < rows->rowCount(); ++i) {
        kinds << AlbumTrackListModel::Kind(rows->data(rows->index(i), AlbumTrackListModel::kindRole).toInt());
        labels << rows->data(rows->index(i), AlbumTrackListModel::discLabelRole).toString();
    }
    using Kind = AlbumTrackListModel::Kind;
    EXPECT_EQ(kinds, (QList<Kind>{Kind::disc, Kind::track, Kind::disc, Kind::track, Kind::disc, Kind::track}));
    // The loop gathers a label for track rows too, so the filter keeps just the header texts. Disc
    // 1 comes twice because the third track starts a new group.
    EXPECT_EQ(labels.filter(QStringLiteral("Disc")), (QStringList{"Disc 1", "Disc 2", "Disc 1"}));
    EXPECT_TRUE(rows->data(rows->index(0), AlbumTrackListModel::leadingRole).toBool());
}

TEST_F(AlbumDetailScreenTest, TheMetadataLineJoinsYearCountAndLength)
{
    const i18n::Translations &texts = f.page.texts();
    // Uses the app's own formatter, so the test checks how the parts are joined and not how a
    // duration is worded. Three tracks of 240000 ms add up to 720000 ms, or 12 minutes.
    const QString length = formatDurationTextual(texts, 3 * 240000, true);
    struct Case
    {
        const char *name;
        std::optional<int> year;
        std::optional<qint64> duration;
        QString expected;
    };
    // A part that is missing takes its separator with it, so no row starts or ends with a dot.
    const QList<Case> cases = {
            {"everything", 2021, 240000, QStringLiteral("2021 · 3 tracks · ") + length},
            {"no durations", 2021, std::nullopt, QStringLiteral("2021 · 3 tracks")},
            {"no year", std::nullopt, std::nullopt, QStringLiteral("3 tracks")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlbumDetailScreenState &state =
                openWith({albumTrack(1, 1, c.duration), albumTrack(2, 1, c.duration), albumTrack(3, 1, c.duration)},
                         {.year = c.year});
        EXPECT_EQ(state.metadataLine(), c.expected);
    }
    // A count of one needs the singular word.
    AlbumDetailScreenState &one = openWith({albumTrack(1, 1)}, {.year = 1999});
    EXPECT_EQ(one.metadataLine(), QStringLiteral("1999 · 1 track"));
}

TEST_F(AlbumDetailScreenTest, PlayShuffleAndATappedTrackStartTheAlbumQueue)
{
    AlbumDetailScreenState &state = openWith({albumTrack(1, 1), albumTrack(2, 1), albumTrack(3, 1)});
    // The three starts are not awaited one by one, yet all of them must be recorded, and in this
    // order. Play and shuffle name no start track, hence the dash in their calls.
    f.state->runAction(QStringLiteral("music_play"));
    f.state->runAction(QStringLiteral("music_shuffle"));
    // Rows are counted from 0 over the tracks, so this is the track with id 2.
    TrackRowState *second = state.trackRowAt(1);
    ASSERT_NE(second, nullptr);
    second->tap();
    test::settle(f.clock);
    EXPECT_EQ(f.music.service.calls,
              (QStringList{QStringLiteral("playFromList(Blue Album,3,ordered,-)"),
                           QStringLiteral("playFromList(Blue Album,3,shuffle,-)"),
                           QStringLiteral("playFromList(Blue Album,3,ordered,%1)").arg(albumTrack(2, 1).globalKey())}));
}

TEST_F(AlbumDetailScreenTest, PlayingAnEmptyAlbumSaysSoAndPlaysNothing)
{
    openWith({});
    // An album without tracks is an empty result, not a failed load, so the page must not show the
    // error row.
    EXPECT_EQ(f.state->stateRow(), ListPageRowModel::RowState::Empty);
    f.state->runAction(QStringLiteral("music_play"));
    test::settle(f.clock);
    EXPECT_EQ(f.page.infos, QStringList{QStringLiteral("No items available")});
    EXPECT_TRUE(f.music.service.calls.isEmpty());
}

TEST_F(AlbumDetailScreenTest, WithoutAnyServerTheLoadFailsWithRetry)
{
    // Has to happen before the page opens, as the load looks for its server during open.
    f.page.lookup.servers.clear();
    f.open(blueAlbum({.serverId = QString()}));
    EXPECT_EQ(f.state->stateRow(), ListPageRowModel::RowState::Error);
    EXPECT_TRUE(f.state->errorMessageText().contains(QStringLiteral("No client available")))
            << f.state->errorMessageText().toStdString();
    // No server id: no download action either.
    EXPECT_FALSE(action(AlbumDetailScreenState::downloadActionId));
}

TEST_F(AlbumDetailScreenTest, TheDownloadActionFollowsTheProvidersState)
{
    openWith({albumTrack(1, 1)});
    auto &downloads = f.music.albumDownloads;
    const QString key = blueAlbum().globalKey();
    struct Case
    {
        const char *name;
        std::optional<DownloadStatus> status;
        bool queueing;
        QString tooltip;
        FocusableAction::Badge badge = FocusableAction::Badge::none; // drawn instead of the glyph
        // A value of -1 means that there is no progress to draw; only the downloading row sets
        // another one.
        double fraction = -1;
    };
    // Being queued is kept apart from the status, so that row has no status at all. A failed
    // download reads the same as one that was never started.
    const QList<Case> cases = {
            {"nothing yet", std::nullopt, false, QStringLiteral("Download")},
            {"being queued", std::nullopt, true, QStringLiteral("Downloading..."), FocusableAction::Badge::spinner},
            {"queued", DownloadStatus::queued, false, QStringLiteral("Queued")},
            {"downloading", DownloadStatus::downloading, false, QStringLiteral("Downloading..."),
             FocusableAction::Badge::progress, 0.4},
            {"completed", DownloadStatus::completed, false, QStringLiteral("Delete download")},
            {"partial", DownloadStatus::partial, false, QStringLiteral("Partially downloaded - Click to complete")},
            {"failed", DownloadStatus::failed, false, QStringLiteral("Download")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, or the queueing mark from the second row would still be there in
        // the rows after it.
        downloads.progress.clear();
        downloads.queueing.clear();
        // Every status is stored with 40 percent, but only downloading may turn it into a fraction
        // of 0.4. The completed and partial rows would expose a fraction shown for the wrong
        // status.
        if (c.status)
            downloads.progress.insert(key, progress(*c.status, 40));
        if (c.queueing)
            downloads.queueing.insert(key);
        const std::optional<DetailAppBarAction> download = action(AlbumDetailScreenState::downloadActionId);
        ASSERT_TRUE(download);
        EXPECT_EQ(download->label, c.tooltip);
        EXPECT_EQ(download->badge, c.badge);
        EXPECT_DOUBLE_EQ(download->fraction, c.fraction);
    }
    // The failed status from the last row is still stored, so the action disappears because
    // downloads are off and not for want of a state.
    f.music.withDownloads = false;
    EXPECT_FALSE(action(AlbumDetailScreenState::downloadActionId));
}

TEST_F(AlbumDetailScreenTest, PressingDownloadQueuesDeletesOrWaits)
{
    AlbumDetailScreenState &state = openWith({albumTrack(1, 1)});
    auto &downloads = f.music.albumDownloads;
    const QString key = blueAlbum().globalKey();

    // The number of tracks that the fake reports as queued. Twelve gives a message with the count,
    // while one gives a wording without a number.
    downloads.queuedCount = 12;
    test::runTask(state.pressDownload());
    downloads.queuedCount = 1;
    test::runTask(state.pressDownload());
    EXPECT_EQ(f.page.successes,
              (QStringList{QStringLiteral("12 tracks queued for download"), QStringLiteral("Download queued")}));

    // While queued, downloading or being queued a press does nothing.
    downloads.calls.clear();
    for (DownloadStatus status : {DownloadStatus::queued, DownloadStatus::downloading}) {
        downloads.progress.insert(key, progress(status));
        test::runTask(state.pressDownload());
    }
    // With the status gone, only the queueing mark is left to hold the press back.
    downloads.progress.clear();
    downloads.queueing.insert(key);
    test::runTask(state.pressDownload());
    downloads.queueing.clear();
    EXPECT_TRUE(downloads.calls.isEmpty());

    // Downloaded: asked first, then deleted.
    downloads.progress.insert(key, progress(DownloadStatus::completed));
    // The answers are used in order: the first press is refused and the second accepted. That is
    // why two questions lead to a single delete call.
    f.page.confirmAnswers = {false, true};
    test::runTask(state.pressDownload());
    test::runTask(state.pressDownload());
    EXPECT_EQ(f.page.confirmations.size(), 2);
    EXPECT_EQ(f.page.confirmations.first(),
              QStringLiteral("Delete download | Delete \"Blue Album\" from this device?"));
    EXPECT_EQ(downloads.calls, QStringList{QStringLiteral("delete ") + key});
    EXPECT_EQ(f.page.successes.last(), QStringLiteral("Download deleted"));
}

TEST_F(AlbumDetailScreenTest, AFailedQueueSaysWhy)
{
    AlbumDetailScreenState &state = openWith({albumTrack(1, 1)});
    auto &downloads = f.music.albumDownloads;
    // This exception type has a fixed message of its own, and the exact comparison shows that
    // nothing is added to it. The other error below keeps its own text behind the Error prefix.
    downloads.queueFailure = std::make_exception_ptr(CellularDownloadBlockedException(QStringLiteral("cellular")));
    test::runTask(state.pressDownload());
    downloads.queueFailure = std::make_exception_ptr(StateError(QStringLiteral("disk full")));
    test::runTask(state.pressDownload());
    ASSERT_EQ(f.page.errors.size(), 2);
    EXPECT_EQ(f.page.errors.at(0),
              QStringLiteral("Downloads are blocked on cellular. Use Wi-Fi or change the setting."));
    EXPECT_TRUE(f.page.errors.at(1).startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(f.page.errors.at(1).contains(QStringLiteral("disk full")));
}

TEST_F(AlbumDetailScreenTest, TheArtistLinkOpensTheArtistOnlyWithItsId)
{
    // The link opens the artist by fetching it with its id, so the server must know it.
    f.server->items.insert(QStringLiteral("ar1"),
                           musicItem(MediaKind::artist, QStringLiteral("ar1"), {.title = QStringLiteral("Band")}));
    AlbumDetailScreenState &linked =
            openWith({albumTrack(1, 1)}, {.parentId = QStringLiteral("ar1"), .parentTitle = QStringLiteral("Band")});
    EXPECT_EQ(linked.artistText(), QStringLiteral("Band"));
    EXPECT_TRUE(linked.artistLinkActive());
    linked.openArtist();
    test::settle(f.clock);
    EXPECT_EQ(f.music.artistsOpened, QStringList{QStringLiteral("ar1")});

    // Has the artist's name but no id, so there is nothing to fetch. The count of opened artists
    // stays at the one from the first half.
    AlbumDetailScreenState &plain = openWith({albumTrack(1, 1)}, {.parentTitle = QStringLiteral("Band")});
    EXPECT_FALSE(plain.artistLinkActive());
    plain.openArtist();
    test::settle(f.clock);
    EXPECT_EQ(f.music.artistsOpened.size(), 1);
}

TEST_F(AlbumDetailScreenTest, ARefreshedTrackReplacesEveryCopy)
{
    // Track 1 is in the list twice, at positions 0 and 2. Replacing just the first match would
    // leave the last row with the old title.
    AlbumDetailScreenState &state = openWith({albumTrack(1, 1), albumTrack(2, 1), albumTrack(1, 1)});
    // Fetched before the refresh and read after it, so an existing row object has to pick up the
    // new title by itself.
    TrackRowState *last = state.trackRowAt(2);
    MediaItem renamed = albumTrack(1, 1);
    renamed = renamed.copyWith({.title = QStringLiteral("Renamed")});
    // The page loaded its tracks from children, while the refresh reads items. The new title can
    // therefore only come from the refresh.
    f.server->items.insert(QStringLiteral("1"), renamed);
    test::runTask(state.refreshTrack(albumTrack(1, 1)));
    EXPECT_EQ(state.items().at(0).title(), QStringLiteral("Renamed"));
    EXPECT_EQ(state.items().at(2).title(), QStringLiteral("Renamed"));
    EXPECT_EQ(state.items().at(1).title(), QStringLiteral("Song 2"));
    EXPECT_EQ(last->title(), QStringLiteral("Renamed"));
}

} // namespace
} // namespace zorvan
