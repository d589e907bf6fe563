/*
 * Runs the player launch functions against a fake screen that records pushed pages and keeps each
 * one open until the test closes it. A launch is a coroutine that settles on a version, may hand
 * over to an external player, and otherwise pushes the built-in page and ends with that page's
 * result. Tests therefore start a launch, look at the recorded push, close the page and only then
 * wait for the launch. Two guards held by the fake screen, one for launches still starting and one
 * for the page on show, decide whether a repeat is refused. Remembered version choices live in a
 * settings service that the fixture lends to the screen.
 */
#include "app/navigation/video_player_navigation.h"

#include "app/i18n/locale_settings.h"
#include "app/navigation/video_player_route.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const QString kPlayerServer = QStringLiteral("srv");

// What a pushed player page does with the route guard: it registers its
// launch when it comes up and leaves the guard when it goes.
class GuardedPage
{
public:
    GuardedPage(VideoPlayerActiveRouteGuard &guard, const VideoPlayerRouteArgs &args) : m_guard(guard)
    {
        // The object's own address is its key in the guard, so a page must not move while
        // registered; the context keeps it behind a shared_ptr.
        m_guard.activate(this, args.identity);
    }
    // Clearing with the same key means an old page that goes late leaves the entry of a newer page
    // alone.
    ~GuardedPage() { m_guard.clear(this); }

private:
    VideoPlayerActiveRouteGuard &m_guard;
};

// A screen to launch from: it records what it was asked and shows each pushed
// route as a page whose close the test decides.
class RecordingLaunchContext final : public VideoPlayerLaunchContext
{
public:
    struct Push
    {
        VideoPlayerRouteArgs args;
        bool replace = false;
        // The launch stays suspended on this promise until close() sets it, which is how a test
        // holds a page open.
        Promise<std::optional<bool>> closed;
        std::shared_ptr<GuardedPage> page;
    };

    bool mounted = true;
    VideoPlayerLaunchGuards guards;
    // Borrowed from the fixture, which has to keep the service alive while launches run.
    SettingsService *settingsService = nullptr;
    QSet<QString> onlineServers{kPlayerServer};
    QHash<QString, DownloadedVersion> downloads;
    // Lists each global key asked for, so a test can tell a lookup that found nothing from one
    // that never happened.
    QStringList downloadLookups;
    QHash<QString, QString> downloadFiles; // global key -> path
    bool externalSupported = true;
    // Left empty, it stands for an external player that declines, because launchExternalPlayer()
    // then returns false.
    std::function<QCoro::Task<bool>(const ExternalPlayerLaunch &)> external;
    QList<ExternalPlayerLaunch> externalLaunches;
    QStringList history;
    // Declared after the guards and so destroyed before them: a page that goes with this list can
    // still clear its entry.
    QList<std::shared_ptr<Push>> pushes;

