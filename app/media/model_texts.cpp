/*
 * Fetches the current translations anew on each call and keeps no text, so a later call follows a
 * language change.
 */
#include "app/media/model_texts.h"

#include "app/i18n/locale_settings.h"

namespace zorvan::media_detail {

QString unknownText() { return i18n::LocaleSettings::instance().currentTranslations().common()->unknown(); }

QString dolbyVisionProfileText(const QString &profile)
{
    return i18n::LocaleSettings::instance().currentTranslations().fileInfo()->dolbyVisionProfile({.profile = profile});
}

} // namespace zorvan::media_detail
