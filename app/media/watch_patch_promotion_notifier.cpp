/*
 * Logs the id of a promoted patch at debug level, then hands it to notify() wrapped in a
 * WatchPatchPromotion.
 */
#include "app/media/watch_patch_promotion_notifier.h"

#include "app/media/media_log.h"
#include "app/utils/app_logger.h"

namespace zorvan {

void WatchPatchPromotionNotifier::promote(const WatchPatchId &id)
{
    appLogger(lcMedia()).debug(QStringLiteral("WatchPatchPromotionNotifier: promoting ") + id.toString());
    notify(WatchPatchPromotion{id});
}

} // namespace zorvan