    bool isMounted() const override { return mounted; }
    VideoPlayerLaunchGuards &launchGuards() override { return guards; }
    const WatchStateStore *watchStateStore() const override { return nullptr; }
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override
    {
        // An unknown server id yields a null pointer, which is how a test plays a server without a
        // client.
        return clients.value(serverId);
    }
    bool isServerOnline(const QString &serverId) const override { return onlineServers.contains(serverId); }
    SettingsService *settings() const override { return settingsService; }
    QCoro::Task<std::optional<DownloadedVersion>> completedDownload(QString globalKey) override
    {
        downloadLookups << globalKey;
        const auto found = downloads.constFind(globalKey);
        co_return found == downloads.cend() ? std::nullopt : std::optional<DownloadedVersion>(*found);
    }
    // Looks up by global key alone and ignores the other two arguments, so one entry answers for
    // whatever version is requested.
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString globalKey, int, std::optional<QString>) override
    {
        const auto found = downloadFiles.constFind(globalKey);
        co_return found == downloadFiles.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    bool supportsExternalPlayers() const override { return externalSupported; }
    QCoro::Task<bool> launchExternalPlayer(ExternalPlayerLaunch launch) override
    {
        // Noted before the answer is known, so players that decline or throw are counted as asked
        // too.
        externalLaunches.append(launch);
        if (!external)
            co_return false;
        const bool launched = co_await external(launch);
        co_return launched;
    }
    void recordLocalPlayback(const MediaItem &item) override { history << item.globalKey(); }
    QCoro::Task<std::optional<bool>> pushPlayerRoute(VideoPlayerRouteArgs args, bool replace) override
    {
        // Shared between the list and this coroutine, so clearing `pushes` does not pull the
        // promise away from a launch that still waits on it.
        auto push = std::make_shared<Push>(Push{.args = args, .replace = replace});
        // The page registers before the coroutine suspends, so a launch made straight afterwards
        // already meets the active route.
        push->page = std::make_shared<GuardedPage>(guards.activeRoute, args);
        pushes.append(push);
        const SharedFuture<std::optional<bool>> closed = push->closed.future();
        const std::optional<bool> result = co_await closed;
        co_return result;
    }

    i18n::LocaleSettings locale;
    QHash<QString, QList<MediaVersion>> serverVersions; // by item id
    std::optional<int> pickedVersion;
    std::optional<TranscodeQualityPreset> pickedQuality;
    QStringList pickers;
    std::optional<WatchTogetherMedia> watchTogether;

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        // Versions carried by the item win; the list set up for its id is used only when the item
        // has none.
        const QList<MediaVersion> own = item.mediaVersions().value_or(QList<MediaVersion>());
        co_return own.isEmpty() ? serverVersions.value(item.id()) : own;
    }
    QCoro::Task<std::optional<int>> showVersionPicker(QList<MediaVersion> versions, QString title) override
    {
        // Title and number of versions go into one string, so two versions under the title "Play
        // Version..." are recorded as "Play Version... (2)".
        pickers << QStringLiteral("%1 (%2)").arg(title).arg(versions.size());
        co_return pickedVersion;
    }
    QCoro::Task<std::optional<TranscodeQualityPreset>> showQualityPicker(std::optional<qint64> bitrate,
                                                                         std::optional<qint64> durationMs,
                                                                         std::optional<qint64> size) override
    {
        // Bitrate, duration and size are recorded in that order, with -1 for a value that was not
        // given.
        pickers << QStringLiteral("Quality %1 %2 %3")
                           .arg(bitrate.value_or(-1))
                           .arg(durationMs.value_or(-1))
                           .arg(size.value_or(-1));
        co_return pickedQuality;
    }
    std::optional<WatchTogetherMedia> currentWatchTogetherMedia() const override { return watchTogether; }

    // Closes the page of push `index` with `result`; the page goes with it.
    void close(int index, bool result)
    {
        pushes[index]->closed.setValue(std::optional<bool>(result));
        // Only the page is dropped. The push stays in the list, so its arguments can still be read
        // and later indexes do not shift.
        pushes[index]->page.reset();
    }
};

MediaItem showEpisode(const char *id, MediaItem::Changes fields = {})
{
    // Server and show are set here whatever the caller passed. Id "7" thus has the global key
    // srv:7, and all episodes made here belong to show1 and share one remembered version.
    fields.serverId = kPlayerServer;
    fields.grandparentId = QStringLiteral("show1");
    return MediaItem::create(MediaBackend::jellyfin, QString::fromLatin1(id), MediaKind::episode, fields);
}

MediaVersion resolutionVersion(const char *id, const char *resolution)
{
    // Codec and container are fixed, so signatures differ by resolution alone: "4k" gives
    // 4k:h264:mkv.
    return MediaVersion{.id = QString::fromLatin1(id),
                        .videoResolution = QString::fromLatin1(resolution),
                        .videoCodec = QStringLiteral("h264"),
                        .container = QStringLiteral("mkv")};
}

