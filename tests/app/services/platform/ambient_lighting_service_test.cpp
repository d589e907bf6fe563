/*
 * Checks the service that switches ambient lighting on and off in a player: the shader text, the
 * commands and property writes it sends, and the file it leaves on disk. Enabling sets
 * video-aspect-override and then appends the shader file to glsl-shaders; disabling removes the
 * file from that list and sets the override to "no". A RecordingPlayer keeps commands and writes
 * in separate lists, and names put in its failing set make those property writes fail. Each test
 * has its own temporary data root, so no file carries over to the next.
 */
#include "app/services/platform/ambient_lighting_service.h"

#include "app/utils/logging/app_logger.h"
#include "tests/app/services/recording_player.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace zorvan;
using zorvan::test::RecordingPlayer;

namespace {

// The expected form of the player command, with "append" or "remove" as the action. In mpv,
// change-list edits single entries of an option, so other shaders in the list stay as they are.
QStringList ambientCommand(const QString &action, const QString &path)
{
    return {QStringLiteral("change-list"), QStringLiteral("glsl-shaders"), action, path};
}

// A file that cannot be opened reads as empty bytes, so a missing shader fails the comparisons
// with real content below.
QByteArray ambientFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves this helper
// but not the test that called it.
void ambientOverwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives the permission bits alone, so a regular file with mode 0100600 yields 0600, or -1 if the
// path does not exist. lstat looks at a link itself and does not follow it to the target.
int ambientMode(const QString &path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The passes of the shader text: for each, its directive lines and its code.
struct AmbientPass
{
    QStringList directives;
    QString code;
};

// Cuts the text into passes: a run of directive lines opens one, and the lines after it are its
// code until the next run. Four directives, some code and another directive thus give two passes.
// Text before the first directive is dropped.
QList<AmbientPass> ambientPasses(const QString &text)
{
    QList<AmbientPass> passes;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("//!"))) {
            // A directive opens a new pass only at the start or after code; without the check on
            // the code each directive line would become a pass of its own.
            if (passes.isEmpty() || !passes.last().code.isEmpty())
                passes.append(AmbientPass{});
            passes.last().directives.append(line);
        } else if (!passes.isEmpty()) {
            // An empty line counts as code too, since the added line break makes the text
            // non-empty. A blank line between two directives would therefore split a pass.
            passes.last().code += line + u'\n';
        }
    }
    return passes;
}

// Compares directives exactly and in order, but the code by one telling piece per pass. After the
// first, each pass binds a texture that an earlier one saved, so two passes cannot swap places
// without breaking the chain.
TEST(AmbientLightingServiceTest, TheNinePassesCarryTheirDirectivesInOrder)
{
    const struct
    {
        // Sizes are written with the operator last: "ORIGINAL.w 8 /" is the width divided by 8. A
        // picture 1920 wide is 240 wide in SMALL and, after the second division, 30 wide in TINY.
        QStringList directives;
        // The downscale piece "ORIGINAL_pos * 0.6 + 0.2" maps positions 0 to 1 onto 0.2 to 0.8, so
        // its samples come from the middle of the picture.
        const char *code; // a piece of the pass's code
    } expected[] = {
            {{"//!HOOK MAIN", "//!BIND HOOKED", "//!SAVE ORIGINAL", "//!DESC Ambient Lighting Save"},
             "return HOOKED_tex(HOOKED_pos);"},
            {{"//!HOOK MAIN", "//!BIND ORIGINAL", "//!SAVE SMALL", "//!WIDTH ORIGINAL.w 8 /",
              "//!HEIGHT ORIGINAL.h 8 /", "//!DESC Ambient Lighting Downscale"},
             "ORIGINAL_pos * 0.6 + 0.2"},
            {{"//!HOOK MAIN", "//!BIND SMALL", "//!SAVE BLUR8A", "//!WIDTH SMALL.w", "//!HEIGHT SMALL.h",
              "//!DESC Ambient Lighting Blur1"},
             "2.0 * SMALL_pt"},
            {{"//!HOOK MAIN", "//!BIND BLUR8A", "//!SAVE BLUR8B", "//!WIDTH BLUR8A.w", "//!HEIGHT BLUR8A.h",
              "//!DESC Ambient Lighting Blur2"},
             "6.0 * BLUR8A_pt"},
            {{"//!HOOK MAIN", "//!BIND BLUR8B", "//!SAVE BLUR8C", "//!WIDTH BLUR8B.w", "//!HEIGHT BLUR8B.h",
              "//!DESC Ambient Lighting Blur3"},
             "12.0 * BLUR8B_pt"},
            {{"//!HOOK MAIN", "//!BIND BLUR8C", "//!SAVE TINY", "//!WIDTH BLUR8C.w 8 /", "//!HEIGHT BLUR8C.h 8 /",
              "//!DESC Ambient Lighting Downscale2"},
             "return BLUR8C_tex(BLUR8C_pos);"},
            {{"//!HOOK MAIN", "//!BIND TINY", "//!SAVE GLOW1", "//!WIDTH TINY.w", "//!HEIGHT TINY.h",
              "//!DESC Ambient Lighting Blur4"},
             "3.0 * TINY_pt"},
            {{"//!HOOK MAIN", "//!BIND GLOW1", "//!SAVE GLOW", "//!WIDTH GLOW1.w", "//!HEIGHT GLOW1.h",
              "//!DESC Ambient Lighting Blur5"},
             "6.0 * GLOW1_pt"},
            {{"//!HOOK MAIN", "//!BIND ORIGINAL", "//!BIND GLOW", "//!DESC Ambient Lighting Composite"}, "* 0.50"},
    };
    const QString text = AmbientLightingService::shaderText();
    const QList<AmbientPass> passes = ambientPasses(text);
    // Asserted because the loop uses one index for both lists.
    ASSERT_EQ(passes.size(), std::size(expected));
    for (qsizetype i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(passes[i].directives, expected[i].directives);
        EXPECT_TRUE(passes[i].code.contains(QLatin1String(expected[i].code))) << passes[i].code.toStdString();
        EXPECT_EQ(passes[i].code.count(QStringLiteral("vec4 hook()")), 1);
        // Each pass ends with its function's closing brace and one empty line.
        EXPECT_TRUE(passes[i].code.endsWith(QStringLiteral("}\n\n")) || i + 1 == passes.size());
    }
    // The loop spares the last pass from its check on the ending, because splitting adds a line
    // break there: a text ending in "}\n\n" splits into "}", "" and "", which ambientPasses joins
    // to "}\n\n\n". The end is checked on the whole text instead.
    EXPECT_TRUE(text.endsWith(QStringLiteral("}\n\n")));
    // The composite: the video in its own shape in the middle, the glow elsewhere.
    const QString &composite = passes.last().code;
    for (const char *piece : {"input_size.x / input_size.y", "target_size.x / target_size.y",
                              "if (vid_aspect > out_aspect)", "(1.0 - s) * 0.5", "ORIGINAL_tex(q)"})
        EXPECT_TRUE(composite.contains(QLatin1String(piece))) << piece;
}

