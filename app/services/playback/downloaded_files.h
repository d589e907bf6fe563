#pragma once

#include <QString>

namespace zorvan {

// Where the downloaded files lie, as the player reads them: the download
// root and the readable form of a stored path. Implemented by the downloads'
// storage (DownloadStorageService in app/downloads/services/).
class DownloadedFiles
{
public:
    virtual ~DownloadedFiles() = default;

    // The download root.
    virtual QString getDownloadsDirectory() = 0;
    // The file a stored path (relative or absolute, a "file:" URL or a
    // document-tree URI) names on this machine.
    virtual QString getReadablePath(const QString &stored) const = 0;
};

} // namespace zorvan
