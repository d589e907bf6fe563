/*
 * Checks how a video address reaches an external player, and how the installed players are found.
 * A launch goes either to a command, replaced here by a recording script on the search path, or to
 * a link opener that only notes its links. Local file addresses are passed on directly, while a
 * server's stream is first written to a private playlist and only the playlist is named to the
 * player. Detection runs against a scripted probe, and the system's own probe is tested against a
 * fake xdg-mime.
 */
#include "app/models/external_player.h"
#include "app/utils/errors.h"
#include "app/utils/platform/external_launch.h"
#include "app/utils/platform/platform_probe.h"
#include "tests/app/utils/platform/recording_commands.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

TEST(ExternalLaunch, VlcCandidatesTrimStripAndDropCaseInsensitiveDuplicates)
{
    struct Case
    {
        const char *name;
        std::map<QString, QString> variables;
        // The order matters: the bare command comes first, then folders from the environment, then
        // the fixed folders not yet listed.
        QStringList expected;
    };
    const Case cases[] = {
            {"lower-case ProgramW6432, ProgramFiles with a trailing backslash",
             {{u"ProgramW6432"_s, u"c:\\program files"_s}, {u"ProgramFiles"_s, u"C:\\Program Files\\"_s}},
             {u"vlc"_s, u"c:\\program files\\VideoLAN\\VLC\\vlc.exe"_s,
              u"C:\\Program Files (x86)\\VideoLAN\\VLC\\vlc.exe"_s}},
            {"nothing set: the fixed folders",
             {},
             {u"vlc"_s, u"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe"_s,
              u"C:\\Program Files (x86)\\VideoLAN\\VLC\\vlc.exe"_s}},
            {"blank and slash-only bases are skipped, others trimmed",
             {{u"ProgramW6432"_s, u"   "_s},
              {u"ProgramFiles"_s, u"//"_s},
              {u"ProgramFiles(x86)"_s, u"  D:\\Apps//\\ "_s}},
             {u"vlc"_s, u"D:\\Apps\\VideoLAN\\VLC\\vlc.exe"_s, u"C:\\Program Files\\VideoLAN\\VLC\\vlc.exe"_s,
              u"C:\\Program Files (x86)\\VideoLAN\\VLC\\vlc.exe"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty, so the variables of the machine running the test play no part.
        QProcessEnvironment environment;
        for (const auto &[name, value] : c.variables)
            environment.insert(name, value);
        EXPECT_EQ(windowsVlcCommandCandidates(environment), c.expected);
    }
}

TEST(ExternalLaunch, UrlSchemePrefixesWithUrlEqualsGetTheUrlAsAComponent)
{
    const QString url = u"http://10.0.0.2:32400/video/a b.mkv?X-Token=t&x=1#frag"_s;
    // The address is escaped as one query value. Left bare, its "&x=1" would read as a second
    // parameter of the player's link and "#frag" as the link's own fragment.
    EXPECT_EQ(urlSchemeLink(u"myplayer://play?url="_s, url),
              u"myplayer://play?url=http%3A%2F%2F10.0.0.2%3A32400%2Fvideo%2Fa%20b.mkv%3FX-Token%3Dt%26x%3D1%23frag"_s);
    // Brackets, "!", "*", "'" and "~" stay as they are even in an escaped value.
    EXPECT_EQ(urlSchemeLink(u"infuse://x-callback-url/play?url="_s, u"http://h/(a)!*'~"_s),
              u"infuse://x-callback-url/play?url=http%3A%2F%2Fh%2F(a)!*'~"_s);
    EXPECT_EQ(urlSchemeLink(u"potplayer://"_s, url), u"potplayer://"_s + url) << "no \"url=\": unchanged";
}

// The links a player opened through the URL launcher.
struct LinkRecorder
{
    QList<QUrl> opened;
    // The answer to whether a handler exists; with false, launch() must fail without opening
    // anything.
    bool canOpen = true;
    bool opens = true;
    // The callbacks hold a pointer to this recorder, so it must stay in place and outlive every
    // environment built from it. Flags changed later still take effect, which the tests use.
    LinkOpener opener()
    {
        return {.canOpen = [this](const QUrl &) { return canOpen; },
                .open =
                        [this](const QUrl &url) {
                            opened.append(url);
                            return opens;
                        }};
    }
};

// The user's runtime folder of the test's own, where the players' playlists go.
class PrivateRuntimeFolder
{
public:
    // The old value is read in the initializers, before the body overwrites the variable.
    PrivateRuntimeFolder()
        : m_wasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    // Unset again when it was unset: Qt does not take an empty value for none.
    ~PrivateRuntimeFolder()
    {
        if (m_wasSet)
            qputenv("XDG_RUNTIME_DIR", m_previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    // A copy would restore the variable a second time, at the wrong moment.
    PrivateRuntimeFolder(const PrivateRuntimeFolder &) = delete;
    PrivateRuntimeFolder &operator=(const PrivateRuntimeFolder &) = delete;

private:
    // Removed only after the destructor's body has run, so the variable no longer points at the
    // folder when it goes.
    QTemporaryDir m_dir;
    // Kept apart because qgetenv() gives the same empty array for an unset variable and an empty
    // one.
    bool m_wasSet;
    QByteArray m_previous;
};

// The permission bits of what stands at `path` (not following a link).
int permissionsOf(const QString &path)
{
    struct stat st
    {};
    // On failure the test is marked failed but goes on, and the zeroed struct yields 0.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask keeps the set-id and sticky bits too, so comparing with 0600 also rules those out.
    return int(st.st_mode & 07777);
}

// The playlist a player was handed: its text, with its own and its folder's
// permissions checked.
QString handedPlaylist(const QString &path)
{
    const QFileInfo file(path);
    // The playlist must lie directly in the players' folder, not in one below it.
    EXPECT_EQ(file.absolutePath(), playerPlaylistFolder());
    EXPECT_FALSE(file.isSymLink());
    EXPECT_EQ(permissionsOf(path), 0600) << "owner-only";
    EXPECT_EQ(permissionsOf(file.absolutePath()), 0700);
    QFile text(path);
    EXPECT_TRUE(text.open(QIODevice::ReadOnly));
    return QString::fromUtf8(text.readAll());
}

TEST(ExternalLaunch, CustomPlayersLaunchByTheirKind)
{
    PrivateRuntimeFolder runtime;
    test::RecordingCommands commands({u"myplayer"_s});
    LinkRecorder links;
    const ExternalLaunchEnvironment environment{.links = links.opener()};
    // Encoded once here, so the space in the name is already "%20".
    const QString file = QString::fromUtf8(QUrl::fromLocalFile(u"/media/downloads/a b.mkv"_s).toEncoded());

    const auto scheme =
            ExternalPlayer::custom(u"custom_1"_s, u"Mine"_s, CustomPlayerType::urlScheme, u"myplayer://play?url="_s);
    EXPECT_TRUE(scheme.launch(file, environment));
    ASSERT_EQ(links.opened.size(), 1);
    // The finished file URL is escaped again as a value, which turns "%20" into "%2520"; a player
    // that unescapes it once gets the valid URL back.
    EXPECT_EQ(links.opened[0].toString(QUrl::FullyEncoded),
              u"myplayer://play?url=file%3A%2F%2F%2Fmedia%2Fdownloads%2Fa%2520b.mkv"_s);

    // This scheme has no "url=", so the address follows it unchanged.
    const auto plain = ExternalPlayer::custom(u"custom_2"_s, u"Plain"_s, CustomPlayerType::urlScheme, u"plain:"_s);
    EXPECT_TRUE(plain.launch(file, environment));
    EXPECT_EQ(links.opened.last().toString(QUrl::FullyEncoded), u"plain:"_s + file);

    links.canOpen = false;
    EXPECT_FALSE(scheme.launch(file, environment)) << "nothing registered for the scheme";
    // Still the two links from before: the refused launch opened none.
    EXPECT_EQ(links.opened.size(), 2);

    // A stored custom player without "customType" is a command.
    const ExternalPlayer stored =
            ExternalPlayer::fromJson(Json::parse(R"({"id":"custom_3","name":"Cmd","customValue":"myplayer"})"));
    EXPECT_TRUE(stored.launch(file, environment));
    // A file address carries no token, so the command gets it directly and no playlist stands in
    // between.
    EXPECT_EQ(commands.waitForCalls(u"myplayer"_s, 1), (QList<QStringList>{{file}}));
}

// A downloaded file's URL goes to mpv as its only argument, exactly as
// encoded ("%41" stays "%41", not "A").
TEST(ExternalLaunch, MpvGetsOneArgumentTheUrl)
{
    test::RecordingCommands commands({u"mpv"_s});
    const ExternalPlayer mpv = *KnownPlayers::findById(u"mpv"_s);
    const QString fileUrl =
            QString::fromUtf8(QUrl::fromLocalFile(u"/media/downloads/50%41 Wolf.mkv"_s).toEncoded(QUrl::FullyEncoded));
    // The percent sign belongs to the file's name and is itself escaped: "50%41 Wolf" becomes
    // "50%2541%20Wolf". Decoding it once too often would look for "50A Wolf".
    EXPECT_EQ(fileUrl, u"file:///media/downloads/50%2541%20Wolf.mkv"_s);

    EXPECT_TRUE(mpv.launch(fileUrl, {}));
    EXPECT_EQ(commands.waitForCalls(u"mpv"_s, 1), (QList<QStringList>{{fileUrl}}));

    // The text starts with dashes, so mpv would read it as an option and not as something to play.
    EXPECT_FALSE(mpv.launch(u"--script=/tmp/x.lua"_s, {})) << "never handed over as an option";
    EXPECT_EQ(commands.calls(u"mpv"_s).size(), 1);
}

// A server's stream carries its token: no player of any kind gets it on its
// command line or in a link; each gets an owner-only playlist holding it.
TEST(ExternalLaunch, NoPlayerIsHandedTheServersTokenInItsArgumentsOrLinks)
{
    PrivateRuntimeFolder runtime;
    // PotPlayerMini64 is on the search path too, yet the link loop below expects potplayer to open
    // a link: the command is used only when no handler takes the scheme.
    test::RecordingCommands commands({u"mpv"_s, u"vlc"_s, u"celluloid"_s, u"PotPlayerMini64"_s, u"myplayer"_s});
    LinkRecorder links;
    const ExternalLaunchEnvironment environment{.links = links.opener()};
    const QString token = u"SECRET-TOKEN-1234"_s;
    const QString stream = u"http://127.0.0.1:8096/Videos/1/stream?static=true&api_key="_s + token;

    const auto commandPlayers = {
            std::pair{KnownPlayers::findById(u"mpv"_s).value(), u"mpv"_s},
            std::pair{KnownPlayers::findById(u"vlc"_s).value(), u"vlc"_s},
            std::pair{KnownPlayers::findById(u"celluloid"_s).value(), u"celluloid"_s},
            std::pair{ExternalPlayer::custom(u"custom_1"_s, u"Mine"_s, CustomPlayerType::command, u"myplayer"_s),
                      u"myplayer"_s}};
    for (const auto &[player, command] : commandPlayers) {
        SCOPED_TRACE(command.toStdString());
        ASSERT_TRUE(player.launch(stream, environment));
        const QList<QStringList> calls = commands.waitForCalls(command, 1);
        // These two stop the test on a mismatch because the lines after them index into the lists.
        ASSERT_EQ(calls.size(), 1);
        ASSERT_EQ(calls[0].size(), 1);
        EXPECT_FALSE(calls[0][0].contains(token)) << calls[0][0].toStdString();
        // The whole text is compared: a header line, the address with its token, and a final
        // newline.
        EXPECT_EQ(handedPlaylist(calls[0][0]), u"#EXTM3U\n"_s + stream + u'\n');
    }

    const ExternalPlayer linkPlayers[] = {
            KnownPlayers::systemDefault(),
            KnownPlayers::findById(u"potplayer"_s).value(),
            KnownPlayers::findById(u"infuse"_s).value(),
            KnownPlayers::findById(u"iina"_s).value(),
            KnownPlayers::findById(u"mx_player"_s).value(),
            ExternalPlayer::custom(u"custom_2"_s, u"Scheme"_s, CustomPlayerType::urlScheme, u"myplayer://play?url="_s)};
    for (const ExternalPlayer &player : linkPlayers) {
        SCOPED_TRACE(player.id.toStdString());
        // Links and playlists of the previous player are cleared, so that the counts of one below
        // belong to this player alone. Removing the folder also makes each launch create it again
        // with the right permissions.
        links.opened.clear();
        QDir(playerPlaylistFolder()).removeRecursively();
        ASSERT_TRUE(player.launch(stream, environment));
        ASSERT_EQ(links.opened.size(), 1);
        // The link with every escape undone, however the player takes it.
        const QString decoded = QUrl::fromPercentEncoding(links.opened[0].toEncoded());
        EXPECT_FALSE(decoded.contains(token)) << decoded.toStdString();
        // It names the one playlist written for it.
        const QFileInfoList written = QDir(playerPlaylistFolder()).entryInfoList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(decoded.contains(written[0].absoluteFilePath())) << decoded.toStdString();
        EXPECT_EQ(handedPlaylist(written[0].absoluteFilePath()), u"#EXTM3U\n"_s + stream + u'\n');
    }

    // An address of two lines would make a playlist of two entries.
    EXPECT_FALSE(KnownPlayers::findById(u"mpv"_s)->launch(u"http://h/x\n/etc/passwd"_s, environment));
    EXPECT_EQ(commands.calls(u"mpv"_s).size(), 1);
}

TEST(ExternalLaunch, APlayerThatCannotStartAnswersFalse)
{
    PrivateRuntimeFolder runtime;
    test::RecordingCommands commands({}); // nothing on the search path
    for (const char *id : {"mpv", "vlc", "celluloid"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(KnownPlayers::findById(QString::fromLatin1(id))->launch(u"http://h/x"_s, {}));
    }
    LinkRecorder links;
    links.canOpen = false;
    // The player has two ways to start, a link and then a command; both are missing here.
    EXPECT_FALSE(KnownPlayers::findById(u"potplayer"_s)->launch(u"http://h/x"_s, {.links = links.opener()}))
            << "no scheme handler, no PotPlayerMini64";
    // The system default knows only the link, so without a handler nothing is left to try.
    EXPECT_FALSE(KnownPlayers::systemDefault().launch(u"http://h/x"_s, {.links = links.opener()}));
}

// A probe whose answers each test sets; a listed id throws.
class ScriptedProbe final : public PlatformProbe
{
public:
    QStringList commands;
    QStringList files;
    QStringList schemes;
    QStringList throwingCommands;
    bool schemeQueryThrows = false;
    // Counts the queries that throw as well, since it goes up before the check.
    int schemeQueries = 0;

    bool commandExists(const QString &name) override
    {
        // Comes before the lookup, so a name in both lists throws.
        if (throwingCommands.contains(name))
            throw StateError(u"probe broke"_s);
        return commands.contains(name);
    }
    bool fileExists(const QString &path) override { return files.contains(path); }
    // Takes the scheme by value: a coroutine may outlive its caller's string. An exception thrown
    // inside reaches whoever awaits the task.
    QCoro::Task<bool> hasUrlSchemeHandler(QString scheme) override
    {
        ++schemeQueries;
        if (schemeQueryThrows)
            throw StateError(u"xdg-mime is not installed"_s);
        co_return schemes.contains(scheme);
    }
    // Empty, so no folder from the machine's own variables is searched.
    QProcessEnvironment environment() override { return {}; }
};

QStringList detectedPlayerIds(const std::vector<ExternalPlayer> &players)
{
    QStringList ids;
    for (const ExternalPlayer &player : players)
        ids.append(player.id);
    return ids;
}

TEST(KnownPlayersDetection, ListsWhatIsInstalledOrUndetectableInCatalogueOrder)
{
    struct Case
    {
        const char *name;
        QStringList commands;
        QStringList schemes;
        QStringList throwing;
        bool schemeQueryThrows;
        // The catalogue's order, not the order in which the commands are listed: celluloid comes
        // after potplayer in every case that has both.
        QStringList expected;
    };
    // A probe that throws leaves the question open, and the player is then listed rather than
    // hidden. The system default appears even when nothing is installed.
    const Case cases[] = {
            {"nothing installed", {}, {}, {}, false, {u"system_default"_s}},
            {"mpv and celluloid",
             {u"mpv"_s, u"celluloid"_s},
             {},
             {},
             false,
             {u"system_default"_s, u"mpv"_s, u"celluloid"_s}},
            {"everything",
             {u"vlc"_s, u"mpv"_s, u"celluloid"_s},
             {u"potplayer"_s},
             {},
             false,
             {u"system_default"_s, u"vlc"_s, u"mpv"_s, u"potplayer"_s, u"celluloid"_s}},
            {"PotPlayer by its command", {u"PotPlayerMini64"_s}, {}, {}, false, {u"system_default"_s, u"potplayer"_s}},
            {"a throwing mpv probe lists mpv", {}, {}, {u"mpv"_s}, false, {u"system_default"_s, u"mpv"_s}},
            {"a scheme query that fails lists PotPlayer", {}, {}, {}, true, {u"system_default"_s, u"potplayer"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = std::make_shared<ScriptedProbe>();
        probe->commands = c.commands;
        probe->schemes = c.schemes;
        probe->throwingCommands = c.throwing;
        probe->schemeQueryThrows = c.schemeQueryThrows;
        // A new owner for each case, because an owner keeps its first result and would repeat it
        // for the next one.
        KnownPlayers known(probe);
        // Wraps the shared result in a plain task, the form runTask() is given in these tests.
        const std::vector<ExternalPlayer> found = runTask([&]() -> QCoro::Task<std::vector<ExternalPlayer>> {
            co_return co_await known.getForCurrentPlatform();
        }());
        EXPECT_EQ(detectedPlayerIds(found), c.expected);
    }
}

TEST(KnownPlayersDetection, RunsOncePerOwnerAndSharesTheResult)
{
    auto probe = std::make_shared<ScriptedProbe>();
    KnownPlayers known(probe);
    const auto first = known.getForCurrentPlatform();
    const auto second = known.getForCurrentPlatform();
    // Both calls hand out the same detection, although the first has not been awaited yet.
    EXPECT_TRUE(first.sameAs(second));
    probe->commands = {u"mpv"_s}; // installed after the detection: found only by a new run
    const std::vector<ExternalPlayer> found = runTask(
            [&]() -> QCoro::Task<std::vector<ExternalPlayer>> { co_return co_await known.getForCurrentPlatform(); }());
    // Also shows that the commands were looked up during the first call, before mpv was added to
    // the probe.
    EXPECT_EQ(detectedPlayerIds(found), QStringList{u"system_default"_s});
    EXPECT_EQ(probe->schemeQueries, 1);
}

// The system probe asks xdg-mime (here a recording script on the search path)
// for the scheme's handler: a name printed means a handler.
TEST(SystemPlatformProbe, AsksXdgMimeForTheSchemeHandler)
{
    test::RecordingCommands commands({u"mpv"_s});
    SystemPlatformProbe probe;
    EXPECT_TRUE(probe.commandExists(u"mpv"_s));
    EXPECT_FALSE(probe.commandExists(u"vlc"_s));
    // Without the tool there is no answer at all, which is an error and not a "no"; detection
    // relies on the difference to list such players.
    EXPECT_THROW(runTask(probe.hasUrlSchemeHandler(u"potplayer"_s)), StateError) << "no xdg-mime to ask";

    // The third argument is the handler type, as in "xdg-mime query default
    // x-scheme-handler/potplayer". The final "exit 0" is needed because a failed comparison would
    // otherwise end the script with status 1, and the iina check would test a failing query
    // instead of an empty answer.
    commands.addScript(u"xdg-mime"_s,
                       "#!/bin/sh\n[ \"$3\" = x-scheme-handler/potplayer ] && echo potplayer.desktop\n"
                       "exit 0\n");
    EXPECT_TRUE(runTask(probe.hasUrlSchemeHandler(u"potplayer"_s)));
    EXPECT_FALSE(runTask(probe.hasUrlSchemeHandler(u"iina"_s))) << "an empty answer";
    // A scheme with a space and a semicolon is rejected as an argument, with another exception
    // type than a missing tool.
    EXPECT_THROW(runTask(probe.hasUrlSchemeHandler(u"bad scheme;rm"_s)), ArgumentError);

    // Takes the place of the first script. Here the tool runs and reports failure, which counts as
    // no handler and does not throw.
    commands.addScript(u"xdg-mime"_s, "#!/bin/sh\nexit 4\n");
    EXPECT_FALSE(runTask(probe.hasUrlSchemeHandler(u"potplayer"_s))) << "a failing query";
}

} // namespace
} // namespace zorvan
