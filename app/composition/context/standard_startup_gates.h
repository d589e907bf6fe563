#pragma once

#include "app/services/startup/startup_gates.h"

namespace zorvan {

class AppContext;

// The recovery over a context: its transfer manager (made then when the
// download engine does not exist yet) cancels its tasks and forgets their
// records; the downloads are failed by failActiveDownloadsForStorageFull.
DownloadStorageRecovery contextDownloadStorageRecovery(AppContext &context);

// What the real gates need besides the context.
struct StartupGateServices
{
    WindowManager *windowManager = nullptr;
    TvDetectionService *tvDetection = nullptr;
    AndroidExitDiagnostics *markers = nullptr;
    // The main view, whose display sizes the image cache.
    QWindow *view = nullptr;
};

// The gates over an application context.
StartupGateActions standardStartupGates(AppContext &context, StartupGateServices services);

} // namespace zorvan