QStringList debugLines()
{
    QStringList lines;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        lines.prepend(entry.message);
    return lines;
}

struct VideoPlayerNavigationTest : PrefsFixture
{
    std::shared_ptr<SettingsService> service = settings();
    std::shared_ptr<RecordingLaunchContext> context = std::make_shared<RecordingLaunchContext>();

    VideoPlayerNavigationTest()
    {
        // The context gets a bare pointer while the fixture's shared_ptr keeps ownership.
        context->settingsService = service.get();
        setLoggerLevel(true);
        // The log store is static, so a line left by an earlier test could otherwise satisfy a
        // check in this one.
        MemoryLogOutput::clearLogs();
    }

    void useExternalPlayer() { runTask(service->write(SettingsCatalogue::useExternalPlayer, true)); }
    void saveVersion(const MediaItem &item, int index, QList<MediaVersion> versions)
    {
        runTask(saveMediaVersionPreferenceFor(*service, item, index, std::move(versions)));
    }
};

} // namespace

TEST_F(VideoPlayerNavigationTest, TheVersionComesFromTheChoiceThenAnOfflineDownloadThenTheSavedChoice)
{
    const QList<MediaVersion> versions{resolutionVersion("a", "1080"), resolutionVersion("b", "4k"),
                                       resolutionVersion("c", "720")};
    struct Case
    {
        const char *name;
        bool isOffline;
        std::optional<int> selectedIndex;
        int index;
        std::optional<QString> sourceId;
        std::optional<QString> signature;
        // Whether the launch is expected to look for a completed download at all, not whether it
        // finds one.
        bool downloadAsked;
    };
    const QList<Case> cases{
            {"offline with a completed download", true, std::nullopt, 2, QStringLiteral("dl-2"), std::nullopt, true},
            {"online, the download ignored", false, std::nullopt, 1, QStringLiteral("b"), QStringLiteral("4k:h264:mkv"),
             false},
            {"an explicit version", true, 0, 0, std::nullopt, std::nullopt, false},
    };
    // The saved choice is index 1 and the download index 2, so the index in the arguments reveals
    // its source: 2 offline, 1 online, and 0 when picked explicitly, which beats both even
    // offline.
    const MediaItem item = showEpisode("7", {.mediaVersions = versions});
    saveVersion(item, 1, versions);
    context->downloads.insert(item.globalKey(),
                              DownloadedVersion{.mediaIndex = 2, .mediaSourceId = QStringLiteral("dl-2")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        context->downloadLookups.clear();
        VideoPlayerLaunchOptions options;
        options.isOffline = c.isOffline;
        options.selectedMediaIndex = c.selectedIndex;
        // A QCoro task starts running at the call, so the push can be inspected before the launch
        // is awaited.
        auto launch = navigateToVideoPlayer(context, item, options);
        ASSERT_FALSE(context->pushes.isEmpty());
        // Stays valid after the launch because the list is not cleared in this loop, which is also
        // why the last push is the one to read.
        const VideoPlayerRouteArgs &args = context->pushes.last()->args;
        EXPECT_EQ(args.selectedMediaIndex, c.index);
        EXPECT_EQ(args.selectedMediaSourceId, c.sourceId);
        EXPECT_EQ(args.preferredVersionSignature, c.signature);
        // The identity must carry the resolved index, not the requested one, or the duplicate
        // check would compare the wrong version.
        EXPECT_EQ(args.identity.mediaIndex, c.index);
        EXPECT_EQ(!context->downloadLookups.isEmpty(), c.downloadAsked);
        context->close(int(context->pushes.size()) - 1, true);
        EXPECT_EQ(runTask(std::move(launch)), true);
    }
}

TEST_F(VideoPlayerNavigationTest, ALaunchOfWhatIsAlreadyShowingIsSkippedAndAnotherVersionIsNot)
{
    const MediaItem item = showEpisode("7");
    auto first = navigateToVideoPlayer(context, item);
    ASSERT_EQ(context->pushes.size(), 1);
    // Once the page is up the launch no longer counts as starting; from here the active route
    // guard alone stops a repeat.
    EXPECT_FALSE(context->guards.inFlight.isInFlight(context->pushes[0]->args.identity));

    // An empty result means the launch was skipped, whereas true or false is what a closed page
    // returned.
    EXPECT_EQ(runTask(navigateToVideoPlayer(context, item)), std::nullopt);
    EXPECT_EQ(context->pushes.size(), 1);
    EXPECT_TRUE(debugLines().contains(
            "Video player already active for srv:7 (mediaIndex=0), skipping duplicate navigation"));

    // Episode navigation replacing the player consults neither guard.
    VideoPlayerLaunchOptions replace;
    replace.usePushReplacement = true;
    auto replaced = navigateToVideoPlayer(context, item, replace);
    ASSERT_EQ(context->pushes.size(), 2);
    EXPECT_TRUE(context->pushes[1]->replace);

    VideoPlayerLaunchOptions other;
    // The media index is part of the identity, so version 1 opens although version 0 of the same
    // episode is showing.
    other.selectedMediaIndex = 1;
    auto second = navigateToVideoPlayer(context, item, other);
    EXPECT_EQ(context->pushes.size(), 3);

    // The first page going does not unregister the screen that came after it.
    context->close(0, false);
    // Each launch gets the result of its own page: push 0 was closed with false while the other
    // two are still open.
    EXPECT_EQ(runTask(std::move(first)), false);
    EXPECT_TRUE(context->guards.activeRoute.activeIdentity());
    context->close(2, true);
    context->close(1, true);
    EXPECT_EQ(runTask(std::move(second)), true);
    EXPECT_EQ(runTask(std::move(replaced)), true);
    // With all three pages gone nothing may stay registered, or the next launch of this video
    // would be taken for a duplicate.
    EXPECT_FALSE(context->guards.activeRoute.activeIdentity());
}

TEST_F(VideoPlayerNavigationTest, ASecondTapWhileTheFirstLaunchIsStartingIsRefused)
{
    useExternalPlayer();
    // The copy captured below shares its state with this promise, so setting the value here wakes
    // the waiting player call.
    Promise<bool> answer;
    context->external = [answer](const ExternalPlayerLaunch &) -> QCoro::Task<bool> {
        const SharedFuture<bool> launched = answer.future();
        const bool result = co_await launched;
        co_return result;
    };
    const MediaItem item = showEpisode("7");
    auto first = navigateToVideoPlayer(context, item);
    // No page exists yet, so this refusal can only come from the in-flight guard; the first launch
    // is still waiting for the external player.
    EXPECT_EQ(runTask(navigateToVideoPlayer(context, item)), std::nullopt);
    EXPECT_TRUE(debugLines().contains(
            "Video player navigation already in flight for 7 (mediaIndex=0), skipping duplicate navigation"));

    // The external player declines: the built-in player opens, once.
    answer.setValue(false);
    // The launch may need the event loop to resume after the answer, so the push is waited for,
    // not expected at once.
    spinUntil([&] { return !context->pushes.isEmpty(); });
    ASSERT_EQ(context->pushes.size(), 1);
    // One external launch in total shows that the refused tap was turned away before it reached
    // the external player.
    EXPECT_EQ(context->externalLaunches.size(), 1);
    context->close(0, true);
    EXPECT_EQ(runTask(std::move(first)), true);
}

TEST_F(VideoPlayerNavigationTest, TheExternalPlayerGetsTheDownloadedFileOrTheStream)
{
    useExternalPlayer();
    struct Case
    {
        const char *name;
        bool isOffline;
        std::optional<QString> file;
        bool accepts;
        bool throws;
        std::optional<QString> handedUrl; // none: no external launch
        bool builtIn;
        bool recorded;
    };
    // A local path is turned into an encoded file URL: the percent sign in "50%41 Wolf.mkv"
    // becomes %25 and the space %20, so %41 is not mistaken for an escape. A value that already is
    // a URL passes through unchanged. An offline launch whose file cannot be found skips the
    // external player and opens the built-in one.
    const QList<Case> cases{
            {"a downloaded file", true, QStringLiteral("/media/50%41 Wolf.mkv"), true, false,
             QStringLiteral("file:///media/50%2541%20Wolf.mkv"), false, false},
            {"a download that is a URL already", true, QStringLiteral("smb://nas/Wolf.mkv"), true, false,
             QStringLiteral("smb://nas/Wolf.mkv"), false, false},
            {"an online launch", false, std::nullopt, true, false, QString(), false, true},
            {"a download without its file", true, std::nullopt, true, false, std::nullopt, true, false},
            {"a player that declines", false, std::nullopt, false, false, QString(), true, false},
            {"a player that fails", false, std::nullopt, true, true, QString(), true, false},
    };
    const MediaItem item = showEpisode("7");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recordings are emptied for each case because the checks below expect counts of zero
        // or one.
        context->externalLaunches.clear();
        context->history.clear();
        context->pushes.clear();
        context->downloadFiles.clear();
        if (c.file)
            context->downloadFiles.insert(item.globalKey(), *c.file);
        const bool accepts = c.accepts;
        const bool throws = c.throws;
        // The co_return makes this lambda a coroutine, so the exception is stored in the task and
        // surfaces where launchExternalPlayer() awaits it, not at the call.
        context->external = [accepts, throws](const ExternalPlayerLaunch &) -> QCoro::Task<bool> {
            if (throws)
                throw StateError(QStringLiteral("player missing"));
            co_return accepts;
        };
        VideoPlayerLaunchOptions options;
        options.isOffline = c.isOffline;
        auto launch = navigateToVideoPlayer(context, item, options);
        ASSERT_EQ(context->externalLaunches.size(), c.handedUrl ? 1 : 0);
        if (c.handedUrl) {
            EXPECT_EQ(context->externalLaunches[0].videoUrl.value_or(QString()), *c.handedUrl);
        }
        EXPECT_EQ(context->pushes.size(), c.builtIn ? 1 : 0);
        // Among these cases playback is recorded only for the online launch the external player
        // accepts; an accepted download leaves no entry, nor does a fallback to the built-in
        // player.
        EXPECT_EQ(context->history.size(), c.recorded ? 1 : 0);
        if (c.builtIn)
            context->close(0, true);
        // A launch taken by the external player ends without a value, since no page was there to
        // return one.
        EXPECT_EQ(runTask(std::move(launch)), c.builtIn ? std::optional<bool>(true) : std::nullopt);
        // The in-flight entry must be released on every outcome, a throwing player included. The
        // online cases share one identity, so an entry left behind would make the next of them be
        // refused.
        EXPECT_FALSE(context->guards.inFlight.isInFlight(
                VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, c.isOffline)));
    }
    EXPECT_TRUE(debugLines().contains("External player launch failed, falling back to built-in player"));
}

