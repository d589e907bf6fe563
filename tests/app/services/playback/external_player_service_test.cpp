#include "app/services/playback/external_player_service.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/utils/platform/recording_commands.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

class ExternalPlayerServiceTest : public ::testing::Test
{
protected:
    ExternalPlayerService::Screen screen()
    {
        return {.settings = settings,
                .texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); },
                .showError = [this](const QString &text) { shown.append(text); },
                .launch = {}};
    }
    // A launch of a movie with `videoUrl`, over `client`.
    static ExternalPlayerService::Launch movie(std::optional<QString> videoUrl,
                                               std::shared_ptr<MediaServerClient> client = nullptr)
    {
        ExternalPlayerService::Launch launch{.client = std::move(client), .item = test::plexItem(MediaKind::movie)};
        launch.videoUrl = std::move(videoUrl);
        return launch;
    }
    void select(const QString &id)
    {
        runTask(settings->write(SettingsCatalogue::selectedExternalPlayer, *KnownPlayers::findById(id)));
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::LocaleSettings locale;
    QStringList shown;
};

// A downloaded file reaches the selected mpv as its one argument, encoded as
// the caller made it; without mpv the screen hears "mpv is not installed".
TEST_F(ExternalPlayerServiceTest, TheSelectedPlayerGetsTheUrlOrTheScreenHearsItIsMissing)
{
    select(u"mpv"_s);
    const QString fileUrl =
            QString::fromUtf8(QUrl::fromLocalFile(u"/srv/dl/50%41 Wolf.mkv"_s).toEncoded(QUrl::FullyEncoded));
    {
        test::RecordingCommands commands({u"mpv"_s});
        EXPECT_TRUE(runTask(ExternalPlayerService::launch(movie(fileUrl), screen())));
        EXPECT_EQ(commands.waitForCalls(u"mpv"_s, 1), (QList<QStringList>{{u"file:///srv/dl/50%2541%20Wolf.mkv"_s}}));
        EXPECT_TRUE(shown.isEmpty());
    }
    test::RecordingCommands nothing({});
    EXPECT_FALSE(runTask(ExternalPlayerService::launch(movie(fileUrl), screen())));
    EXPECT_EQ(shown, QStringList{u"mpv is not installed"_s});
}

// A stream goes to the player in an owner-only playlist: when that cannot be
// written, the player is not started and the screen hears the hand-over
// failed, not that the player is missing.
TEST_F(ExternalPlayerServiceTest, APlaylistThatCannotBeWrittenSaysTheHandOverFailed)
{
    select(u"mpv"_s);
    // A playlists' folder no playlist can be written to, whoever runs the
    // test: another user's for root, a read-only one for anyone else.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray folder = QFile::encodeName(runtime.filePath(u"zorvan-players"_s));
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    else
        ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });

    test::RecordingCommands commands({u"mpv"_s});
    EXPECT_FALSE(runTask(ExternalPlayerService::launch(movie(u"http://127.0.0.1:9/v.mkv?api_key=secret"_s), screen())));
    EXPECT_EQ(shown, QStringList{u"Could not hand the stream to mpv"_s});
    EXPECT_EQ(commands.calls(u"mpv"_s), QList<QStringList>{});
}

TEST_F(ExternalPlayerServiceTest, MissingInputsFailWithTheirMessages)
{
    test::RecordingCommands commands({u"mpv"_s});
    select(u"mpv"_s);
    // Neither a URL nor a client: nothing shown, nothing started.
    EXPECT_FALSE(runTask(ExternalPlayerService::launch(movie(std::nullopt), screen())));
    EXPECT_TRUE(shown.isEmpty());

    // A client with no external URL for the item.
    auto client = std::make_shared<test::FakeMediaServerClient>(u"srv"_s);
    EXPECT_FALSE(runTask(ExternalPlayerService::launch(movie(std::nullopt, client), screen())));
    EXPECT_EQ(shown, QStringList{u"File information not available"_s});

    // No settings yet: the launch fails as a whole.
    shown.clear();
    ExternalPlayerService::Screen bare = screen();
    bare.settings.reset();
    EXPECT_FALSE(runTask(ExternalPlayerService::launch(movie(u"http://127.0.0.1/x"_s), bare)));
    EXPECT_EQ(shown, QStringList{u"Failed to open external player"_s});
    EXPECT_TRUE(commands.calls(u"mpv"_s).isEmpty());
}

} // namespace
} // namespace zorvan
