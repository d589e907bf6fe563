/*
 * Copies the bundled subtitle fonts into a folder under the cache directory and hands out that
 * folder's path. The first request starts the work on a pool thread, and later requests share its
 * result. The copy reads and checks the fonts, then writes just those whose file on disk differs.
 * Failures travel as exceptions up to the load coroutine, which logs them and gives no value
 * instead.
 */
#include "app/mpv/subtitle_font_loader.h"

#include "app/mpv/mpv_log.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// True when the regular file at `path` (a link is never followed) holds
// exactly `bytes`: the same size, then the same SHA-256.
bool holdsSameFont(const QString &path, const QByteArray &bytes)
{
    // O_NONBLOCK keeps the open from hanging if a FIFO lies at the path. A file that can't be
    // opened counts as different, so the caller writes it anew.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {};
    // Checks the open descriptor, not the path, so the file examined is the one hashed below. A
    // different size saves the hashing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != bytes.size()) {
        ::close(fd);
        return false;
    }
    QFile file;
    // Once this succeeds QFile owns the descriptor and closes it; before that, each way out has to
    // close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result() == sha256(bytes);
}

// Runs on a worker thread: the fonts into their folder; the folder's path.
QString copyFonts(const QString &cacheDir, const SubtitleFontLoader::AssetReader &reader)
{
    const QString folder = QDir(cacheDir).filePath(SubtitleFontLoader::folderName());
    if (!ensurePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Could not create the subtitle font folder ") + folder);
    // Every asset is read and checked before anything is written.
    QList<QByteArray> contents;
    // Contents are gathered in the order of fontAssets(), and the write loop pairs them by index.
    for (const SubtitleFontAsset &asset : SubtitleFontLoader::fontAssets()) {
        contents << reader(asset.assetName);
        // The reader is supplied from outside and may not enforce the limits itself.
        SubtitleFontLoader::checkFontBytes(asset.assetName, contents.back());
    }
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const QString target = QDir(folder).filePath(SubtitleFontLoader::fontAssets()[i].fileName);
        // A matching file is left untouched, so a repeated start normally writes nothing.
        if (!holdsSameFont(target, contents[i]))
            writeFileDurably(target, contents[i]); // a reader never sees half a font
    }
    return folder;
}

// Builds the exception for the caller to throw. The division drops any fraction of a MiB.
SubtitleFontRefused fontTooLarge(const QString &assetName)
{
    return SubtitleFontRefused(QStringLiteral("Subtitle font ") + assetName + QStringLiteral(" is larger than ")
                               + QString::number(SubtitleFontLoader::kMaxFontBytes / (1024 * 1024))
                               + QStringLiteral(" MiB"));
}

} // namespace

const QString &SubtitleFontLoader::folderName()
{
    static const QString name = QStringLiteral("subtitle_fonts");
    return name;
}

const QList<SubtitleFontAsset> &SubtitleFontLoader::fontAssets()
{
    static const QList<SubtitleFontAsset> assets{
            {QStringLiteral("assets/go-noto-current-regular.ttf"), QStringLiteral("go-noto-current-regular.ttf")},
            {QStringLiteral("assets/go-noto-kurrent-hangul.ttf"), QStringLiteral("go-noto-kurrent-hangul.ttf")},
    };
    return assets;
}

QByteArray SubtitleFontLoader::readBundledAsset(const QString &assetName)
{
    QFile file(QStringLiteral(":/Zorvan/") + assetName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("The font asset ") + assetName + QStringLiteral(" is not in the bundle"));
    // Tested before readAll, so an oversized asset is never loaded into memory.
    if (file.size() > kMaxFontBytes)
        throw fontTooLarge(assetName);
    return file.readAll();
}

// Looks at size and signature only, not at the font's tables. The first signature needs its
// explicit length because it begins with a zero byte, which would otherwise end the string.
void SubtitleFontLoader::checkFontBytes(const QString &assetName, const QByteArray &bytes)
{
    if (bytes.size() > kMaxFontBytes)
        throw fontTooLarge(assetName);
    // The sfnt versions of TrueType and OpenType fonts and collections.
    static const QByteArrayList kMagic{QByteArray("\x00\x01\x00\x00", 4), QByteArray("OTTO"), QByteArray("true"),
                                       QByteArray("ttcf")};
    // Data of 11 bytes is refused even with a valid signature.
    const bool font = bytes.size() >= 12 && kMagic.contains(bytes.left(4));
    if (!font)
        throw SubtitleFontRefused(QStringLiteral("Subtitle font ") + assetName
                                  + QStringLiteral(" is not a TrueType or OpenType font"));
}

SubtitleFontLoader::SubtitleFontLoader(QString cacheDir, AssetReader reader)
    : m_cacheDir(std::move(cacheDir)), m_reader(std::move(reader))
{}

QCoro::Task<std::optional<QString>> SubtitleFontLoader::loadSubtitleFont()
{
    // Nothing suspends between the test and the assignment, so overlapping calls on one thread
    // start a single load. A failed load is kept too and isn't tried again by later calls.
    if (!m_loaded)
        m_loaded = share(load());
    const SharedFuture<std::optional<QString>> loaded = *m_loaded;
    co_return co_await loaded;
}

QCoro::Task<std::optional<QString>> SubtitleFontLoader::load()
{
    try {
        // The lambda holds copies of the directory and reader, so the worker thread doesn't touch
        // this object's members.
        auto copy = [cacheDir = m_cacheDir, reader = m_reader] { return copyFonts(cacheDir, reader); };
        // Awaited inside the try block so that an exception from the worker is caught here rather
        // than reaching those who wait on the shared result.
        co_return co_await runInPool(copy);
    } catch (...) {
        appLogger(lcPlayer())
                .warning(QStringLiteral("Failed to load subtitle font"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
