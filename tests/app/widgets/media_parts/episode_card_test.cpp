/*
 * Checks an episode card's labels, spoiler hiding, thumbnail choice, download state and key
 * handling without loading a scene. Two doubles stand around the card: an environment that
 * supplies texts and settings and records opened menus, and a downloads source that announces its
 * changes. A test configures the card with them, passes an episode through setInputs, then changes
 * settings, downloads or inputs and reads the card's state again. Long presses are timed by a
 * manual clock instead of real waiting.
 */
#include "app/widgets/media_parts/episode_card.h"

#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "tests/support/key_events.h"
#include "tests/support/text.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::q;

// The id is "e1" throughout, while the server id is missing unless a test passes it. Tests that
// look up downloads need it, since the slices are stored by global key.
MediaItem episode(const MediaItem::Changes &fields = {})
{
    return MediaItem::create(MediaBackend::plex, q("e1"), MediaKind::episode, fields);
}

class Environment : public MediaCardEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    MediaCardSettings settings() const override { return cardSettings; }
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem, MediaNavigationOptions) override
    {
        co_return MediaNavigationResult{};
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request, std::optional<QPointF>) override
    {
        // The id is the only trace of a menu, so a test counts the entries to learn how often one
        // was opened.
        menus << request.item.id();
        co_return;
    }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &) override {}

    // The value is stored before the signal goes out, because a card that reacts to the signal
    // reads settings() and would otherwise see the old one.
    void hideSpoilers(bool on)
    {
        cardSettings.hideSpoilers = on;
        Q_EMIT settingsChanged();
    }

    i18n::LocaleSettings locale;
    MediaCardSettings cardSettings;
    QStringList menus;
};

class Downloads : public EpisodeDownloadsSource
{
public:
    // A key that was not set gives a default-constructed slice, not an error.
    EpisodeDownloadSlice sliceFor(const QString &key) const override { return slices.value(key); }
    // The signal carries no key and is sent even when the slice is unchanged. A listener therefore
    // has to compare its own slice to find out whether anything concerns it.
    void set(const QString &key, EpisodeDownloadSlice slice)
    {
        slices[key] = slice;
        Q_EMIT changed();
    }
    QHash<QString, EpisodeDownloadSlice> slices;
};

using zorvan::test::plainKey;

} // namespace