TEST(VideoPlayerLaunchIdentity, ABlankSourceIdIsNoIdAndEveryOtherFieldCounts)
{
    // The defaults describe one plain online launch, so each comparison below changes a single
    // field against `none`.
    const auto make = [](std::optional<QString> source, std::optional<TranscodeQualityPreset> preset = std::nullopt,
                         bool offline = false, VideoPlayerRouteKind kind = VideoPlayerRouteKind::vod) {
        return VideoPlayerLaunchIdentity::make(QStringLiteral("srv:1"), 0, std::move(source), preset, offline, kind);
    };
    const VideoPlayerLaunchIdentity none = make(std::nullopt);
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_EQ(make(blank), none);
        // Equal identities must hash alike, or a hashed lookup could miss a launch that is already
        // known.
        EXPECT_EQ(qHash(make(blank)), qHash(none));
    }
    EXPECT_NE(make(QStringLiteral("s1")), none);
    EXPECT_NE(make(std::nullopt, TranscodeQualityPreset::original), none);
    EXPECT_NE(make(std::nullopt, std::nullopt, true), none);
    EXPECT_NE(make(std::nullopt, std::nullopt, false, VideoPlayerRouteKind::liveTv), none);

    VideoPlayerNavigationInFlightGuard inFlight;
    EXPECT_TRUE(inFlight.tryStart(none));
    // The blank source makes this the same identity as `none`, so it is refused while that one
    // runs; "s1" differs and may start beside it.
    EXPECT_FALSE(inFlight.tryStart(make(QStringLiteral(" "))));
    EXPECT_TRUE(inFlight.tryStart(make(QStringLiteral("s1"))));
    // Finishing frees this identity only, after which it can be started again.
    inFlight.finish(none);
    EXPECT_TRUE(inFlight.tryStart(none));

    VideoPlayerActiveRouteGuard active;
    // Only the addresses of these two integers matter; they act as two different screens.
    int screen = 0;
    int other = 0;
    active.activate(&screen, none);
    // A screen that does not own the entry cannot change it: update() returns false and `none`
    // still blocks.
    EXPECT_FALSE(active.update(&other, make(QStringLiteral("s1"))));
    EXPECT_TRUE(active.blocks(none));
    // The owner's update replaces the identity, so the former one stops blocking without the page
    // being closed.
    EXPECT_TRUE(active.update(&screen, make(QStringLiteral("s1"))));
    EXPECT_FALSE(active.blocks(none));
    EXPECT_FALSE(active.clear(&other));
    EXPECT_TRUE(active.clear(&screen));
    // Clearing by the owner removes the updated identity as well, so nothing blocks any more.
    EXPECT_FALSE(active.blocks(make(QStringLiteral("s1"))));
}

