/*
 * Exercises the per-season episode paging state and the action that shows an item's file
 * information. The pager test drives one pager through a first page, a late page, a removal and a
 * reset, so each step builds on the state left by the one before. The file info test runs the same
 * action three times against a scripted client, changes the client's answer in between and
 * collects what the user would see in one ordered list.
 */
#include "app/screens/media_detail/season_episode_pager.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/media_detail/file_info_action.h"
#include "app/utils/errors.h"

#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

MediaItem pagerEpisode(const char *id)
{
    return MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
                             {.serverId = QStringLiteral("p1")});
}

TEST(SeasonEpisodePager, PagesAppendOnlyAtTheirOffsetAndAnEpisodeLeavesEverySeason)
{
    SeasonEpisodePager pager;
    EXPECT_TRUE(pager.beginFirstPageLoad(QStringLiteral("a")));
    EXPECT_FALSE(pager.beginFirstPageLoad(QStringLiteral("a"))) << "one first-page load per season";
    // Two of five episodes are now held, so the next page belongs at offset 2.
    pager.completeFirstPage(QStringLiteral("a"), {pagerEpisode("1"), pagerEpisode("2")}, 5);
    pager.markMoreLoading(QStringLiteral("a"));
    // The page claims offset 1 while two items are held, so its episode is not added. The loading
    // flag set just before must clear all the same, or the season would look busy forever.
    pager.completeMoreLoad(QStringLiteral("a"), {pagerEpisode("9")}, 1, 5);
    EXPECT_EQ(pager.stateFor(QStringLiteral("a")).items.size(), 2) << "a stale offset is dropped";
    EXPECT_FALSE(pager.stateFor(QStringLiteral("a")).isLoadingMore);

    // Episode 2 now sits in both seasons. Removing it lowers both totals along with the lists: a
    // goes from 5 to 4 and b from 2 to 1.
    pager.completeFirstPage(QStringLiteral("b"), {pagerEpisode("2"), pagerEpisode("3")}, 2);
    pager.removeEpisode(QStringLiteral("2"));
    EXPECT_EQ(pager.stateFor(QStringLiteral("a")).totalCount, 4);
    EXPECT_EQ(pager.stateFor(QStringLiteral("b")).items.size(), 1);
    EXPECT_EQ(pager.stateFor(QStringLiteral("b")).totalCount, 1);

    pager.resetSeason(QStringLiteral("a"));
    EXPECT_FALSE(pager.hasState(QStringLiteral("a")));
    EXPECT_TRUE(pager.beginFirstPageLoad(QStringLiteral("a"))) << "a reset forgets the load in flight";
}

// Serves a settable answer. Passing through enter under the method's name is what lets an entry in
// failures make the call throw before info is read.
class FileInfoClient : public test::FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    // Empty until a test sets it, which stands for a server that has no file information.
    std::optional<MediaFileInfo> info;
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem) override
    {
        co_await enter(QStringLiteral("getFileInfo"));
        co_return decltype(info)(info);
    }
};

TEST(FileInfoAction, TheSheetShowsWhatTheServerKnowsElseAnErrorIsTold)
{
    i18n::LocaleSettings locale;
    auto client = std::make_shared<FileInfoClient>(QStringLiteral("p1"));
    QStringList seen;
    // Counts open loading dialogs: showLoading adds one and the closer it returns takes one away,
    // so a closer that is missed or run twice leaves a value other than 0.
    int loadingOpen = 0;
    FileInfoActionHooks hooks{.showLoading =
                                      [&] {
                                          ++loadingOpen;
                                          return std::function<void()>([&] { --loadingOpen; });
                                      },
                              .presentSheet = [&](MediaFileInfo, QString title) -> QCoro::Task<void> {
                                  seen << QStringLiteral("sheet ") + title;
                                  co_return;
                              },
                              .showError = [&](const QString &text) { seen << text; }};
    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie,
                                              {.title = QStringLiteral("Movie")});

    test::runTask(showFileInfoForItem(client, movie, locale.currentTranslations(), hooks));
    // A default MediaFileInfo has no details but is still a present value, so the sheet opens.
    client->info = MediaFileInfo{};
    test::runTask(showFileInfoForItem(client, movie, locale.currentTranslations(), hooks));
    // info stays set here, so the error must come from the failed call and not from a missing
    // answer.
    client->failures.insert(QStringLiteral("getFileInfo"), std::make_exception_ptr(StateError(QStringLiteral("down"))));
    test::runTask(showFileInfoForItem(client, movie, locale.currentTranslations(), hooks));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0), QStringLiteral("File information not available"));
    EXPECT_EQ(seen.at(1), QStringLiteral("sheet Movie"));
    EXPECT_TRUE(seen.at(2).startsWith(QStringLiteral("Error loading file info: "))) << seen.at(2).toStdString();
    EXPECT_EQ(loadingOpen, 0) << "the loading dialog closes every time";
}

} // namespace
} // namespace zorvan
