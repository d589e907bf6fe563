/*
 * Loads the bundled fonts once and switches the application's default family.
 */
#include "app/theme/app_fonts.h"

#include "app/theme/mono_tokens.h"
#include "app/theme/theme_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/resource_font.h"

#include <QFont>
#include <QGuiApplication>

namespace zorvan {

bool registerAppFonts()
{
    // The static's initializer runs once and its result is kept, so a failed load is not retried.
    static const bool registered = [] {
        bool ok = true;
        for (const char *file :
             {":/Zorvan/fonts/Outfit-400.ttf", ":/Zorvan/fonts/Outfit-500.ttf", ":/Zorvan/fonts/Outfit-600.ttf",
              ":/Zorvan/fonts/Outfit-700.ttf", ":/Zorvan/fonts/MPLUSRounded1c-900.ttf"}) {
            if (addResourceFont(QString::fromLatin1(file)) < 0) {
                appLogger(lcTheme()).warning(QStringLiteral("Unable to load the application font ")
                                             + QString::fromLatin1(file));
                // The loop goes on, so one bad file doesn't cost the other weights.
                ok = false;
            }
        }
        // Starting from the current font keeps its size and other attributes.
        QFont font = QGuiApplication::font();
        font.setFamily(QString::fromLatin1(kAppFontFamily));
        QGuiApplication::setFont(font);
        return ok;
    }();
    return registered;
}

} // namespace zorvan
