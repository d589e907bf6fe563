// A downloaded file whose name holds URL escapes opens in libmpv through the
// URL the playback resolution makes for it.

#include "app/mpv/player_native.h"
#include "app/services/playback/playback_source_resolver.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace zorvan::runner::test {
namespace {

using namespace std::chrono_literals;
using zorvan::test::runTask;

TEST(DownloadedFileUrl, ANameHoldingPercentEscapesOpensThatFile)
{
    const zorvan::test::TempDataRoot root;
    const QString folder = root.path() + QStringLiteral("/downloads/Wolf (2010)");
    ASSERT_TRUE(QDir().mkpath(folder));
    // "%41" would read as "A" if the path went into a URL unescaped.
    const QString file = folder + QStringLiteral("/50%41 Wolf.mkv");
    ASSERT_TRUE(QFile::copy(kTestFile, file));
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/50A Wolf.mkv")));

    const QString url = formatVideoUrl(file);
    EXPECT_EQ(QUrl(url).toLocalFile(), file);

    PlayerHarness harness;
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> player = createVideoPlayer(PlayerEnvironment{
            .messenger = harness.messengers.app(), .owners = &owners, .uriPolicy = {.allowedFolders = {root.path()}}});
    runTask(player->open({.uri = url}, {.play = false}));
    const bool loaded = PlayerHarness::waitFor([&] { return player->state().duration > 9s; });
    runTask(player->dispose());
    EXPECT_TRUE(loaded) << url.toStdString();
}

} // namespace
} // namespace zorvan::runner::test
