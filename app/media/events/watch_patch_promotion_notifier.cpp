/*
 * Wraps a patch id in a promotion event and broadcasts it, logging the id first for tracing.
 */
#include "app/media/events/watch_patch_promotion_notifier.h"

#include "app/media/media_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

void WatchPatchPromotionNotifier::promote(const WatchPatchId &id)
{
    appLogger(lcMedia()).debug(QStringLiteral("WatchPatchPromotionNotifier: promoting ") + id.toString());
    notify(WatchPatchPromotion{id});
}

} // namespace zorvan
