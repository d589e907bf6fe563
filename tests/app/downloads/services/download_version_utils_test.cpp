/*
 * Drives resolveDownloadVersion with a scripted picker and a fake server client, and checks which
 * media version a download ends up with. Each case builds an item, lets the script answer the
 * prompt, then compares the returned config with the titles and list sizes that the script
 * recorded. Movies and tracks are resolved from the item itself or a fallback list, while a show
 * or season borrows the versions of one episode read through the fake client's tables. An empty
 * result means that nothing is to be queued, which differs from a config with index 0.
 */
#include "app/downloads/services/download_version_utils.h"

#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::FakeMediaServerClient;
using zorvan::test::runTask;

namespace {

// The container is fixed to mkv, so two versions built with the same resolution and codec differ
// only in their id. The show test relies on this when "x" has to match "b".
MediaVersion downloadChoiceVersion(const char *id, const char *resolution, const char *codec)
{
    return MediaVersion{.id = QString::fromLatin1(id),
                        .videoResolution = QString::fromLatin1(resolution),
                        .videoCodec = QString::fromLatin1(codec),
                        .container = QStringLiteral("mkv")};
}

// A picker that answers from a script and records what it was shown.
struct DownloadVersionPickerScript
{
    // Taken from the front, one for each prompt. Once the list is empty the picker answers
    // nullopt, so a script built without answers behaves like a dismissed picker.
    QList<std::optional<int>> answers;
    QStringList titles;
    // Runs parallel to titles: entry n is the number of versions offered by prompt n.
    QList<int> sizes;
    bool mounted = true;

    // The callbacks capture this, so the script has to outlive the prompt and any config that
    // keeps it for later questions.
    DownloadVersionPrompt prompt()
    {
        return {.pick = [this](QList<MediaVersion> versions, QString title) -> QCoro::Task<std::optional<int>> {
                    // Recorded before the answer is given, so a dismissed prompt still leaves its
                    // title and size behind.
                    titles << title;
                    sizes << int(versions.size());
                    co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
                },
                .mounted = [this] { return mounted; },
                .selectVersionTitle = QStringLiteral("Select Version")};
    }
};

} // namespace

TEST(DownloadVersionChoice, MoviesAskOnlyBetweenSeveralVersions)
{
    auto client = std::make_shared<FakeMediaServerClient>();
    const QList<MediaVersion> two{downloadChoiceVersion("a", "4k", "hevc"), downloadChoiceVersion("b", "1080", "h264")};
    const auto movie = [](QList<MediaVersion> versions) {
        return MediaItem::create(MediaBackend::plex, QStringLiteral("m"), MediaKind::movie,
                                 {.title = QStringLiteral("Heat"), .mediaVersions = std::move(versions)});
    };

    DownloadVersionPickerScript one;
    // The script has no answers, so a needless prompt would return nullopt and fail the next
    // assertion too.
    const auto single = runTask(resolveDownloadVersion(one.prompt(), movie({two[0]}), client));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->mediaIndex, 0);
    EXPECT_TRUE(one.titles.isEmpty());

    DownloadVersionPickerScript dismissed;
    EXPECT_FALSE(runTask(resolveDownloadVersion(dismissed.prompt(), movie(two), client)));
    // The recorded title proves that the empty result came from a prompt that was shown. For a
    // movie it is the bare title, without "Heat".
    EXPECT_EQ(dismissed.titles, QStringList{QStringLiteral("Select Version")});

    DownloadVersionPickerScript second{.answers = {1}};
    const auto chosen = runTask(resolveDownloadVersion(second.prompt(), movie(two), client));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->mediaIndex, 1);
    // A single item is settled by its index alone, so there are no signatures to match against
    // other items.
    EXPECT_TRUE(chosen->acceptedSignatures.isEmpty());

    // The detail screen's versions stand in for an item that lists none.
    DownloadVersionPickerScript fallback{.answers = {0}};
    EXPECT_TRUE(runTask(resolveDownloadVersion(fallback.prompt(), movie({}), client, two)));
    // A size of 2 shows that the picker was handed the fallback list and not the movie's own empty
    // one.
    EXPECT_EQ(fallback.sizes, QList<int>{2});

    // The answer 1 is ready, so only the mounted check can make this result empty. The empty
    // titles show that pick was not called.
    DownloadVersionPickerScript gone{.answers = {1}, .mounted = false};
    EXPECT_FALSE(runTask(resolveDownloadVersion(gone.prompt(), movie(two), client)));
    EXPECT_TRUE(gone.titles.isEmpty());

    // A track lists no versions and gets no question, yet still yields a config, at index 0.
    DownloadVersionPickerScript track;
    const auto music = runTask(resolveDownloadVersion(
            track.prompt(), MediaItem::create(MediaBackend::plex, QStringLiteral("t"), MediaKind::track), client));
    ASSERT_TRUE(music);
    EXPECT_EQ(music->mediaIndex, 0);
}

