#pragma once

#include "app/database/tables.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorvan {

class DownloadManagerService;

// Carries the pinned Plex metadata of downloads across a sign-out and a later
// sign-in. At sign-out every Plex download's metadata moves from its owners'
// Plex profile scopes into the server's transfer scope, without personal
// watch state, and the record points there; when a profile's ownership loads
// again, the transferred records it owns move into that profile's scope.
// Files, status and paths of the downloads are never touched. Each record's
// writes are one transaction; an error ends the step and reaches the caller,
// records handled before it keep their new state. A member of
// DownloadManagerService; UI thread only.
class DownloadLogoutTransfer
{
public:
    explicit DownloadLogoutTransfer(DownloadManagerService &engine) : m_engine(engine) {}

    // Before the owner rows are cleared at sign-out.
    QCoro::Task<void> preparePlexMetadataForLogoutTransfer();
    // After the profile adopted the ownerless records; `isStillActive` is asked
    // before the first record and before each one, and stops the step.
    QCoro::Task<void> adoptTransferredPlexMetadataForProfile(QString profileId, std::function<bool()> isStillActive);

    // The record's rating key, parent and grandparent keys: those present, each once.
    static QStringList downloadKeysOf(const db::DownloadedMediaItem &record);

private:
    DownloadManagerService &m_engine;
};

} // namespace zorvan