// The service remembers that it has written the file, not what the file holds. A later enable
// repeats the override and the append but leaves the content alone, and a second service starts
// afresh.
TEST(AmbientLightingServiceTest, EnablingTwiceAppendsTwiceAndWritesTheFileOnce)
{
    test::TempDataRoot root;
    RecordingPlayer player;
    AmbientLightingService service(player, root.paths());
    // The second aspect is the one sent to the player: 16.0 / 9.0 arrives as 1.7777777777777777 in
    // full precision, and the 1.0 further down keeps its decimal as "1.0". The first aspect does
    // not show in what is sent.
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    ASSERT_TRUE(service.isEnabled());
    ASSERT_TRUE(service.shaderPath().has_value());
    const QString path = *service.shaderPath();
    EXPECT_EQ(path, root.paths().tempDir() + QStringLiteral("/shaders/ambient_lighting.glsl"));
    EXPECT_EQ(ambientFileBytes(path), AmbientLightingService::shaderText().toUtf8());
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"1.7777777777777777"});

    // Puts other bytes in the file, so that a second write would be noticed.
    ambientOverwrite(path, "kept");
    test::runTask(service.enable(4.0 / 3.0, 2.4));
    EXPECT_EQ(ambientFileBytes(path), QByteArray("kept")) << "the file is written once per service";
    EXPECT_EQ(player.commands, (QList<QStringList>{ambientCommand("append", path), ambientCommand("append", path)}));
    EXPECT_EQ(player.writesOf("video-aspect-override"), (QStringList{"1.7777777777777777", "2.4"}));

    // A new service (a new player) writes it again.
    RecordingPlayer next;
    AmbientLightingService again(next, root.paths());
    test::runTask(again.enable(1.0, 1.0));
    EXPECT_EQ(ambientFileBytes(path), AmbientLightingService::shaderText().toUtf8());
    EXPECT_EQ(next.writesOf("video-aspect-override"), QStringList{"1.0"});
}

