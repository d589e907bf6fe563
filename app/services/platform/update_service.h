#pragma once

#include <QCoroTask>
#include <QVariantMap>

#include <optional>

namespace zorvan {

class PreferenceStore;

// Newer versions of the application. This build has no source of update
// information: the check answers none.
class UpdateService
{
public:
    static QString skippedVersionKey() { return QStringLiteral("update_skipped_version"); }

    // The update information ("hasUpdate", "latestVersion", "releaseUrl",
    // "currentVersion"), or none.
    static QCoro::Task<std::optional<QVariantMap>> performUpdateCheck();
    // Stores `version` as the one the user skipped.
    static QCoro::Task<void> skipVersion(PreferenceStore &store, QString version);
};

} // namespace zorvan
