#pragma once

#include <QByteArray>
#include <QString>

namespace zorvan::runner {

// Replaces the file at `path` with `bytes` so that, whatever happens to the
// process or the machine, a reader finds either the old or the new content:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// renamed over the target, and the folder itself is flushed. Creates missing
// folders. Returns false (and leaves the old file) when any step fails.
bool writeFileDurably(const QString &path, const QByteArray &bytes);

} // namespace zorvan::runner
