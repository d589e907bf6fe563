#pragma once

#include "app/media/events/watch_state_notifier.h"
#include "app/utils/base_notifier.h"

namespace zorvan {

// A pending watch-state patch that has reached its server.
struct WatchPatchPromotion
{
    WatchPatchId patchId;
};

// The application context's broadcast of promoted patches (the offline watch sync
// promotes a queued action once the server kept it).
class WatchPatchPromotionNotifier : public BaseNotifier<WatchPatchPromotion>
{
public:
    // Logs "WatchPatchPromotionNotifier: promoting <id>" at debug level and broadcasts.
    void promote(const WatchPatchId &id);
};

} // namespace zorvan
