/*
 * Keeps one notifier for the whole process, created on first use, which logs the id of a promoted
 * patch before passing it on through notify.
 */
#include "app/utils/watch_patch_promotion_notifier.h"

#include "app/media/media_log.h"
#include "app/utils/app_logger.h"

namespace zorvan {

WatchPatchPromotionNotifier &WatchPatchPromotionNotifier::instance()
{
    static WatchPatchPromotionNotifier notifier;
    return notifier;
}

void WatchPatchPromotionNotifier::promote(const WatchPatchId &id)
{
    appLogger(lcMedia()).debug(QStringLiteral("WatchPatchPromotionNotifier: promoting ") + id.toString());
    notify(WatchPatchPromotion{id});
}

} // namespace zorvan
