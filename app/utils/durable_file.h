#pragma once

#include "app/utils/export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zorvan {

// Writes a file so that after a crash its path holds either the old content
// or all of the new. The bytes go, chunk by chunk, to a fresh owner-only
// (0600) temporary file in the same folder; commit() flushes it to the device,
// renames it over the path and flushes the folder. A writer dropped or
// discarded before it commits removes its temporary file and leaves the path
// as it was. Every failure throws FileSystemError, and a writer that failed
// only discards. Any thread; one writer is used by one thread at a time.
class APP_EXPORT DurableFileWriter
{
public:
    // Opens the temporary file beside `path`: "<path>.tmp-<pid>-<n>" (a name
    // already taken is never written through; the next one is tried), or
    // `temporaryPath` when one is given (whatever stands there is removed
    // first, a link as a link).
    explicit DurableFileWriter(const QString &path, const QString &temporaryPath = QString());
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter &) = delete;
    DurableFileWriter &operator=(const DurableFileWriter &) = delete;

    void write(QByteArrayView bytes);
    // Replaces the path with what was written.
    void commit();
    // Creates the path with what was written unless something exists there
    // already: false then, and what is there stays untouched.
    bool commitIfAbsent();
    // Removes the temporary file; the path stays as it was. Never throws.
    void discard();

    const QString &path() const { return m_path; }
    const QString &temporaryPath() const { return m_temporaryPath; }

private:
    // Flushes and closes the temporary file.
    void seal();

    QString m_path;
    QString m_temporaryPath;
    int m_fd = -1;
    bool m_open = false; // the temporary file exists and is ours
};

} // namespace zorvan
