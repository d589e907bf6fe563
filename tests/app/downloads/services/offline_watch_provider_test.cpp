/*
 * Exercises OfflineWatchProvider with the download side replaced by hooks whose answers the tests
 * set. A mark goes through the provider into the sync service's queue and comes out as a
 * WatchStateEvent, which the fixture records. The tests check what is queued and published, when a
 * watched download is deleted, and which episode comes next. Events pass through the event loop,
 * so a test drains it before reading what was recorded.
 */
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_watch_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/errors.h"
#include "tests/app/downloads/services/offline_watch_fixture.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace Qt::StringLiterals;

namespace {

// The downloads a show has, as the provider lists them.
class ShowEpisodesDownloads final : public DownloadProvider
{
public:
    QList<MediaItem> episodes;
    QCoro::Task<QList<MediaItem>> getDownloadedEpisodesForShow(QString) override
    {
        // The show id is ignored: the list set by the test is returned as a copy, so it can serve
        // repeated lookups.
        co_return QList<MediaItem>(episodes);
    }
};

// Member order matters here. The provider is built from showDownloads and from hooks that capture
// this, so it comes after the members they use, and the event subscription comes after the list it
// appends to, so it is destroyed first.
class OfflineWatchProviderTest : public test::OfflineWatchFixture
{
protected:
    // The hooks read the members when called, not when built, so a test can change metadata,
    // settings or deleteFails after the provider exists.
    OfflineWatchProviderHooks hooks()
    {
        return {.downloadedMetadata = [this](const QString &key) -> std::optional<MediaItem> {
                    const auto found = metadata.constFind(key);
                    // No entry means the item is not downloaded; its mark is then published
                    // without parents.
                    if (found == metadata.constEnd())
                        return std::nullopt;
                    return *found;
                },
                .deleteWatchedDownload = [this](QString key, QString reason) -> QCoro::Task<std::optional<QString>> {
                    // Recorded before the failure check, so an attempt that throws is listed too.
                    deleted << key + QLatin1Char(' ') + reason;
                    if (deleteFails)
                        throw StateError(u"disk busy"_s);
                    const auto found = metadata.constFind(key);
                    if (found == metadata.constEnd())
                        co_return std::nullopt;
                    // The title returned here is the name the snack bar shows.
                    co_return found->title();
                },
                .settings = [this] { return settings; },
                .texts = [this]() -> const i18n::Translations * { return &locale.currentTranslations(); }};
    }
    // All episodes belong to show1 on server P. The season id follows from the number, so
    // episode("ep6", 1, 6) gets parent season1 and title "Episode ep6"; season 0 holds the
    // specials and a viewCount of 0 means unwatched.
    static MediaItem episode(const QString &id, int season, int number, int viewCount = 0)
    {
        MediaItem::Changes fields;
        fields.serverId = u"P"_s;
        fields.title = u"Episode "_s + id;
        fields.parentId = u"season%1"_s.arg(season);
        fields.grandparentId = u"show1"_s;
        fields.parentIndex = season;
        fields.index = number;
        fields.viewCount = viewCount;
        return MediaItem::create(MediaBackend::plex, id, MediaKind::episode, fields);
    }

    i18n::LocaleSettings locale;
    QHash<QString, MediaItem> metadata;
    QStringList deleted;
    bool deleteFails = false;
    QStringList snackBars;
    ShowEpisodesDownloads showDownloads;
    OfflineWatchProvider offline{sync, showDownloads, watchStates, hooks()};
    QList<WatchStateEvent> events;
    NotifierSubscription eventsHeard = watchStates.listen([this](const WatchStateEvent &e) { events << e; });
};

// A mark made offline is queued and published at once under the queued
// action's patch id: with the season and show of a downloaded item, the
// bare item otherwise. Nothing reaches a server.
TEST_F(OfflineWatchProviderTest, AnOfflineMarkIsQueuedAndPublishedAtOnce)
{
    // Only ep5 gets metadata; m9 stays unknown, which gives one event with parents and one
    // without.
    metadata.insert(u"P:ep5"_s, episode(u"ep5"_s, 1, 5));
    test::runTask(offline.markAsWatched(u"ep5"_s, u"P"_s));
    test::runTask(offline.markAsUnwatched(u"m9"_s, u"P"_s));
    test::drainEvents();

    EXPECT_EQ(queued(), (QStringList{u"watched P:ep5"_s, u"unwatched P:m9"_s}));
    const auto rows = rowsOf(u"P:ep5"_s);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(events.size(), 2);
    const WatchStateEvent &marked = events[0];
    EXPECT_EQ(marked.changeType, WatchStateChangeType::watched);
    // Nearest parent first: the season, then the show.
    EXPECT_EQ(marked.parents, (QStringList{u"season1"_s, u"show1"_s}));
    EXPECT_EQ(marked.cacheServerId, u"P/~plex-profile/p1"_s);
    // An ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(marked.patchId);
    // The patch id is built from profile, row id and revision: row 1 with updatedAt 1000 gives
    // o:p1:1:1000. A rewritten row therefore gets a different id.
    EXPECT_EQ(marked.patchId->value(), u"o:p1:%1:%2"_s.arg(rows[0].id).arg(rows[0].updatedAt));
    EXPECT_FALSE(marked.serverAcknowledged);
    const WatchStateEvent &unmarked = events[1];
    EXPECT_EQ(unmarked.changeType, WatchStateChangeType::unwatched);
    EXPECT_EQ(unmarked.globalKey, u"P:m9"_s);
    EXPECT_TRUE(unmarked.parents.isEmpty());
    // Comparing an optional with false fails when it is empty, so this also demands that a value
    // was set.
    EXPECT_EQ(unmarked.isNowWatched, false);

    // The show's next episode skips ep5 before anything was sent.
    showDownloads.episodes = {episode(u"ep5"_s, 1, 5), episode(u"ep6"_s, 1, 6)};
    // Both downloads have a viewCount of 0, so only the queued mark can make ep5 be passed over.
    const std::optional<MediaItem> next = test::runTask(offline.getNextUnwatchedEpisode(u"show1"_s));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id(), u"ep6"_s);
    EXPECT_TRUE(plexClient->calls.isEmpty());
}