TEST_F(VideoPlayerNavigationTest, VersionChoicesAreKeptPerShowAndTheNewest500Stay)
{
    // An older release stored a bare index under the show's own key.
    runTask(service->writeString(QStringLiteral("media_version_preferences"), QStringLiteral(R"({"show1":1})")));
    // The item has no versions of its own, so the stored index 1 comes back as it is, with nothing
    // to match it against.
    const MediaItem bare = showEpisode("7");
    const std::optional<SavedMediaVersion> legacy = resolveSavedMediaVersionFor(*service, bare);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->index, 1);

    const QList<MediaVersion> versions{resolutionVersion("a", "1080"), resolutionVersion("", "4k")};
    saveVersion(showEpisode("8"), 1, versions);
    QMap<QString, MediaVersionPreference> stored = SettingsCatalogue::mediaVersionPreferences.readFrom(*service);
    // Saving under server and show also removes the old "show1" entry, so one show does not keep
    // two competing choices.
    EXPECT_EQ(stored.keys(), QStringList{"srv:show1"});
    // The versions reordered meanwhile: the choice follows its signature.
    const MediaItem reordered = showEpisode(
            "9", {.mediaVersions = QList<MediaVersion>{resolutionVersion("", "4k"), resolutionVersion("a", "1080")}});
    // Episode 8 saved the 4k version at index 1. Episode 9 lists 4k first, so the signature
    // 4k:h264:mkv leads to index 0, where the bare index would have picked the 1080 version.
    const std::optional<SavedMediaVersion> moved = resolveSavedMediaVersionFor(*service, reordered);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->index, 0);
    EXPECT_EQ(moved->signature, "4k:h264:mkv");
    EXPECT_EQ(moved->sourceId, std::nullopt);

    QMap<QString, MediaVersionPreference> full;
    // Together with the undated entry below this makes exactly 500, so saving one more choice has
    // to push one out.
    for (int i = 0; i < 499; ++i)
        full.insert(QStringLiteral("k%1").arg(i), MediaVersionPreference{.idx = 0, .at = 1000 + i});
    // Without a time the entry ranks as older than any dated one, so it goes first and k0, the
    // oldest dated entry, survives.
    full.insert(QStringLiteral("undated"), MediaVersionPreference{.idx = 0});
    runTask(service->write(SettingsCatalogue::mediaVersionPreferences, full));
    // A movie has no show to be filed under, so its choice is stored under its own global key,
    // srv:m1.
    saveVersion(
            MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie, {.serverId = kPlayerServer}),
            0, versions);
    stored = SettingsCatalogue::mediaVersionPreferences.readFrom(*service);
    EXPECT_EQ(stored.size(), 500);
    EXPECT_FALSE(stored.contains(QStringLiteral("undated")));
    EXPECT_TRUE(stored.contains(QStringLiteral("srv:m1")));
    EXPECT_TRUE(stored.contains(QStringLiteral("k0")));
}

