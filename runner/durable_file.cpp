/*
 * Wraps the application's throwing durable write so that callers get false and a logged warning
 * instead of a PreferenceStoreError.
 */
#include "runner/durable_file.h"

#include "app/services/settings/preference_store.h"
#include "app/utils/logging/app_logger.h"
#include "runner/runner_log.h"

#include <QDir>
#include <QFileInfo>

namespace zorvan::runner {

bool writeFileDurably(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    try {
        // The qualified name picks the outer namespace's function; unqualified, this would call
        // itself.
        zorvan::writeFileDurably(path, bytes);
        return true;
    } catch (const PreferenceStoreError &) {
        appLogger(lcRunner())
                .warning(QStringLiteral("Could not write %1").arg(path), errorText(std::current_exception()));
        return false;
    }
}

} // namespace zorvan::runner
