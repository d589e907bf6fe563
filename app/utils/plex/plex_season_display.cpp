/*
 * Settles the question by asking each source in turn, where the first definite answer wins. A
 * missing value, or a number a step does not test for, falls through to the next.
 */
#include "app/utils/plex/plex_season_display.h"

#include "app/utils/json/json_view.h"

namespace zorvan {

bool shouldShowPlexEpisodesDirectly(const QMap<QString, QString> &libraryPreferences, qsizetype seasonCount,
                                    const Json &showRaw)
{
    const std::optional<qint64> show = json_view::flexibleInt(json_view::member(showRaw, "flattenSeasons"));
    if (show == 1)
        return true;
    if (show == 0)
        return false;
    if (json_view::flexibleBool(json_view::member(showRaw, "skipChildren")))
        return true;
    // The preference is text, so it is wrapped as a Json string for the same flexibleInt to read.
    const auto preference = libraryPreferences.constFind(QStringLiteral("flattenSeasons"));
    const std::optional<qint64> library = preference == libraryPreferences.cend()
            ? std::nullopt
            : json_view::flexibleInt(Json(preference->toStdString()));
    if (library == 1)
        return true;
    if (seasonCount == 0)
        return true;
    // With preference 2, one season gives true and three give false.
    return library == 2 && seasonCount == 1;
}

} // namespace zorvan
