#include "app/media/watch_patch_promotion_notifier.h"

#include "app/utils/app_logger.h"

namespace zorvan {

void WatchPatchPromotionNotifier::promote(const WatchPatchId &id)
{
    appLogger().debug(QStringLiteral("WatchPatchPromotionNotifier: promoting ") + id.toString());
    notify(WatchPatchPromotion{id});
}

} // namespace zorvan
