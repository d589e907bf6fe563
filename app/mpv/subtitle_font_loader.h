#pragma once

// The fonts the video player gives libmpv for subtitles: the application's
// font assets, copied once per process into a private folder of the cache.

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// A font asset that is too large or not a TrueType or OpenType font.
class APP_EXPORT SubtitleFontRefused : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(SubtitleFontRefused)
};

struct SubtitleFontAsset
{
    QString assetName; // in the application's asset bundle
    QString fileName; // in the font folder
};

// Copies the font assets into "<cache>/subtitle_fonts" (owner-only) on the
// first call and answers every later call with that first result, a failure
// included. A copy already there is kept when its size and SHA-256 equal the
// asset's and replaced otherwise (written beside it, then renamed into place),
// so a truncated or altered copy never reaches libmpv. An asset that is not a
// font, or larger than kMaxFontBytes, is refused and nothing stored changes.
// The composition root keeps one for the process. UI thread; the files are
// read and written on a worker thread.
class APP_EXPORT SubtitleFontLoader
{
public:
    // The bytes of an asset; throws when it cannot be read.
    using AssetReader = std::function<QByteArray(const QString &assetName)>;

    static constexpr qint64 kMaxFontBytes = 64LL * 1024 * 1024;
    static const QString &folderName();
    static const QList<SubtitleFontAsset> &fontAssets();
    // The application's bundled asset: the module's resources, which take the
    // fonts placed in app/assets/.
    static QByteArray readBundledAsset(const QString &assetName);
    // Throws SubtitleFontRefused unless `bytes` may be a font of at most
    // kMaxFontBytes.
    static void checkFontBytes(const QString &assetName, const QByteArray &bytes);

    explicit SubtitleFontLoader(QString cacheDir, AssetReader reader = &SubtitleFontLoader::readBundledAsset);

    // The font folder, or none when the fonts could not be copied (logged as
    // "Failed to load subtitle font").
    QCoro::Task<std::optional<QString>> loadSubtitleFont();

private:
    QCoro::Task<std::optional<QString>> load();

    QString m_cacheDir;
    AssetReader m_reader;
    std::optional<SharedFuture<std::optional<QString>>> m_loaded;
};

} // namespace zorvan
