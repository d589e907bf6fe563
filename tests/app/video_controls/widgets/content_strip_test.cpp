/*
 * Checks which artwork the content strip gives for its entries, where it comes from and when it is
 * blurred. A strip gets its chapters, play queue, settings and lookup for downloaded pictures in
 * one call, and opens on the chapters if there are some, otherwise on the queue. In the queue the
 * blur follows the spoiler setting together with the entry's kind and view count.
 */
#include "app/video_controls/widgets/content_strip.h"

#include "app/services/playback/playback_state_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

MediaItem queued(const QString &id, MediaKind kind, std::optional<int> viewCount, std::optional<QString> thumb)
{
    MediaItem::Changes fields;
    // Differs from the s1 in the strip's inputs, so a test can tell an entry's own server from the
    // one given to the strip.
    fields.serverId = QStringLiteral("s2");
    fields.title = QStringLiteral("Item ") + id;
    fields.viewCount = viewCount;
    fields.thumbPath = thumb;
    return MediaItem::create(MediaBackend::plex, id, kind, fields);
}

// The strip over a local play queue of an unwatched episode, a watched one, a
// movie and an episode without artwork, with the settings ready.
class ContentStripArtwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // inputs() takes the address of the settings instance, so the settings are opened first.
        test::runTask(prefs.settings());
        queue.setPlaybackFromLocalQueue({.items = items, .currentIndex = 0}, std::nullopt);
    }
    SettingsService &settings() { return prefs.settingsInstance(); }
    ContentStripInputs inputs(QList<MediaChapter> chapters = {})
    {
        // The strip gets pointers to the fixture's queue and settings and must not outlive them;
        // the tests keep it as a local.
        return ContentStripInputs{
                .chapters = std::move(chapters),
                .serverId = QStringLiteral("s1"),
                .showQueue = true,
                .onQueueItemSelected = [](const MediaItem &) {},
                .focusable = false,
                .playbackState = &queue,
                .settings = &settings(),
                .localArtwork = [](const QString &server, const QString &path) -> std::optional<QString> {
                    // One picture counts as downloaded: for server s1 the lookup gives
                    // /downloads/s1/chapter/1, for other paths nothing.
                    if (path != QLatin1String("/chapter/1"))
                        return std::nullopt;
                    return QStringLiteral("/downloads/") + server + path;
                }};
    }

    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    PlaybackStateProvider queue;
    const QList<MediaItem> items{queued(QStringLiteral("1"), MediaKind::episode, std::nullopt, QStringLiteral("/t/1")),
                                 queued(QStringLiteral("2"), MediaKind::episode, 1, QStringLiteral("/t/2")),
                                 queued(QStringLiteral("3"), MediaKind::movie, std::nullopt, QStringLiteral("/t/3")),
                                 queued(QStringLiteral("4"), MediaKind::episode, std::nullopt, std::nullopt)};
};

TEST_F(ContentStripArtwork, UnderHideSpoilersOnlyUnwatchedEpisodesOfTheQueueAreBlurred)
{
    ContentStripState strip;
    strip.setInputs(inputs());
    ASSERT_EQ(strip.activeTab(), ContentStripState::queue);
    ASSERT_EQ(strip.itemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(strip.itemBlurred(i)) << i << " with the setting off";

    // The strip already has its inputs, so the change has to reach it through the settings; events
    // are drained before the flags are read.
    int changes = 0;
    QObject::connect(&strip, &ContentStripState::itemsChanged, [&] { ++changes; });
    test::runTask(settings().write(SettingsService::hideSpoilers, true));
    test::drainEvents();
    EXPECT_GT(changes, 0) << "the strip draws again when the setting changes";
    EXPECT_TRUE(strip.itemBlurred(0));
    EXPECT_FALSE(strip.itemBlurred(1)) << "watched";
    EXPECT_FALSE(strip.itemBlurred(2)) << "a movie";
    // This entry has no artwork and is flagged all the same: the blur does not depend on a thumb.
    EXPECT_TRUE(strip.itemBlurred(3));

    EXPECT_EQ(strip.itemThumb(0), QStringLiteral("/t/1"));
    EXPECT_EQ(strip.itemServerId(0), QStringLiteral("s2")) << "a queue entry's own server";
    EXPECT_EQ(strip.itemThumb(3), QString()) << "the placeholder";
    EXPECT_EQ(strip.itemLocalFile(0), QString()) << "queue entries have no downloaded artwork";
}

TEST_F(ContentStripArtwork, ChaptersShowTheirThumbFromTheItemsServerOrItsDownloadAndAreNeverBlurred)
{
    // Spoilers are hidden before the strip exists, so the missing blur at the end comes from the
    // entries being chapters.
    test::runTask(settings().write(SettingsService::hideSpoilers, true));
    ContentStripState strip;
    strip.setInputs(
            inputs({MediaChapter{.id = 1, .index = 0, .startTimeOffset = 0, .thumb = QStringLiteral("/chapter/1")},
                    MediaChapter{.id = 2, .index = 1, .startTimeOffset = 60000, .thumb = QStringLiteral("/chapter/2")},
                    MediaChapter{.id = 3, .index = 2, .startTimeOffset = 120000}}));
    // showQueue is true as well, so chapters win when both are there.
    ASSERT_EQ(strip.activeTab(), ContentStripState::chapters);
    EXPECT_EQ(strip.itemThumb(1), QStringLiteral("/chapter/2"));
    EXPECT_EQ(strip.itemServerId(1), QStringLiteral("s1"));
    // The server path and the downloaded file are separate answers: chapter 2 has a path but no
    // download, and chapter 3, without a thumb, gives an empty path.
    EXPECT_EQ(strip.itemLocalFile(0), QStringLiteral("/downloads/s1/chapter/1"));
    EXPECT_EQ(strip.itemLocalFile(1), QString());
    EXPECT_EQ(strip.itemThumb(2), QString());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(strip.itemBlurred(i)) << i;
}

} // namespace
} // namespace zorvan