// With "auto_remove_watched_downloads" on, a download marked watched offline
// is deleted and named in the snack bar; an unwatched mark or the setting off
// deletes nothing, and a failed deletion is logged.
TEST_F(OfflineWatchProviderTest, AWatchedDownloadIsRemovedWhenTheUserAskedForIt)
{
    metadata.insert(u"P:ep5"_s, episode(u"ep5"_s, 1, 5));
    offline.setShowMainSnackBar([this](const QString &text) { snackBars << text; });
    // Settings are loaded before the first mark, so that step tests the default value and not
    // missing settings.
    settings = test::runTask(preferences.settings());
    // Draining lets the work that follows a mark finish before the recorded lists are read.
    const auto markWatched = [&] {
        test::runTask(offline.markAsWatched(u"ep5"_s, u"P"_s));
        test::drainEvents();
    };

    markWatched();
    EXPECT_TRUE(deleted.isEmpty()); // off by default

    test::runTask(settings->write(SettingsCatalogue::autoRemoveWatchedDownloads, true));
    // The setting is now on, so this shows that it does not by itself cause a deletion; the mark
    // must be a watched one.
    test::runTask(offline.markAsUnwatched(u"ep5"_s, u"P"_s));
    test::drainEvents();
    EXPECT_TRUE(deleted.isEmpty());
    markWatched();
    // One entry after two watched marks: the first was made with the setting still off.
    EXPECT_EQ(deleted, QStringList{u"P:ep5 locally-watched"_s});
    EXPECT_EQ(snackBars, QStringList{u"Auto-removed: Episode ep5"_s});

    deleteFails = true;
    markWatched();
    // Still the one text from the successful deletion; a failed one is not announced, and its
    // exception does not escape markAsWatched().
    EXPECT_EQ(snackBars.size(), 1);
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning, u"Failed to auto-delete locally-watched download P:ep5: "_s));
}

// The next episode in watch order (specials last) that is not watched: a
// queued offline mark decides before the downloaded metadata.
TEST_F(OfflineWatchProviderTest, TheNextUnwatchedEpisodeFollowsTheWatchOrder)
{
    struct Case
    {
        const char *name;
        QList<MediaItem> episodes;
        QStringList markedUnwatched;
        std::optional<QString> next;
    };
    // The lists are out of watch order on purpose. In the first case sorting gives e1, e2, sp1; e1
    // has been viewed, so e2 is next, although sp1 was listed first.
    const Case cases[] = {
            {"the first not watched, specials last",
             {episode(u"sp1"_s, 0, 1), episode(u"e2"_s, 1, 2), episode(u"e1"_s, 1, 1, 1)},
             {},
             u"e2"_s},
            {"all watched: the first in watch order",
             {episode(u"e2"_s, 1, 2, 1), episode(u"e1"_s, 1, 1, 1)},
             {},
             u"e1"_s},
            {"marked unwatched offline though downloaded as watched",
             {episode(u"e1"_s, 1, 1, 1), episode(u"e2"_s, 1, 2)},
             {u"e1"_s},
             u"e1"_s},
            {"nothing downloaded", {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One provider serves all cases, so the metadata is reset here and the queue at the end of
        // the loop; a leftover mark on e1 would otherwise decide for a later case that uses the
        // same id.
        metadata.clear();
        for (const MediaItem &e : c.episodes)
            metadata.insert(e.globalKey(), e);
        for (const QString &id : c.markedUnwatched)
            test::runTask(offline.markAsUnwatched(id, u"P"_s));
        showDownloads.episodes = c.episodes;
        const std::optional<MediaItem> next = test::runTask(offline.getNextUnwatchedEpisode(u"show1"_s));
        // Compares optionals, so a lookup that finds nothing matches an expected nullopt without
        // being dereferenced.
        EXPECT_EQ(next ? std::optional(next->id()) : std::nullopt, c.next);
        test::runTask(database->clearAllWatchActions());
    }
}

} // namespace