TEST(EpisodeCardTest, DurationLabel)
{
    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const qint64 hour = 3'600'000;
    EXPECT_FALSE(episodeThumbDurationLabel(texts, episode()));
    // 30 seconds remain, and the label rounds up to a whole minute, so it does not read "0 min
    // left". At the very end, in the next check, the full length is shown again.
    EXPECT_EQ(episodeThumbDurationLabel(texts, episode({.durationMs = hour, .viewOffsetMs = hour - 30'000})),
              q("1 min left"));
    EXPECT_EQ(episodeThumbDurationLabel(texts, episode({.durationMs = hour, .viewOffsetMs = hour})),
              formatDurationTextual(texts, hour));
    // 30 hours are 1800 minutes, of which one is watched. The remaining 1799 are capped at 1440,
    // which is 24 hours.
    EXPECT_EQ(episodeThumbDurationLabel(texts, episode({.durationMs = 30 * hour, .viewOffsetMs = 60'000})),
              q("1440 min left"));
}

TEST(EpisodeCardTest, MetaRow)
{
    i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    // Ratings are halved for display: 7.0 becomes "3.5", and 8.0 becomes "4" without a decimal
    // part. A rating of zero counts as no rating.
    EXPECT_EQ(episodeMetaRow(texts, episode({.userRating = 7.0})).rating, q("3.5"));
    EXPECT_EQ(episodeMetaRow(texts, episode({.userRating = 8.0})).rating, q("4"));
    EXPECT_FALSE(episodeMetaRow(texts, episode({.userRating = 0.0})).rating);
    // Text that is not a date is passed through unchanged, so the row still shows something.
    EXPECT_EQ(episodeMetaRow(texts, episode({.originallyAvailableAt = q("soon")})).date, q("soon"));
    EXPECT_EQ(episodeMetaRow(texts, episode({.originallyAvailableAt = q("2020-03-04")})).date,
              formatFullDate(texts, q("2020-03-04")));
}

TEST(EpisodeCardTest, SpoilersThumbnailsAndDownloads)
{
    Environment env;
    Downloads downloads;
    EpisodeCardState card;
    card.configure(&env, &downloads);
    const MediaItem unwatched = episode({.title = q("Pilot"),
                                         .summary = q("It begins"),
                                         .index = 1,
                                         .thumbPath = q("/thumb"),
                                         .serverId = q("srv")});
    card.setInputs({.episode = unwatched});
    EXPECT_EQ(card.summary(), q("It begins"));
    EXPECT_EQ(card.numberLabel(), q("E1"));
    EXPECT_EQ(card.thumbPath(), q("/thumb"));

    // No new inputs are given, so the card has to pick up the setting from the signal. The summary
    // disappears but the title stays.
    env.hideSpoilers(true);
    EXPECT_TRUE(card.spoilersHidden());
    EXPECT_TRUE(card.summary().isEmpty());
    EXPECT_EQ(card.title(), q("Pilot"));
    // One view marks the episode as watched, and its summary is no spoiler any more although the
    // setting is still on.
    card.setInputs({.episode = unwatched.copyWith({.viewCount = 1})});
    EXPECT_FALSE(card.spoilersHidden());
    EXPECT_EQ(card.summary(), q("It begins"));

    // Offline: the downloaded thumbnail, never the server's, no download state.
    card.setInputs({.episode = unwatched, .isOffline = true, .localThumbPath = q("/files/t.jpg")});
    EXPECT_EQ(card.localThumbPath(), q("/files/t.jpg"));
    EXPECT_TRUE(card.thumbPath().isEmpty());
    // This slice is stored while the card is offline and stays in the source, which is why the
    // card shows 40 percent as soon as it goes online below.
    downloads.set(unwatched.globalKey(), EpisodeDownloadSlice::from(DownloadStatus::downloading, 40, false));
    EXPECT_FALSE(card.showsDownloadState());
    card.setInputs({.episode = episode({.serverId = q("srv")})});
    EXPECT_TRUE(card.showsPlaceholder());

    // Online, only its own slice changes rebuild the title row.
    card.setInputs({.episode = unwatched});
    EXPECT_TRUE(card.showsDownloadState());
    EXPECT_DOUBLE_EQ(card.downloadProgress(), 0.4);
    QSignalSpy rebuilt(&card, &EpisodeCardState::downloadChanged);
    // Neither of these two calls may cause a rebuild: the first concerns another episode, and the
    // second repeats the 40 percent already shown. Going to 41 is the first real change.
    downloads.set(q("srv:other"), EpisodeDownloadSlice::from(DownloadStatus::downloading, 10, false));
    downloads.set(unwatched.globalKey(), EpisodeDownloadSlice::from(DownloadStatus::downloading, 40, false));
    EXPECT_EQ(rebuilt.size(), 0);
    downloads.set(unwatched.globalKey(), EpisodeDownloadSlice::from(DownloadStatus::downloading, 41, false));
    EXPECT_EQ(rebuilt.size(), 1);
}

TEST(EpisodeCardTest, KeysTapMenuAndUp)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ManualFrameScheduler frames;
    KeyPressGuards guards(frames);
    Environment env;
    EpisodeCardState card;
    card.configure(&env, nullptr);
    int taps = 0;
    int ups = 0;
    card.setInputs({.episode = episode(), .onTap = [&] { ++taps; }});
    EXPECT_EQ(card.handleKey(guards, plainKey(Qt::Key_Up)), KeyResult::ignored);
    card.handleKey(guards, plainKey(Qt::Key_Return));
    card.handleKey(guards, plainKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(taps, 1);
    // The key is held for 500 ms before its release, which opens the menu instead of tapping. The
    // tap count staying at 1 also shows that key-down alone does not tap.
    card.handleKey(guards, plainKey(Qt::Key_Return));
    clock.advance(500);
    card.handleKey(guards, plainKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(env.menus, QStringList{q("e1")});
    card.handleKey(guards, plainKey(Qt::Key_Menu));
    EXPECT_EQ(env.menus.size(), 2);

    // The new inputs replace the old ones as a whole, so this card has an up callback but no tap
    // callback.
    card.setInputs({.episode = episode(), .onNavigateUp = [&] { ++ups; }});
    EXPECT_EQ(card.handleKey(guards, plainKey(Qt::Key_Up)), KeyResult::handled);
    EXPECT_EQ(ups, 1);
}
