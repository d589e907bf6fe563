/*
 * Loads the icon fonts from the resources, logging a warning for one that fails.
 */
#include "app/utils/material_icons.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"
#include "app/utils/resource_font.h"

namespace zorvan {

bool registerIconFonts()
{
    // The initializer of this static runs once even with concurrent callers; a failure is
    // remembered too, so later calls do not try again.
    static const bool registered = [] {
        bool ok = true;
        for (const char *file : {":/Zorvan/fonts/MaterialSymbolsRounded-Filled.ttf",
                                 ":/Zorvan/fonts/MaterialSymbolsRounded-Outlined.ttf"}) {
            if (addResourceFont(QString::fromLatin1(file)) < 0) {
                appLogger(lcCore()).warning(QStringLiteral("Unable to load the icon font ")
                                            + QString::fromLatin1(file));
                ok = false;
            }
        }
        return ok;
    }();
    return registered;
}

} // namespace zorvan
