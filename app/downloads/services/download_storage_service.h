#pragma once

#include "app/media/items/media_item.h"
#include "app/services/playback/downloaded_files.h"
#include "app/utils/app_paths.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where every downloaded file lives: the download root, the folders of
// movies, shows, seasons and other items, subtitle folders, the artwork
// folder, and the stored form of each path.
namespace zorvan {

class SettingsService;

// A storage fault of the downloads: a folder that cannot be made, a name or
// path that would leave its folder, a location that cannot be installed.
// Text form: "DownloadStorageException: <message> (path: <path>, cause: <cause>)".
class DownloadStorageException : public Error
{
public:
    DownloadStorageException(const QString &message, std::optional<QString> path = std::nullopt,
                             std::optional<QString> cause = std::nullopt);
    ZORVAN_ERROR_KIND(DownloadStorageException)
    const std::optional<QString> &path() const { return m_path; }
    const std::optional<QString> &cause() const { return m_cause; }
    QString toString() const override;

private:
    std::optional<QString> m_path;
    std::optional<QString> m_cause;
};

// How a transfer task's directory is read: a full path, or relative to the
// application-support folder.
enum class TaskBaseFolder { absolute, appSupportRelative };

struct TaskDirectory
{
    TaskBaseFolder baseDirectory = TaskBaseFolder::absolute;
    QString directory;
    friend bool operator==(const TaskDirectory &, const TaskDirectory &) = default;
};

// Folder and file names of a download under a document-tree root.
struct SafTarget
{
    QStringList pathComponents;
    QString fileName;
    friend bool operator==(const SafTarget &, const SafTarget &) = default;
};

// A download whose video lies inside a folder, stored or as the target of a
// running transfer: enough to tell whether it is the same movie or show.
struct DownloadFolderOccupant
{
    QString serverId;
    QString ratingKey;
    std::optional<QString> grandparentRatingKey; // an episode's show
    QString path; // the absolute path of its video (or transfer target)
};

// The downloads whose video lies inside `folder` (an absolute path, at any
// depth). Supplied by the download records; none when no record has one.
using DownloadFolderOccupancy = std::function<QCoro::Task<QList<DownloadFolderOccupant>>(QString folder)>;

// The one owner of download paths. Owned by the AppContext; UI thread only.
//
// Names from servers are made safe (download_utils.h) and every path it
// answers is checked to lie inside its root. A movie's or show's folder that
// already holds another title's video (two titles with one name, or one
// title from two servers) is taken: that download goes to
// "<folder> [<first 8 characters of the server id>-<its id>]".
//
// The application-support folder of the downloads is the application's data
// folder (AppPaths::dataRoot): media belong with the data, never with the
// settings (the runner moves what an older layout kept in the config folder).
//
// Stored video paths are relative to the application-support folder under
// the default root, absolute under a custom root; a "content://" path is a
// document-tree URI and is never converted.
class DownloadStorageService : public DownloadedFiles
{
public:
    explicit DownloadStorageService(AppPaths paths, DownloadFolderOccupancy occupancy = {});
    // Replaces the occupancy answer (set once the download records' owner exists).
    void setFolderOccupancy(DownloadFolderOccupancy occupancy) { m_occupancy = std::move(occupancy); }

    // Reads the location preferences, drops the cached root and artwork
    // folder and resolves the artwork folder again.
    void initialize(SettingsService &settings);
    // The same with the settings initialize was given; nothing before it.
    void refreshCustomPath();

    // Whether a probe file can be written and removed in `folder` (made when missing).
    static bool isDirectoryWritable(const QString &folder);

    // The download root: the custom folder while it is writable, else
    // "downloads" in the application-support folder; cached until the next
    // initialize or refreshCustomPath.
    QString getDownloadsDirectory() override;
    // "artwork" beside a writable custom folder, else in the application-support folder.
    QString getArtworkDirectory();
    QString getArtworkPathFromThumb(const QString &serverId, const QString &thumbKey);
    // No disk access; none until the artwork folder was resolved once.
    std::optional<QString> getArtworkPathSync(const QString &serverId, const QString &thumbKey) const;

