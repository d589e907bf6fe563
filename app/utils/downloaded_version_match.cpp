/*
 * Decides whether a stored download satisfies a request, by source id or by list index.
 */
#include "app/utils/downloaded_version_match.h"

namespace zorvan {

bool downloadedVersionMatches(const DownloadedVersion &stored, std::optional<int> mediaIndex,
                              const std::optional<QString> &mediaSourceId)
{
    const QString requested = mediaSourceId.value_or(QString()).trimmed();
    const QString storedId = stored.mediaSourceId.value_or(QString());
    if (!requested.isEmpty() && !storedId.isEmpty())
        return requested == storedId;
    // Without a requested index, an id present on one side only still ends in a match.
    if (mediaIndex && qint64(*mediaIndex) != stored.mediaIndex)
        return false;
    return true;
}

} // namespace zorvan