// Outside the time between enable and disable the calls do nothing, so a caller may report a new
// aspect or ask to reappend without checking the state first.
TEST(AmbientLightingServiceTest, OnlyWhileOnItFollowsTheOutputAspectAndReappends)
{
    test::TempDataRoot root;
    RecordingPlayer player;
    AmbientLightingService service(player, root.paths());
    test::runTask(service.disable()); // never enabled: nothing sent
    service.updateOutputAspect(2.0);
    test::runTask(service.reappendShader());
    EXPECT_TRUE(player.writes.isEmpty());
    EXPECT_TRUE(player.commands.isEmpty());

    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    const QString path = *service.shaderPath();
    service.updateOutputAspect(2.0);
    // updateOutputAspect is a plain call and not a task, and its write is already recorded when it
    // returns.
    EXPECT_EQ(player.writesOf("video-aspect-override").last(), QStringLiteral("2.0"));
    player.commands.clear();
    test::runTask(service.reappendShader());
    // Reappending sends the append alone, with no remove before it.
    EXPECT_EQ(player.commands, QList<QStringList>{ambientCommand("append", path)});

    player.writes.clear();
    player.commands.clear();
    test::runTask(service.disable());
    EXPECT_FALSE(service.isEnabled());
    EXPECT_EQ(player.commands, QList<QStringList>{ambientCommand("remove", path)});
    // Disabling undoes both steps of enable: the shader leaves the list and the override goes to
    // "no".
    EXPECT_EQ(player.writes, (QList<std::pair<QString, QString>>{{"video-aspect-override", "no"}}));

    player.writes.clear();
    player.commands.clear();
    // The same three calls as at the start of the test, now after a full round, to show that
    // disable leaves nothing active behind.
    service.updateOutputAspect(2.0);
    test::runTask(service.reappendShader());
    test::runTask(service.disable());
    EXPECT_TRUE(player.writes.isEmpty());
    EXPECT_TRUE(player.commands.isEmpty());
}

// A failing player does not make enable, disable or the aspect update throw. Each logs a warning,
// and isEnabled keeps the answer it gave before.
TEST(AmbientLightingServiceTest, FailuresAreLoggedAndLeaveTheStateAsItWas)
{
    test::TempDataRoot root;
    RecordingPlayer player;
    AmbientLightingService service(player, root.paths());
    // The log is shared by the whole process, so entries of earlier tests have to go first.
    MemoryLogOutput::clearLogs();
    player.failing.insert(QStringLiteral("video-aspect-override"));
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    EXPECT_FALSE(service.isEnabled());
    EXPECT_TRUE(player.commands.isEmpty()) << "the shader is appended only after the aspect override";
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("AmbientLightingService: Failed to enable")));

    player.failing.clear();
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    ASSERT_TRUE(service.isEnabled());
    // From here on both the update and the disable run into the failing property, and each must
    // log its own message.
    player.failing.insert(QStringLiteral("video-aspect-override"));
    service.updateOutputAspect(2.0);
    test::runTask(service.disable());
    EXPECT_TRUE(service.isEnabled()) << "a failed disable keeps reporting on";
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("AmbientLightingService: Failed to disable")));
    EXPECT_TRUE(
            test::logged(LogLevel::warning, QStringLiteral("AmbientLightingService: Failed to update output aspect")));
}

// Puts a link where the shader folder belongs and expects a real folder, readable by its owner
// alone, in its place.
TEST(AmbientLightingServiceTest, TheShaderFolderIsOurOwnAndNeverALinksTarget)
{
    test::TempDataRoot root;
    const QString folder = AmbientLightingService::shaderFolder(root.paths());
    // The slash makes this mean inside the cache folder; a neighbour whose name merely begins the
    // same would not match.
    EXPECT_TRUE(folder.startsWith(root.paths().cacheDir() + u'/'));
    // Another account's planted link where the folder goes.
    const QString decoy = root.path() + QStringLiteral("/decoy");
    ASSERT_TRUE(QDir().mkpath(decoy));
    // QFile::link fails if the name is taken, so this also shows that asking for the folder's path
    // has not created it.
    ASSERT_TRUE(QFile::link(decoy, folder));

    RecordingPlayer player;
    AmbientLightingService service(player, root.paths());
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    ASSERT_TRUE(service.isEnabled());
    EXPECT_TRUE(QDir(decoy).isEmpty());
    const QFileInfo info(folder);
    // isDir follows links, so a link to a folder would satisfy it; the second half rules that out.
    EXPECT_TRUE(info.isDir() && !info.isSymLink());
    EXPECT_EQ(ambientMode(folder), 0700);
    EXPECT_EQ(ambientMode(*service.shaderPath()), 0600);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"ambient_lighting.glsl"}) << "no temporary left";
}

// Here the folder is real and the link sits at the shader file's own name. The link has to give
// way to a regular file while its target keeps its content.
TEST(AmbientLightingServiceTest, ALinkAtTheFileIsReplacedNotWrittenThrough)
{
    test::TempDataRoot root;
    const QString folder = AmbientLightingService::shaderFolder(root.paths());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = root.path() + QStringLiteral("/target.txt");
    {
        // The inner scope closes the file, so its bytes are written out before the service runs.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/ambient_lighting.glsl")));
    RecordingPlayer player;
    AmbientLightingService service(player, root.paths());
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    ASSERT_TRUE(service.isEnabled());
    EXPECT_EQ(ambientFileBytes(target), QByteArray("theirs"));
    // Checked as well as the content, because reading through a link would return the right bytes
    // too.
    EXPECT_FALSE(QFileInfo(*service.shaderPath()).isSymLink());
    EXPECT_EQ(ambientFileBytes(*service.shaderPath()), AmbientLightingService::shaderText().toUtf8());
}

} // namespace