TEST(DownloadVersionChoice, AShowRemembersTheVersionOfItsRepresentativeEpisode)
{
    auto client = std::make_shared<FakeMediaServerClient>();
    const auto season = [](const char *id, int number) {
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::season, {.index = number});
    };
    const auto episode = [](const char *id, const char *title, QList<MediaVersion> versions = {}) {
        return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                                 {.title = QString::fromLatin1(title), .mediaVersions = std::move(versions)});
    };
    const MediaVersion uhd = downloadChoiceVersion("a", "4k", "hevc");
    const MediaVersion hd = downloadChoiceVersion("b", "1080", "h264");
    // Children are keyed by the parent's id. The specials come first, so the search has to get
    // past a season without usable versions before it reaches s1.
    client->children[QStringLiteral("show")] = {season("specials", 0), season("s1", 1)};
    client->children[QStringLiteral("specials")] = {episode("sp1", "Special")};
    client->children[QStringLiteral("s1")] = {episode("e1", "Pilot")};
    // The listing under s1 holds e1 without versions. Only this full entry has them, so the
    // episode must be looked up by its own id.
    client->items.insert(QStringLiteral("e1"), episode("e1", "Pilot", {uhd, hd}));
    const MediaItem show = MediaItem::create(MediaBackend::plex, QStringLiteral("show"), MediaKind::show);

    // The 1 answers the question for the show and picks hd out of {uhd, hd}; the 0 is left for the
    // mismatch question further down.
    DownloadVersionPickerScript picker{.answers = {1, 0}};
    const auto config = runTask(resolveDownloadVersion(picker.prompt(), show, client));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->mediaIndex, 1);
    EXPECT_EQ(config->acceptedSignatures, QStringList{hd.signature()});
    // (The specials season was passed over: its episode lists no versions.)
    // An episode whose version looks the same matches it at another index.
    EXPECT_EQ(MediaVersion::findMatchingIndex({downloadChoiceVersion("x", "1080", "h264"), uhd},
                                              config->acceptedSignatures),
              0);

    // An episode without a match asks with its own title.
    ASSERT_TRUE(config->onVersionMismatch);
    // The offered version is 720 vp9, unlike the remembered 1080 h264, and the second scripted
    // answer, 0, picks it.
    const std::optional<int> asked =
            runTask(config->onVersionMismatch(episode("e9", "Finale"), {downloadChoiceVersion("c", "720", "vp9")}));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(picker.titles.last(), QStringLiteral("Finale - Select Version"));
    // Changed after the config was built: the mounted callback reads the member at each call, so
    // the kept prompt sees the new value.
    picker.mounted = false;
    EXPECT_EQ(runTask(config->onVersionMismatch(episode("e9", "Finale"), {})), std::nullopt);

    // A season takes its own first episode; nothing chosen queues nothing.
    const MediaItem s1 = MediaItem::create(MediaBackend::plex, QStringLiteral("s1"), MediaKind::season,
                                           {.parentId = QStringLiteral("show"), .index = 1});
    DownloadVersionPickerScript none;
    EXPECT_FALSE(runTask(resolveDownloadVersion(none.prompt(), s1, client)));
    // One prompt with two versions shows that e1 was found from the season and that the empty
    // result is a dismissal.
    EXPECT_EQ(none.sizes, QList<int>{2});

    // Representative versions that cannot be fetched: version 0.
    client->failures[QStringLiteral("fetchChildren")] = std::make_exception_ptr(StateError(QStringLiteral("down")));
    DownloadVersionPickerScript failing;
    const auto fallback = runTask(resolveDownloadVersion(failing.prompt(), show, client));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->mediaIndex, 0);
    EXPECT_TRUE(failing.titles.isEmpty());
}
