#pragma once

#include "app/models/shader_preset.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>

namespace zorvan {

// Turns a shader preset into the absolute paths of its shader files, in the
// order the player applies them. The shipped shaders are compiled into the
// resources under ":/Zorvan/assets/shaders/<asset path>" and copied into the
// "shaders" folder of the cache folder, keeping the asset path's sub-folder
// ("anime4k/Anime4K_Clamp_Highlights.glsl" becomes
// <cache>/shaders/anime4k/Anime4K_Clamp_Highlights.glsl). A copy is written
// under a pending name and renamed into place, then compared byte for byte,
// so no half-written file is ever seen under its name; a file already holding
// the asset's bytes is kept as it is. Callers asking for the same asset at
// the same time share one copy.
//
// The user's own shader files live in the "custom_shaders" folder of the
// support folder, named by a fresh UUID + ".glsl" when imported. A stored
// name reaches that folder only when it matches `^[A-Za-z0-9-]+\.glsl$`
// (case-insensitive) and the file it names lies directly in the folder after
// links are resolved; any other name is never joined to a path.
//
// One loader per application context (it remembers which copies it verified
// in this run). UI thread; the file work runs on the pool.
// A custom shader file larger than ShaderAssetLoader::kMaxCustomShaderBytes.
class CustomShaderTooLargeError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(CustomShaderTooLargeError)
};

// A custom shader file the player cannot take: not text, no hook, a
// directive it does not know or a texture larger than a picture card holds.
class InvalidCustomShaderError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(InvalidCustomShaderError)
};

// Why the player would refuse the text as a user shader; none when it is one:
// UTF-8 text without NUL, "//!" directives the player knows only, at least one
// "//!HOOK" pass, and each "//!SIZE" of a texture 1 to kMaxCustomShaderTextureSide
// texels a side.
std::optional<QString> customShaderProblem(const QByteArray &text);

class ShaderAssetLoader
{
public:
    // The largest custom shader copied in. The neural-network shaders people
    // use carry their weights as text and stay within a few megabytes; this
    // leaves room for them while a file the size of a film is refused before
    // it fills the support folder.
    static constexpr qint64 kMaxCustomShaderBytes = 16 * 1024 * 1024;
    // The largest side of a texture a custom shader may declare: what the
    // graphics cards the player runs on hold (a larger one fails in the player).
    static constexpr qint64 kMaxCustomShaderTextureSide = 16384;

    // Opens nothing: the folders are made on first use.
    explicit ShaderAssetLoader(AppPaths paths);
    // Over explicit folders (tests); `resourceRoot` is where the assets are read.
    ShaderAssetLoader(QString shaderFolder, QString customFolder,
                      QString resourceRoot = QStringLiteral(":/Zorvan/assets/shaders"));

    QCoro::Task<QStringList> getShadersForPreset(ShaderPreset preset);
    QCoro::Task<QStringList> getNVScalerShaders();
    QCoro::Task<QStringList> getArtCNNShaders(ArtCNNConfig config);
    QCoro::Task<QStringList> getAnime4KShaders(Anime4KConfig config);

    static bool isValidCustomShaderFileName(const QString &name);
    // Copies the file into the custom folder under a new name and answers that
    // name. A path whose extension is not ".glsl" (any case) fails with
    // ArgumentError "Custom shaders must use the .glsl extension"; a file
    // larger than kMaxCustomShaderBytes with CustomShaderTooLargeError; a
    // text the player would refuse (customShaderProblem) with
    // InvalidCustomShaderError; a failing copy, or a source that is not a
    // regular file, with FileSystemError.
    QCoro::Task<QString> importCustomShader(QString sourcePath);
    // Deletes a managed custom file; a name that does not resolve, or a file
    // already gone, is ignored.
    QCoro::Task<void> deleteCustomShader(QString fileName);
    // The managed custom file's path when it exists; none for any other name.
    std::optional<QString> resolveManagedCustomShaderFile(const QString &name) const;

    // Every shipped asset path ("nvscaler/NVScaler.glsl", ...).
    static QStringList assetPaths();
    // The asset paths of an Anime4K chain, a repeated step listed twice.
    static QStringList anime4kAssets(Anime4KConfig config);
    static QString artcnnAsset(ArtCNNConfig config);

    // The two folders (made when missing).
    QString shaderFolder() const { return m_folders.shaders(); }
    QString customFolder() const { return m_folders.custom(); }
    // How many extractions ran (each shared by its callers); for tests and the benchmark.
    int extractionCount() const { return m_extractions; }

private:
    // The materialised file of one asset, or none when it could not be made.
    QCoro::Task<std::optional<QString>> extractShader(QString assetPath);
    QCoro::Task<std::optional<QString>> materializeBuiltInShader(QString assetPath);

    // Copied into the pool's jobs, which make the folders.
    struct Folders
    {
        std::optional<AppPaths> paths;
        QString shaderFolder;
        QString customFolder;
        QString shaders() const;
        QString custom() const;
    };

    Folders m_folders;
    QString m_resourceRoot;
    // Asset path -> file found identical to the asset in this run.
    QHash<QString, QString> m_verified;
    KeyedFutureCoalescer<QString, std::optional<QString>> m_inFlight;
    int m_extractions = 0;
};

} // namespace zorvan
