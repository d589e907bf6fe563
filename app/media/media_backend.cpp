/*
 * Looks an id up among the enum's own names, so no second table of ids has to be kept in step.
 */
#include "app/media/media_backend.h"

#include "app/utils/errors.h"

namespace zorvan {

MediaBackend mediaBackendFromId(const QString &id)
{
    if (const auto backend = enumFromName<MediaBackend>(id))
        return *backend;
    throw ArgumentError(QStringLiteral("Unknown MediaBackend id: ") + id, QStringLiteral("id"), id);
}

} // namespace zorvan