    // A movie's or episode's title is required (a StateError without one).
    QCoro::Task<QString> getMovieDirectory(MediaItem movie);
    QCoro::Task<QString> getMovieVideoPath(MediaItem movie, QString extension);
    QCoro::Task<QString> getMovieSubtitlesDirectory(MediaItem movie);
    QCoro::Task<QString> getMovieSubtitlePath(MediaItem movie, int subtitleIndex, QString subtitleExtension);
    QCoro::Task<QString> getShowDirectory(MediaItem item, std::optional<int> showYear = std::nullopt);
    QCoro::Task<QString> getSeasonDirectory(MediaItem episode, std::optional<int> showYear = std::nullopt);
    QCoro::Task<QString> getEpisodeVideoPath(MediaItem episode, QString extension,
                                             std::optional<int> showYear = std::nullopt);
    QCoro::Task<QString> getEpisodeSubtitlesDirectory(MediaItem episode, std::optional<int> showYear = std::nullopt);
    QCoro::Task<QString> getEpisodeSubtitlePath(MediaItem episode, int subtitleIndex, QString subtitleExtension,
                                                std::optional<int> showYear = std::nullopt);
    QCoro::Task<QString> getEpisodeThumbnailPath(MediaItem episode, std::optional<int> showYear = std::nullopt);

    // Every other item: "<server id>/<item id>" below the root.
    QString getMediaDirectory(const QString &serverId, const QString &itemId);
    QString getVideoFilePath(const QString &serverId, const QString &itemId, const QString &extension);
    QString getSubtitlesDirectory(const QString &serverId, const QString &itemId);
    QString getSubtitlePath(const QString &serverId, const QString &itemId, int subtitleIndex,
                            const QString &subtitleExtension);

    QString toAbsolutePath(const QString &stored) const;
    // Relative to the application-support folder, or `path` itself outside it.
    QString toRelativePath(const QString &path) const;
    // The file a stored path names on this machine (it may come from another
    // layout or machine): the first candidate that exists, else the first.
    QString ensureAbsolutePath(const QString &stored) const;
    // Whether a deletion may remove `path`: it lies inside the download root
    // or the default root (by its cleaned path, and with the links of what
    // exists resolved), and it is none of these roots nor their "Movies" or
    // "TV Shows" folder.
    bool mayRemoveDownloadPath(const QString &path);
    // Whether a stored video path (relative or absolute) lies inside
    // `folder`: how the download records answer a folder's occupancy.
    bool storedPathLiesIn(const QString &stored, const QString &folder) const;
    // A document-tree URI unchanged, else ensureAbsolutePath (of a "file:"
    // URL's local path).
    QString getReadablePath(const QString &stored) const override;
    TaskDirectory resolveTaskDirectory(const QString &absoluteVideoPath) const;

    // The document-tree names of a download (no disk access). Any item that
    // is neither movie nor episode needs `serverId`.
    SafTarget safTarget(const MediaItem &item, const QString &extension,
                        const std::optional<QString> &serverId = std::nullopt,
                        std::optional<int> showYear = std::nullopt) const;
    QStringList getMovieSafPathComponents(const MediaItem &movie) const;
    QString getMovieSafFileName(const MediaItem &movie, const QString &extension) const;
    QStringList getEpisodeSafPathComponents(const MediaItem &episode, std::optional<int> showYear = std::nullopt) const;
    QString getEpisodeSafFileName(const MediaItem &episode, const QString &extension) const;

    // The custom folder when the location is a plain folder.
    std::optional<QString> customFileRootPath() const;
    QString baseAppDirectoryPath() const;
    // The stored custom path when one is set, else the download root.
    QString getCurrentDownloadPathDisplay();

private:
    struct TitleFolder;

    QCoro::Task<QString> titleFolder(TitleFolder folder);
    QCoro::Task<QString> seasonFolder(const MediaItem &episode, std::optional<int> showYear);
    // Makes `folder` with its parents; DownloadStorageException "Cannot create directory".
    QString ensureDirectoryExists(const QString &folder) const;
    // `name` inside `folder` after checking it stays there.
    QString child(const QString &folder, const QString &name) const;
    void readLocation();
    // Fails with DownloadStorageException when `path` is not inside `root`
    // (links resolved for what exists).
    void checkInside(const QString &path, const QString &root) const;

    mutable std::optional<QString> m_base;
    AppPaths m_paths;
    DownloadFolderOccupancy m_occupancy;
    SettingsService *m_settings = nullptr;
    std::optional<QString> m_customDownloadPath;
    QString m_customDownloadPathType = QStringLiteral("file");
    std::optional<QString> m_cachedDownloadsDirectory;
    std::optional<QString> m_cachedArtworkDirectoryPath;
};

} // namespace zorvan