TEST_F(VideoPlayerNavigationTest, PlayVersionAsksForWhatThereIsToChoose)
{
    // The second version comes in two parts so that the size given to the quality picker shows
    // whether parts are added up: 40 + 2 = 42.
    const QList<MediaVersion> two{
            MediaVersion{.id = QStringLiteral("a"), .bitrate = 8000, .parts = {MediaPart{.sizeBytes = 100}}},
            MediaVersion{.id = QStringLiteral("b"),
                         .bitrate = 3000,
                         .parts = {MediaPart{.sizeBytes = 40}, MediaPart{.sizeBytes = 2}}}};
    struct Case
    {
        const char *name;
        QList<MediaVersion> versions;
        bool transcodes;
        // The answer the version picker gives; without a value the user dismissed it.
        std::optional<int> pick;
        std::optional<TranscodeQualityPreset> quality;
        bool result;
        QStringList pickers;
        std::optional<int> pushedIndex;
        std::optional<TranscodeQualityPreset> pushedPreset;
        // Whether a choice is remembered afterwards, which happens only if the user picked a
        // version and went on to play it.
        bool saved;
    };
    // With one version and no transcoding there is nothing to ask, so index 0 plays in original
    // quality and nothing is saved. In "Quality 3000 5000 42" the bitrate and the summed size come
    // from the picked version and the duration from the item. Dismissing either picker ends the
    // prompt with false and no page.
    const QList<Case> cases{
            {"one version, no transcoding",
             {two[0]},
             false,
             std::nullopt,
             std::nullopt,
             true,
             {},
             0,
             TranscodeQualityPreset::original,
             false},
            {"the version picker dismissed",
             two,
             true,
             std::nullopt,
             std::nullopt,
             false,
             {"Play Version... (2)"},
             std::nullopt,
             std::nullopt,
             false},
            {"a version and a quality",
             two,
             true,
             1,
             TranscodeQualityPreset::p720_2mbps,
             true,
             {"Play Version... (2)", "Quality 3000 5000 42"},
             1,
             TranscodeQualityPreset::p720_2mbps,
             true},
            {"the quality picker dismissed",
             two,
             true,
             0,
             std::nullopt,
             false,
             {"Play Version... (2)", "Quality 8000 5000 100"},
             std::nullopt,
             std::nullopt,
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the stored choices, so the count at the end of the round belongs to this case
        // alone.
        runTask(service->writeString(QStringLiteral("media_version_preferences"), QStringLiteral("{}")));
        auto client = std::make_shared<FakeMediaServerClient>(kPlayerServer, MediaBackend::jellyfin);
        client->caps.supportsVideoTranscoding = c.transcodes;
        context->clients.insert(kPlayerServer, client);
        // The item is created without versions, so the ones on offer come from this list by its
        // id.
        context->serverVersions.insert(QStringLiteral("7"), c.versions);
        context->pickedVersion = c.pick;
        context->pickedQuality = c.quality;
        context->pickers.clear();
        context->pushes.clear();
        const MediaItem item = showEpisode("7", {.durationMs = 5000});

        auto prompt = promptAndPlayVersion(context, item);
        // Both pickers answer at once, so their records are complete as soon as the call returns.
        EXPECT_EQ(context->pickers, c.pickers);
        // A remembered choice is written before the player opens.
        if (c.pushedIndex)
            spinUntil([&] { return !context->pushes.isEmpty(); });
        ASSERT_EQ(context->pushes.size(), c.pushedIndex ? 1 : 0);
        if (c.pushedIndex) {
            EXPECT_EQ(context->pushes[0]->args.selectedMediaIndex, *c.pushedIndex);
            // The source id is read from the list the prompt resolved, so the index and the id in
            // the arguments must name the same version.
            EXPECT_EQ(context->pushes[0]->args.selectedMediaSourceId, c.versions.at(*c.pushedIndex).id);
            EXPECT_EQ(context->pushes[0]->args.selectedQualityPreset, c.pushedPreset);
            context->close(0, true);
        }
        EXPECT_EQ(runTask(std::move(prompt)), c.result);
        // Picking version 0 and then dismissing the quality picker must leave the store empty: the
        // choice is not saved before both questions are answered.
        EXPECT_EQ(SettingsCatalogue::mediaVersionPreferences.readFrom(*service).size(), c.saved ? 1 : 0);
    }
}

TEST_F(VideoPlayerNavigationTest, AWatchTogetherLaunchPlaysOnlyWhatTheSessionStillPlays)
{
    // No client is registered for the server yet, so the launch throws instead of returning false.
    EXPECT_THROW(runTask(navigateToWatchTogetherPlayback(context, QStringLiteral("7"), kPlayerServer)),
                 WatchTogetherPlaybackNavigationException);
    auto client = std::make_shared<FakeMediaServerClient>(kPlayerServer, MediaBackend::jellyfin);
    context->clients.insert(kPlayerServer, client);
    // Caught by hand because the message is checked as well; the failure line catches a launch
    // that does not throw.
    try {
        runTask(navigateToWatchTogetherPlayback(context, QStringLiteral("7"), kPlayerServer));
        ADD_FAILURE() << "the item is not on the server";
    } catch (const WatchTogetherPlaybackNavigationException &error) {
        EXPECT_EQ(error.message(), "Current Watch Together media is unavailable");
    }

    client->items.insert(QStringLiteral("7"), showEpisode("7"));
    // The session has moved on to item 8, so the request for 7 is out of date. That is an ordinary
    // outcome, reported as false and without an exception.
    context->watchTogether = WatchTogetherMedia{QStringLiteral("8"), kPlayerServer};
    EXPECT_FALSE(runTask(navigateToWatchTogetherPlayback(context, QStringLiteral("7"), kPlayerServer)));
    EXPECT_TRUE(debugLines().contains("WatchTogether: Skipping stale navigation to 7"));

    context->watchTogether = WatchTogetherMedia{QStringLiteral("7"), kPlayerServer};
    int before = 0;
    // Returns true while the page is still open, unlike navigateToVideoPlayer(), whose task ends
    // only when the page closes. The callback runs once for a launch that goes ahead.
    EXPECT_TRUE(
            runTask(navigateToWatchTogetherPlayback(context, QStringLiteral("7"), kPlayerServer, [&] { ++before; })));
    EXPECT_EQ(before, 1);
    // A single push also proves that the stale request above opened nothing.
    ASSERT_EQ(context->pushes.size(), 1);
    EXPECT_EQ(context->pushes[0]->args.metadata.globalKey(), "srv:7");
    // Lets the launch that still waits on this page finish before the fixture is torn down.
    context->close(0, true);
}
