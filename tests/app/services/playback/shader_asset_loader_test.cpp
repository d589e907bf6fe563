// The shader files of each preset, copied from the resources into a cache
// folder, and the user's own shader files.

#include "app/services/playback/shader_asset_loader.h"

#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/file_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorvan;
using zorvan::test::readFile;
using zorvan::test::runTask;

namespace {

// Creates the parent folders first, as QFile does not. The data is flushed when `file` is closed
// on return, so callers can read it right away. A failed assertion only leaves this helper, not
// the calling test.
void writeShaderFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads the asset from the application's Qt resources, the reference against which the extracted
// copies are compared.
QByteArray shaderAsset(const QString &asset)
{
    return readFile(QStringLiteral(":/Zorvan/assets/shaders/") + asset);
}

// Every file below `folder`, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    // A std::function, because the lambda has to call itself by name. A folder that does not exist
    // lists nothing, so the result is then simply empty.
    const std::function<void(const QString &)> walk = [&](const QString &dir) {
        for (const QFileInfo &entry : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                walk(entry.filePath());
            else
                files << root.relativeFilePath(entry.filePath());
        }
    };
    walk(folder);
    // Directory order is not fixed, so the list is sorted to give the same result on each run.
    files.sort();
    return files;
}

class ShaderAssetLoaderTest : public ::testing::Test
{
protected:
    QString shaders() const { return m_dir.filePath(QStringLiteral("cache/shaders")); }
    QString custom() const { return m_dir.filePath(QStringLiteral("support/custom_shaders")); }

    QTemporaryDir m_dir;
    // Built from shaders() and custom(), which read m_dir, so m_dir has to be declared above it.
    // Neither folder exists when a test begins.
    ShaderAssetLoader loader{shaders(), custom()};
};

TEST_F(ShaderAssetLoaderTest, EveryAssetShipsAsAOnePassShaderNamingItsFile)
{
    const QStringList assets = ShaderAssetLoader::assetPaths();
    EXPECT_EQ(assets.size(), 16);
    for (const QString &asset : assets) {
        SCOPED_TRACE(asset.toStdString());
        const QByteArray bytes = shaderAsset(asset);
        ASSERT_FALSE(bytes.isEmpty());
        // The player's hook directive has to be the very first line, for placeholders and real
        // files alike.
        EXPECT_TRUE(bytes.startsWith("//!HOOK MAIN\n"));
        // A placeholder names the file it stands for; a real file (SHADER_ASSETS) is one of the user's.
        if (bytes.contains("HOOKED_texOff(0)")) {
            EXPECT_TRUE(bytes.contains("//!DESC " + asset.toUtf8() + "\n"));
        }
    }
}

