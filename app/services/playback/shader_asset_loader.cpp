/*
 * Turns a shader preset into paths of files on disk: built-in shaders are copied out of the
 * resources into a cache folder, custom ones are imported into, found in and deleted from a folder
 * of their own. A built-in asset goes from getShadersForPreset() to extractShader(), which answers
 * from m_verified if it can, and on to materializeBuiltInShader(), which has materializeFile() do
 * the disk work in the pool. The pool lambdas work on copies of names and folders, while
 * m_verified is read and written outside them. Custom names pass resolveCustomFile() before use,
 * and imported text passes customShaderProblem() before a file is created.
 */
#include "app/services/playback/shader_asset_loader.h"

#include "app/services/playback/player_services_log.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zorvan {

namespace {

constexpr auto kNVScalerAsset = "nvscaler/NVScaler.glsl";

// ArtCNN: model + "_" + variant key -> asset.
constexpr std::pair<std::string_view, std::string_view> kArtCNNAssets[] = {
        {"c4f16_neutral", "artcnn/ArtCNN_C4F16.glsl"}, {"c4f16_dn", "artcnn/ArtCNN_C4F16_DN.glsl"},
        {"c4f16_ds", "artcnn/ArtCNN_C4F16_DS.glsl"},   {"c4f32_neutral", "artcnn/ArtCNN_C4F32.glsl"},
        {"c4f32_dn", "artcnn/ArtCNN_C4F32_DN.glsl"},   {"c4f32_ds", "artcnn/ArtCNN_C4F32_DS.glsl"},
};

// Anime4K: step -> asset. The "_ul" steps and "downscale_post" belong to no chain.
constexpr std::pair<std::string_view, std::string_view> kAnime4KAssets[] = {
        {"clamp", "anime4k/Anime4K_Clamp_Highlights.glsl"},
        {"restore_m", "anime4k/Anime4K_Restore_CNN_M.glsl"},
        {"restore_vl", "anime4k/Anime4K_Restore_CNN_VL.glsl"},
        {"restore_ul", "anime4k/Anime4K_Restore_CNN_UL.glsl"},
        {"upscale_m", "anime4k/Anime4K_Upscale_CNN_x2_M.glsl"},
        {"upscale_vl", "anime4k/Anime4K_Upscale_CNN_x2_VL.glsl"},
        {"upscale_ul", "anime4k/Anime4K_Upscale_CNN_x2_UL.glsl"},
        {"downscale", "anime4k/Anime4K_AutoDownscalePre_x2.glsl"},
        {"downscale_post", "anime4k/Anime4K_AutoDownscalePre_x4.glsl"},
};

// A string_view need not end in a null character, so the length is handed over explicitly.
QString latin1Text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// An unknown step gives an empty string rather than an error, so the names used in anime4kSteps()
// must match the table letter for letter.
QString anime4kAsset(std::string_view step)
{
    for (const auto &[name, asset] : kAnime4KAssets) {
        if (name == step)
            return latin1Text(asset);
    }
    return QString();
}

// The steps of a chain after "clamp".
std::vector<std::string_view> anime4kSteps(Anime4KConfig config)
{
    // Any quality other than fast takes the VL networks.
    const bool fast = config.quality == Anime4KQuality::fast;
    const std::string_view restore = fast ? "restore_m" : "restore_vl";
    const std::string_view upscale = fast ? "upscale_m" : "upscale_vl";
    switch (config.mode) {
    case Anime4KMode::modeA:
        return {restore};
    case Anime4KMode::modeB:
        return {restore, upscale, "downscale"};
    case Anime4KMode::modeC:
        return {upscale, "downscale"};
    case Anime4KMode::modeAA:
        return {restore, restore};
    case Anime4KMode::modeBB:
        return {restore, restore, upscale, "downscale"};
    case Anime4KMode::modeCA:
        return {upscale, restore, "downscale"};
    }
    // Reached only by a mode value outside the cases; the chain is then "clamp" alone.
    return {};
}

// Neither a slash nor a second dot fits, so "../x.glsl" and "a.b.glsl" fail, while "My-1.GLSL"
// passes because case is ignored.
const QRegularExpression &customNamePattern()
{
    // Anchored at the very end: "$" alone would also take a name ending in a line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+\\.glsl")),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A managed custom file: only a name of the allowed form is joined to the
// folder, and the file it names (a link resolved) lies directly in it.
std::optional<QString> resolveCustomFile(const QString &customFolder, const QString &name)
{
    if (!customNamePattern().match(name).hasMatch())
        return std::nullopt;
    // The folder has to exist before the next step, as canonicalFilePath() gives an empty string
    // for a missing path.
    if (!ensurePrivateFolder(customFolder))
        return std::nullopt;
    // The folder is resolved too; otherwise a link among its parents would make the comparison
    // below fail for files that do lie in it.
    const QString folder = QFileInfo(customFolder).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    const QString joined = folder + QLatin1Char('/') + name;
    const QFileInfo file(joined);
    // A missing file has no canonical path, so the joined one stands in. A result therefore does
    // not promise that the file exists, and callers that need it must look.
    const QString canonical = file.exists() ? file.canonicalFilePath() : joined;
    // A link a.glsl leading to another folder resolves to that folder and is refused; one leading
    // to b.glsl beside it gives the path of b.glsl.
    if (QFileInfo(canonical).absolutePath() != folder)
        return std::nullopt;
    return canonical;
}

// Whether the file holds exactly `bytes`; false when it is missing or unreadable.
bool hasBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Differing sizes settle the matter without reading the content.
    if (file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

// POSIX rename() replaces an existing file in one step, whereas QFile::rename() refuses when the
// target exists. Readers of the target see the old file or the new one, not a mixture.
bool renameOnto(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The result is dropped on purpose: this tidies up after an outcome already decided, which a
// failed removal must not replace.
void removeQuietly(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// Rename, or accept a target another extraction already completed, or replace it.
bool promotePendingShader(const QString &pending, const QString &target, const QByteArray &bytes)
{
    if (renameOnto(pending, target))
        return true;
    // Success on this path leaves the pending file behind; materializeFile() removes it.
    if (hasBytes(target, bytes))
        return true;
    // exists() follows links and is false for one whose target is gone, so such a link needs the
    // second test to be removed.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (renameOnto(pending, target))
        return true;
    return hasBytes(target, bytes);
}

// The pool's half of an extraction: none when the copy lost, the path when
// the target holds the asset's bytes; throws on other failures.
std::optional<QString> materializeFile(const QString &resource, const QString &folder, const QString &subFolder,
                                       const QString &baseName)
{
    // Folders are made from the outside in: for "artcnn/X.glsl" first the shader folder, then
    // "artcnn" within it.
    if (!ensurePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Could not create ") + folder);
    const QString directory = subFolder.isEmpty() ? folder : folder + QLatin1Char('/') + subFolder;
    if (!ensurePrivateFolder(directory))
        throw FileSystemError(QStringLiteral("Could not create ") + directory);
    const QString target = directory + QLatin1Char('/') + baseName;
    QFile asset(resource);
    if (!asset.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Could not read ") + resource);
    const QByteArray bytes = asset.readAll();
    // An existing copy is compared byte for byte with the resource, so a damaged copy, or one from
    // a build with another shader text, is replaced, and a matching one costs no write.
    if (hasBytes(target, bytes))
        return target;

    // The random part keeps parallel extractions from sharing a pending file. Lying beside the
    // target, it is on the same file system, which rename() requires.
    QString pending = target + QStringLiteral(".pending.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        QFile out(pending);
        // NewOnly: O_EXCL, so nothing standing at the name (a link either) is written through.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw FileSystemError(QStringLiteral("Could not create ") + pending);
        // The order matters: write() fills Qt's buffer, flush() passes it to the system, and
        // fsync() waits for the disk. Only then may the file take the target's name, or a crash
        // could leave that name on incomplete content.
        if (out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0)
            throw FileSystemError(errno, QStringLiteral("Could not write ") + pending);
        out.close();
    } catch (...) {
        // The QFile is already closed here, its scope having ended with the try block.
        removeQuietly(pending);
        throw;
    }
    if (!promotePendingShader(pending, target, bytes)) {
        removeQuietly(pending);
        return std::nullopt;
    }
    // The target is read once more after the promotion, so the path is returned only if the bytes
    // under the final name are the asset's.
    const bool matches = hasBytes(target, bytes);
    if (QFileInfo(pending).exists())
        removeQuietly(pending);
    return matches ? std::optional<QString>(target) : std::nullopt;
}

} // namespace

// With paths set, the two fixed folders stay empty and are not consulted; Folders derives both
// locations from paths on each call.
ShaderAssetLoader::ShaderAssetLoader(AppPaths paths)
    : m_folders{std::move(paths), QString(), QString()}, m_resourceRoot(QStringLiteral(":/Zorvan/assets/shaders"))
{}

// The counterpart with fixed folders: paths stays empty, which is what makes shaders() and
// custom() return the strings given here.
ShaderAssetLoader::ShaderAssetLoader(QString shaderFolder, QString customFolder, QString resourceRoot)
    : m_folders{std::nullopt, std::move(shaderFolder), std::move(customFolder)}, m_resourceRoot(std::move(resourceRoot))
{}

QString ShaderAssetLoader::Folders::shaders() const
{
    return paths ? QDir(paths->cacheDir()).filePath(QStringLiteral("shaders")) : shaderFolder;
}

QString ShaderAssetLoader::Folders::custom() const
{
    return paths ? QDir(paths->supportDir()).filePath(QStringLiteral("custom_shaders")) : customFolder;
}

// Lists the tables whole, including the Anime4K steps that no chain uses, so it holds more than
// the presets can ask for.
QStringList ShaderAssetLoader::assetPaths()
{
    QStringList paths{QString::fromLatin1(kNVScalerAsset)};
    for (const auto &[key, asset] : kArtCNNAssets)
        paths << latin1Text(asset);
    for (const auto &[step, asset] : kAnime4KAssets)
        paths << latin1Text(asset);
    return paths;
}

QString ShaderAssetLoader::artcnnAsset(ArtCNNConfig config)
{
    // The key must have the table's form: a model named "c4f16" and a variant key "dn" give
    // "c4f16_dn". A pair without an entry ends in an empty string, which getArtCNNShaders() turns
    // into an empty list.
    const QString key = enumName(config.model) + QLatin1Char('_') + assetKey(config.variant);
    for (const auto &[name, asset] : kArtCNNAssets) {
        if (latin1Text(name) == key)
            return latin1Text(asset);
    }
    return QString();
}

QStringList ShaderAssetLoader::anime4kAssets(Anime4KConfig config)
{
    // The clamp step opens the chain in every mode. Mode B at fast quality gives clamp, restore_m,
    // upscale_m, downscale; mode AA names its restore step twice, and the repetition is kept.
    QStringList assets{anime4kAsset("clamp")};
    for (const std::string_view step : anime4kSteps(config))
        assets << anime4kAsset(step);
    return assets;
}

QCoro::Task<QStringList> ShaderAssetLoader::getShadersForPreset(ShaderPreset preset)
{
    // A preset lacking the part its type needs gives an empty list, not an error, so callers
    // cannot tell it from "none" by the result.
    switch (preset.type) {
    case ShaderPresetType::none:
        co_return QStringList();
    case ShaderPresetType::nvscaler:
        co_return co_await getNVScalerShaders();
    case ShaderPresetType::artcnn:
        if (!preset.artcnnConfig)
            co_return QStringList();
        co_return co_await getArtCNNShaders(*preset.artcnnConfig);
    case ShaderPresetType::anime4k:
        if (!preset.anime4kConfig)
            co_return QStringList();
        co_return co_await getAnime4KShaders(*preset.anime4kConfig);
    case ShaderPresetType::custom: {
        if (!preset.fileName)
            co_return QStringList();
        const QString name = *preset.fileName;
        // The lambda owns copies of the folders and the name, since it runs on a pool thread. It
        // demands a regular file, because resolveCustomFile() also accepts names that nothing
        // stands behind.
        auto probe = [folders = m_folders, name] {
            const std::optional<QString> resolved = resolveCustomFile(folders.custom(), name);
            return resolved && QFileInfo(*resolved).isFile() ? resolved : std::nullopt;
        };
        const std::optional<QString> file = co_await runInPool(probe);
        co_return file ? QStringList{*file} : QStringList();
    }
    }
    co_return QStringList();
}

QCoro::Task<QStringList> ShaderAssetLoader::getNVScalerShaders()
{
    const std::optional<QString> path = co_await extractShader(QString::fromLatin1(kNVScalerAsset));
    co_return path ? QStringList{*path} : QStringList();
}

QCoro::Task<QStringList> ShaderAssetLoader::getArtCNNShaders(ArtCNNConfig config)
{
    const QString asset = artcnnAsset(config);
    if (asset.isEmpty())
        co_return QStringList();
    const std::optional<QString> path = co_await extractShader(asset);
    co_return path ? QStringList{*path} : QStringList();
}

QCoro::Task<QStringList> ShaderAssetLoader::getAnime4KShaders(Anime4KConfig config)
{
    // A step met twice is made once; a failed one is left out each time.
    QHash<QString, std::optional<QString>> made;
    QStringList paths;
    for (const QString &asset : anime4kAssets(config)) {
        // contains() rather than a look at the value: a failure is stored as an empty optional,
        // and testing the value would extract a failed step again when it recurs, as in mode AA.
        // The steps are awaited one after another, so the list keeps the chain's order.
        if (!made.contains(asset))
            made.insert(asset, co_await extractShader(asset));
        // value() returns a temporary, which the const reference keeps alive to the end of the if
        // statement.
        if (const std::optional<QString> &path = made.value(asset))
            paths << *path;
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> ShaderAssetLoader::extractShader(QString assetPath)
{
    // A copy verified in this run that is still in place needs no trip to
    // the pool: one look at the file here.
    const QString known = m_verified.value(assetPath);
    if (!known.isEmpty() && QFileInfo(known).isFile())
        co_return known;
    // The lambda holds this, and m_verified is updated after the pool has answered, so the loader
    // must outlive a running extraction.
    auto extract = [this, assetPath] { return materializeBuiltInShader(assetPath); };
    co_return co_await m_inFlight.run(assetPath, extract);
}

QCoro::Task<std::optional<QString>> ShaderAssetLoader::materializeBuiltInShader(QString assetPath)
{
    ++m_extractions;
    // Everything the pool needs is copied into locals first, so the lambda below never reads a
    // member from another thread.
    const QString known = m_verified.value(assetPath);
    const QString resource = m_resourceRoot + QLatin1Char('/') + assetPath;
    const Folders folders = m_folders;
    const QFileInfo relative(assetPath);
    // QFileInfo gives "." as the path of a bare file name, which must not become a folder level.
    // "nvscaler/NVScaler.glsl" splits into "nvscaler" and "NVScaler.glsl".
    const QString subFolder = relative.path() == QStringLiteral(".") ? QString() : relative.path();
    const QString baseName = relative.fileName();
    try {
        auto materialize = [known, resource, folders, subFolder, baseName] {
            if (!known.isEmpty() && QFileInfo(known).isFile())
                return std::optional<QString>(known);
            return materializeFile(resource, folders.shaders(), subFolder, baseName);
        };
        std::optional<QString> path = co_await runInPool(materialize);
        // Without a path the entry is removed, so the next request goes back to the pool instead
        // of relying on a copy that could not be confirmed.
        if (path)
            m_verified.insert(assetPath, *path);
        else
            m_verified.remove(assetPath);
        co_return path;
    } catch (...) {
        // Errors end here: they are logged and become an empty result, so one bad asset drops out
        // of a chain without failing the rest of the preset.
        m_verified.remove(assetPath);
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("Failed to extract shader ") + assetPath, errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Reports the first problem met, reading from the top; an empty result means the text is accepted.
// The wording is a fragment that importCustomShader() appends to its own message.
std::optional<QString> customShaderProblem(const QByteArray &text)
{
    // Stateless makes a multi-byte character cut off at the end count as an error instead of being
    // held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() means something only after it.
    // A null byte is valid UTF-8 and needs the separate test.
    const QString decoded = decoder.decode(text);
    if (decoder.hasError() || text.contains('\0'))
        return QStringLiteral("the file is not text");
    // mpv's user shader directives: those of a pass, a texture and a parameter.
    static const QStringList known{QStringLiteral("HOOK"),    QStringLiteral("BIND"),    QStringLiteral("SAVE"),
                                   QStringLiteral("DESC"),    QStringLiteral("WIDTH"),   QStringLiteral("HEIGHT"),
                                   QStringLiteral("OFFSET"),  QStringLiteral("WHEN"),    QStringLiteral("COMPONENTS"),
                                   QStringLiteral("COMPUTE"), QStringLiteral("TEXTURE"), QStringLiteral("SIZE"),
                                   QStringLiteral("FORMAT"),  QStringLiteral("FILTER"),  QStringLiteral("BORDER"),
                                   QStringLiteral("STORAGE"), QStringLiteral("PARAM"),   QStringLiteral("TYPE"),
                                   QStringLiteral("MINIMUM"), QStringLiteral("MAXIMUM")};
    bool hooks = false;
    for (const QStringView line : QStringView(decoded).split(u'\n')) {
        // Trimming also removes the carriage return of files with Windows line ends, which would
        // otherwise stick to the last word.
        const QStringView trimmed = line.trimmed();
        if (!trimmed.startsWith(u"//!"))
            continue;
        // "//!HOOK MAIN" and "//! HOOK MAIN" both give HOOK and MAIN. A bare "//!" gives no words,
        // hence an empty directive, which is refused as unknown; so is "//!hook", as case counts
        // here.
        const QList<QStringView> words = trimmed.mid(3).split(u' ', Qt::SkipEmptyParts);
        const QString directive = words.isEmpty() ? QString() : words.first().toString();
        if (!known.contains(directive))
            return QStringLiteral("unknown directive //!") + directive;
        hooks = hooks || directive == u"HOOK";
        if (directive != u"SIZE")
            continue;
        // The directive is itself a word, so two to four words mean one to three numbers: "//!SIZE
        // 64 64" has three words and passes, a lone "//!SIZE" is reported with 0 numbers.
        if (words.size() < 2 || words.size() > 4)
            return QStringLiteral("a texture size of %1 numbers").arg(words.size() - 1);
        for (qsizetype i = 1; i < words.size(); ++i) {
            bool number = false;
            // The flag stays false for text such as "4k" and for a number too large for 64 bits,
            // so neither gets by as a zero or a cut value.
            const qint64 side = words.at(i).toLongLong(&number);
            if (!number || side < 1 || side > ShaderAssetLoader::kMaxCustomShaderTextureSide)
                return QStringLiteral("a texture side of ") + words.at(i).toString();
        }
    }
    if (!hooks)
        return QStringLiteral("no //!HOOK pass");
    return std::nullopt;
}

// Judges the form of the name alone, without looking at the disk.
bool ShaderAssetLoader::isValidCustomShaderFileName(const QString &name)
{
    return customNamePattern().match(name).hasMatch();
}

// Unlike the name test, this works on the disk in the calling thread: it may create the custom
// folder, and it can return the path of a file that does not exist.
std::optional<QString> ShaderAssetLoader::resolveManagedCustomShaderFile(const QString &name) const
{
    return resolveCustomFile(m_folders.custom(), name);
}

QCoro::Task<QString> ShaderAssetLoader::importCustomShader(QString sourcePath)
{
    // Checked before any pool work. suffix() is the part after the last dot, so "a.b.GLSL" is
    // accepted here although it would not do as a managed name.
    if (QFileInfo(sourcePath).suffix().toLower() != QStringLiteral("glsl"))
        throw ArgumentError(QStringLiteral("Custom shaders must use the .glsl extension"), QStringLiteral("sourcePath"),
                            sourcePath);
    auto copy = [sourcePath, folders = m_folders] {
        const QString folder = folders.custom();
        if (!ensurePrivateFolder(folder))
            throw FileSystemError(QStringLiteral("Could not create ") + folder);
        // The stored name owes nothing to the source's name. A UUID without braces is hex digits
        // and hyphens, so it fits customNamePattern() and can be resolved later.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".glsl");
        const QString target = folder + QLatin1Char('/') + name;
        // Only a regular file: a pipe or a device would never end.
        if (!QFileInfo(sourcePath).isFile())
            throw FileSystemError(QStringLiteral("Not a file: ") + sourcePath);
        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly))
            throw FileSystemError(QStringLiteral("Could not read ") + sourcePath + QStringLiteral(": ")
                                  + source.errorString());
        const auto tooLarge = [] {
            return CustomShaderTooLargeError(
                    QStringLiteral("Custom shaders may hold at most %1 bytes").arg(kMaxCustomShaderBytes));
        };
        if (source.size() > kMaxCustomShaderBytes)
            throw tooLarge();
        // One byte past the limit tells a file that grew since its size was read.
        const QByteArray text = source.read(kMaxCustomShaderBytes + 1);
        if (text.size() > kMaxCustomShaderBytes)
            throw tooLarge();
        // read() may return what it had before an error, so the error is checked before the text
        // is judged; a shortened shader could otherwise pass.
        if (source.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Could not read ") + sourcePath + QStringLiteral(": ")
                                  + source.errorString());
        // Runs before the target is created, so a refused shader leaves no file in the folder.
        if (const std::optional<QString> problem = customShaderProblem(text))
            throw InvalidCustomShaderError(QStringLiteral("Not a shader the player takes: ") + *problem);
        // O_EXCL together with O_CREAT fails if anything stands at the name, a link included, and
        // mode 0600 gives access to the owner alone from the first moment.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw FileSystemError(errno, QStringLiteral("Could not create ") + target);
        QFile out;
        // AutoCloseHandle passes the descriptor to out, whose close() then ends it. flush()
        // belongs to the test because a full disk may show only when Qt's buffer is written.
        const bool written = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                && out.write(text) == text.size() && out.flush();
        out.close();
        // A partly written file is removed; its valid name would otherwise let it be resolved as a
        // managed shader.
        if (!written) {
            QFile::remove(target);
            throw FileSystemError(QStringLiteral("Could not write ") + target);
        }
        // Only the name is returned, the form that resolveManagedCustomShaderFile() and
        // deleteCustomShader() take.
        return name;
    };
    co_return co_await runInPool(copy);
}

QCoro::Task<void> ShaderAssetLoader::deleteCustomShader(QString fileName)
{
    auto remove = [folders = m_folders, fileName] {
        const std::optional<QString> file = resolveCustomFile(folders.custom(), fileName);
        // A refused name or a file already gone counts as done, so deleting twice does no harm; an
        // error is thrown only when an existing file could not be removed.
        if (file && QFileInfo::exists(*file) && !QFile::remove(*file))
            throw FileSystemError(QStringLiteral("Could not delete ") + *file);
    };
    co_await runInPool(remove);
}

} // namespace zorvan
