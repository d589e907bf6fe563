#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Where new downloads go: the default root or a folder the user chose.
namespace zorvan {

class DownloadStorageService;
class SafStorageService;
class SerialFutureQueue;
class SettingsService;

// A download location as the preferences "custom_download_path" and
// "custom_download_path_type" hold it; both absent: the default root.
struct DownloadLocationValue
{
    std::optional<QString> path;
    std::optional<QString> type; // "file" or "saf"; absent reads as "file"
    friend bool operator==(const DownloadLocationValue &, const DownloadLocationValue &) = default;
};

// Installs a download location: writes both preferences and makes the
// storage read them again; a failure on the way restores the previous
// location. Existing downloads keep their stored paths and stay where they
// are. Owned by the download engine, whose document-tree ownership queue
// runs every install, so installs, root claims and deletions never
// interleave.
class DownloadLocation
{
public:
    // The settings, or null while they have not been created.
    using SettingsAccess = std::function<SettingsService *()>;
    // Gives up a document-tree root unless a download still uses it.
    using ReleaseSafRoot = std::function<QCoro::Task<void>(QString root)>;

    DownloadLocation(SerialFutureQueue &safOwnership, DownloadStorageService &storage, const SafStorageService &saf,
                     SettingsAccess settings, ReleaseSafRoot releaseSafRootIfUnowned);
    virtual ~DownloadLocation() = default;

    // Installs (path, "file").
    QCoro::Task<void> setDownloadLocation(QString path);
    // Installs (absent, absent): the default root.
    QCoro::Task<void> resetDownloadLocation();

    // The stored location; two absents while the settings do not exist.
    DownloadLocationValue readDownloadLocation() const;

protected:
    // One preference each; a StateError while the settings do not exist.
    virtual QCoro::Task<void> writeDownloadPath(std::optional<QString> path);
    virtual QCoro::Task<void> writeDownloadPathType(std::optional<QString> type);
    // The storage reads both preferences again.
    virtual QCoro::Task<void> refreshDownloadStorage();

private:
    QCoro::Task<void> installDownloadLocation(DownloadLocationValue next);
    // The persisted document-tree root covering a location of type "saf".
    std::optional<QString> canonicalRootForLocation(const DownloadLocationValue &location) const;
    SettingsService &requireSettings() const;

    SerialFutureQueue &m_safOwnership;
    DownloadStorageService &m_storage;
    const SafStorageService &m_saf;
    SettingsAccess m_settings;
    ReleaseSafRoot m_releaseSafRootIfUnowned;
};

} // namespace zorvan