TEST_F(ShaderAssetLoaderTest, ChainsListTheirFilesInOrderARepeatedStepTwice)
{
    struct Case
    {
        ShaderPreset preset;
        QStringList assets;
    };
    // In the cases below the fast quality takes the M files and hq the VL files. The clamp step
    // opens each of these chains, and the downscale step closes those that contain an upscale.
    const QString clamp = QStringLiteral("anime4k/Anime4K_Clamp_Highlights.glsl");
    const QString restoreVl = QStringLiteral("anime4k/Anime4K_Restore_CNN_VL.glsl");
    const QString restoreM = QStringLiteral("anime4k/Anime4K_Restore_CNN_M.glsl");
    const QString upscaleVl = QStringLiteral("anime4k/Anime4K_Upscale_CNN_x2_VL.glsl");
    const QString upscaleM = QStringLiteral("anime4k/Anime4K_Upscale_CNN_x2_M.glsl");
    const QString downscale = QStringLiteral("anime4k/Anime4K_AutoDownscalePre_x2.glsl");
    auto anime4k = [](Anime4KQuality q, Anime4KMode m) { return ShaderPreset::anime4kPreset(q, m); };
    using Q = Anime4KQuality;
    using M = Anime4KMode;
    const Case cases[] = {
            {ShaderPreset::off(), {}},
            {*ShaderPreset::fromId(QStringLiteral("nvscaler")), {QStringLiteral("nvscaler/NVScaler.glsl")}},
            {ShaderPreset::artcnnPreset(ArtCNNModel::c4f32, ArtCNNVariant::denoise),
             {QStringLiteral("artcnn/ArtCNN_C4F32_DN.glsl")}},
            {ShaderPreset::artcnnPreset(ArtCNNModel::c4f16, ArtCNNVariant::neutral),
             {QStringLiteral("artcnn/ArtCNN_C4F16.glsl")}},
            {anime4k(Q::hq, M::modeBB), {clamp, restoreVl, restoreVl, upscaleVl, downscale}},
            {anime4k(Q::fast, M::modeA), {clamp, restoreM}},
            {anime4k(Q::fast, M::modeB), {clamp, restoreM, upscaleM, downscale}},
            {anime4k(Q::hq, M::modeC), {clamp, upscaleVl, downscale}},
            {anime4k(Q::fast, M::modeAA), {clamp, restoreM, restoreM}},
            {anime4k(Q::hq, M::modeCA), {clamp, upscaleVl, restoreVl, downscale}},
            // A kind without its configuration has no files.
            {ShaderPreset{.id = QStringLiteral("x"), .type = ShaderPresetType::anime4k}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.id.toStdString());
        QStringList expected;
        // A copy keeps the asset's relative path below the cache folder, which is why the loop
        // further down can turn a path back into its resource name.
        for (const QString &asset : c.assets)
            expected << QDir(shaders()).filePath(asset);
        const QStringList paths = runTask(loader.getShadersForPreset(c.preset));
        EXPECT_EQ(paths, expected);
        for (const QString &path : paths)
            EXPECT_EQ(readFile(path), shaderAsset(QDir(shaders()).relativeFilePath(path)));
    }
    // Only the targets were left, no pending copies, and the folders are the user's alone.
    for (const QString &file : filesBelow(shaders()))
        EXPECT_FALSE(file.contains(QStringLiteral(".pending."))) << file.toStdString();
    // Masking with the group and other read bits gives 0 only if neither is set.
    EXPECT_EQ(QFileInfo(shaders()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(ShaderAssetLoaderTest, AnOlderCopyIsReplacedAndAnIdenticalOneIsLeftUnwritten)
{
    const QString asset = QStringLiteral("nvscaler/NVScaler.glsl");
    const QString target = QDir(shaders()).filePath(asset);

    // Starts with a valid hook line but has other content, so a loader that only checks whether
    // the file exists would keep it.
    writeShaderFile(target, "//!HOOK MAIN\n// an older version\n");
    EXPECT_EQ(runTask(loader.getNVScalerShaders()), QStringList{target});
    EXPECT_EQ(readFile(target), shaderAsset(asset));

    // A fresh loader (the next start) finds the identical copy: the same file, not rewritten.
    ShaderAssetLoader next(shaders(), custom());
    // Two traces are compared because each misses one case: replacing the file by a new one
    // changes the inode, writing into it changes the modification time.
    struct stat before
    {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
    {
        QFile stamp(target);
        // setFileTime needs an open file. Opening it read-only leaves the content alone, and the
        // time set lies so far back that any later write would show.
        ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
        ASSERT_TRUE(stamp.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(runTask(next.getNVScalerShaders()), QStringList{target});
    struct stat after
    {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QFileInfo(target).lastModified(), QDateTime::fromSecsSinceEpoch(1000000000));

    // A copy removed behind the loader's back is made again.
    ASSERT_TRUE(QFile::remove(target));
    // The same loader has already verified this copy, so it may not rely on that memory alone and
    // has to look at the disk again.
    EXPECT_EQ(runTask(next.getNVScalerShaders()), QStringList{target});
    EXPECT_EQ(readFile(target), shaderAsset(asset));
}

TEST_F(ShaderAssetLoaderTest, EightConcurrentRequestsShareOneExtraction)
{
    // QCoro tasks start running when they are created, so all eight requests are under way before
    // the first one is awaited.
    std::vector<QCoro::Task<QStringList>> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(loader.getNVScalerShaders());
    for (auto &request : requests)
        EXPECT_EQ(runTask(std::move(request)), QStringList{QDir(shaders()).filePath("nvscaler/NVScaler.glsl")});
    // The counter shows the sharing; the returned paths would be the same if each request had
    // extracted the file by itself.
    EXPECT_EQ(loader.extractionCount(), 1);
    // Once done, the next request takes the verified copy without another extraction.
    runTask(loader.getNVScalerShaders());
    EXPECT_EQ(loader.extractionCount(), 1);
}

TEST_F(ShaderAssetLoaderTest, AnAssetThatCannotBeMadeIsLeftOutOfTheChain)
{
    // A resource root without the files: nothing is made, nothing left behind.
    ShaderAssetLoader missing(shaders(), custom(), m_dir.filePath(QStringLiteral("nowhere")));
    EXPECT_TRUE(
            runTask(missing.getShadersForPreset(ShaderPreset::anime4kPreset(Anime4KQuality::hq, Anime4KMode::modeBB)))
                    .isEmpty());
    EXPECT_TRUE(filesBelow(shaders()).isEmpty());

    // A cache folder that cannot be made (a file stands there).
    writeShaderFile(m_dir.filePath(QStringLiteral("blocked")), "x");
    ShaderAssetLoader blocked(m_dir.filePath(QStringLiteral("blocked/shaders")), custom());
    EXPECT_TRUE(runTask(blocked.getNVScalerShaders()).isEmpty());
}

TEST_F(ShaderAssetLoaderTest, ImportTakesGlslInAnyCaseUnderANewNameAndRefusesOtherExtensions)
{
    // The upper case extension is accepted, and the stored name ends in lower case ".glsl". The
    // original title survives only in the preset's display name.
    const QString source = m_dir.filePath(QStringLiteral("picked/CRT Royale.GLSL"));
    writeShaderFile(source, "//!HOOK MAIN\n// crt\n");
    const QString name = runTask(loader.importCustomShader(source));
    EXPECT_TRUE(ShaderAssetLoader::isValidCustomShaderFileName(name)) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".glsl")));
    const std::optional<QString> file = loader.resolveManagedCustomShaderFile(name);
    ASSERT_TRUE(file);
    // The loader answers with a resolved path, so the folder is resolved too; otherwise a
    // temporary folder reached through a link would make the two differ.
    EXPECT_EQ(QFileInfo(*file).absolutePath(), QFileInfo(custom()).canonicalFilePath());
    EXPECT_EQ(readFile(*file), "//!HOOK MAIN\n// crt\n");
    EXPECT_EQ(QFileInfo(*file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const ShaderPreset preset = ShaderPreset::customPreset(name, QStringLiteral("CRT Royale"));
    EXPECT_EQ(runTask(loader.getShadersForPreset(preset)), QStringList{*file});

    // Only the last extension counts, so "shader.glsl.txt" is refused, and "glsl" without a dot
    // has no extension at all.
    for (const char *bad : {"picked/notes.txt", "picked/shader.glsl.txt", "picked/glsl"}) {
        SCOPED_TRACE(bad);
        const QString path = m_dir.filePath(QLatin1String(bad));
        // The file really exists, so the refusal can come only from its extension.
        writeShaderFile(path, "x");
        try {
            runTask(loader.importCustomShader(path));
            // Reached only if the import did not throw. The try block is used instead of
            // EXPECT_THROW because the fields of the exception are checked as well.
            ADD_FAILURE() << "imported";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Custom shaders must use the .glsl extension"));
            EXPECT_EQ(e.name(), QStringLiteral("sourcePath"));
            EXPECT_EQ(e.invalidValue(), path);
        }
    }
    // Here the extension is right and the file is missing, which is reported as a different error
    // type.
    EXPECT_THROW(runTask(loader.importCustomShader(m_dir.filePath(QStringLiteral("picked/gone.glsl")))),
                 FileSystemError);
    // The refused imports left nothing behind: the one file is the shader imported first.
    EXPECT_EQ(QDir(custom()).entryList(QDir::Files), QStringList{name});

    // Deleting it removes the file; the preset then has no files, and a second delete is no error.
    runTask(loader.deleteCustomShader(name));
    EXPECT_FALSE(QFileInfo::exists(*file));
    EXPECT_TRUE(runTask(loader.getShadersForPreset(preset)).isEmpty());
    runTask(loader.deleteCustomShader(name));
}

// A file past the limit, or one that is no regular file, is refused and
// leaves nothing in the custom folder.
TEST_F(ShaderAssetLoaderTest, ImportRefusesFilesTooLargeAndFilesThatAreNotFiles)
{
    const QString atLimit = m_dir.filePath(QStringLiteral("picked/at-limit.glsl"));
    // A shader of the largest size: one pass, then its weights as text.
    const QByteArray pass = "//!HOOK MAIN\n";
    // The hook line's 13 bytes are subtracted from the padding, so the file has exactly the
    // largest size allowed; the limit itself is still accepted.
    writeShaderFile(atLimit, pass + QByteArray(int(ShaderAssetLoader::kMaxCustomShaderBytes) - int(pass.size()), ' '));
    const QString name = runTask(loader.importCustomShader(atLimit));
    EXPECT_EQ(QFileInfo(*loader.resolveManagedCustomShaderFile(name)).size(), ShaderAssetLoader::kMaxCustomShaderBytes);
    // Removed again so that the check at the end can expect an empty folder.
    runTask(loader.deleteCustomShader(name));

    const QString past = m_dir.filePath(QStringLiteral("picked/past.glsl"));
    writeShaderFile(past, "");
    // Growing the file with resize sets its size without writing all the content, which is enough
    // since the size alone leads to the refusal.
    ASSERT_TRUE(QFile(past).resize(ShaderAssetLoader::kMaxCustomShaderBytes + 1));
    EXPECT_THROW(runTask(loader.importCustomShader(past)), CustomShaderTooLargeError);

    const QString pipe = m_dir.filePath(QStringLiteral("picked/pipe.glsl"));
    // An ordinary open for reading waits until a pipe has a writer, and none ever comes here. A
    // loader that opened it that way would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_THROW(runTask(loader.importCustomShader(pipe)), FileSystemError) << "never waits on a pipe";
    EXPECT_TRUE(QDir(custom()).entryList(QDir::Files).isEmpty());
}

// A file the player would refuse as a shader is refused at import, and
// nothing of it is kept: the caller says it failed.
TEST_F(ShaderAssetLoaderTest, ImportRefusesWhatThePlayerWouldNotTake)
{
    const QString passwordLink = m_dir.filePath(QStringLiteral("picked/passwd.glsl"));
    // QFile::link does not create missing folders, so this has to come first.
    QDir().mkpath(QFileInfo(passwordLink).absolutePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), passwordLink));
    QByteArray noise(4096, '\0');
    // The bytes look random but are computed, beginning 13, 151, 38, so each run tests the same
    // input.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const struct
    {
        const char *name;
        QByteArray text; // empty: the link above
    } cases[] = {
            {"a texture of 65536 by 65536",
             "//!TEXTURE HUGE\n//!SIZE 65536 65536\n//!FORMAT rgba8\n00\n//!HOOK MAIN\n//!BIND HUGE\nvec4 hook() "
             "{ return HOOKED_tex(HOOKED_pos); }\n"},
            {"random bytes", noise},
            {"a link to a system file", {}},
            {"no pass", "// a comment and nothing else\n"},
            {"an unknown directive", "//!HOOK MAIN\n//!EXEC rm\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = passwordLink;
        // Empty text selects the link. It is never written to, since writing through it would go
        // to the system file it points at.
        if (!c.text.isEmpty()) {
            path = m_dir.filePath(QStringLiteral("picked/bad.glsl"));
            writeShaderFile(path, c.text);
        }
        // All the sources end in .glsl, so they get past the extension check and the expected
        // error differs from the one for a wrong extension.
        EXPECT_THROW(runTask(loader.importCustomShader(path)), InvalidCustomShaderError);
        EXPECT_TRUE(QDir(custom()).entryList(QDir::Files).isEmpty());
    }
    // The counterpart to the huge texture above: a side of 16384 raises no objection, and a
    // texture may be declared after the hook line.
    EXPECT_EQ(customShaderProblem("//!HOOK MAIN\n//!TEXTURE LUT\n//!SIZE 16384 1\n"), std::nullopt);
}

TEST_F(ShaderAssetLoaderTest, OnlyManagedNamesReachTheCustomFolder)
{
    // Files a stored name might try to reach: one beside the folder, one through a link.
    writeShaderFile(m_dir.filePath(QStringLiteral("support/x.glsl")), "outside");
    writeShaderFile(m_dir.filePath(QStringLiteral("elsewhere/target.glsl")), "outside");
    QDir().mkpath(custom());
    // The link lies inside the managed folder under a well-formed name, so the name alone does not
    // tell that its content is elsewhere.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("elsewhere/target.glsl")),
                            QDir(custom()).filePath(QStringLiteral("linked.glsl"))));
    // A genuine managed file, so that near misses such as "kept.txt" and "kept.glsl" with a line
    // break have something they could wrongly match.
    writeShaderFile(QDir(custom()).filePath(QStringLiteral("kept.glsl")), "mine");
    for (const char *name : {"../x.glsl", "..", "a/b.glsl", "/etc/passwd", "x.glsl/", "linked.glsl", "kept.txt",
                             ".glsl", "kept.glsl\n", "k\u00e9pt.glsl", ""}) {
        SCOPED_TRACE(name);
        const QString text = QString::fromUtf8(name);
        EXPECT_FALSE(loader.resolveManagedCustomShaderFile(text));
        const ShaderPreset preset = ShaderPreset::customPreset(text, QStringLiteral("x"));
        EXPECT_TRUE(runTask(loader.getShadersForPreset(preset)).isEmpty());
        // Deleting by a refused name does nothing and raises no error; the checks after the loop
        // show that no file was touched.
        runTask(loader.deleteCustomShader(text));
    }
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("support/x.glsl"))), "outside");
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("elsewhere/target.glsl"))), "outside");
    // isSymLink looks at the link and not at its target, so it also proves that deleting
    // "linked.glsl" did not remove the link.
    EXPECT_TRUE(QFileInfo(QDir(custom()).filePath(QStringLiteral("linked.glsl"))).isSymLink());
    // The name test is case-blind; the managed file itself is found.
    EXPECT_TRUE(ShaderAssetLoader::isValidCustomShaderFileName(QStringLiteral("KEPT.GLSL")));
    EXPECT_EQ(loader.resolveManagedCustomShaderFile(QStringLiteral("kept.glsl")),
              QDir(QFileInfo(custom()).canonicalFilePath()).filePath(QStringLiteral("kept.glsl")));
}

} // namespace
