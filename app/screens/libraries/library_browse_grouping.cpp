/*
 * Decides which groupings a library's browse tab offers, which one it starts with, and how each
 * maps to a type id, a label and a sort type. A grouping is a plain word such as "movies", and the
 * functions here share that vocabulary, so a new word has to be added to each of them.
 * normalizeLibraryBrowseGrouping ties the options and the default together and turns any word into
 * one the library offers.
 */
#include "app/screens/libraries/library_browse_grouping.h"

#include "app/i18n/translations.h"
#include "app/utils/enum_names.h"

namespace zorvan {

namespace {

const QString kAll = QStringLiteral("all");
const QString kFolders = QStringLiteral("folders");

} // namespace

QStringList libraryBrowseGroupingOptions(const MediaLibrary &library, bool foldersAvailable)
{
    // Tested before the kind, so a shared library gets the same list whatever its kind, and no
    // folders even when they are available.
    if (library.isShared)
        return {kAll, QStringLiteral("movies"), QStringLiteral("shows"), QStringLiteral("seasons"),
                QStringLiteral("episodes")};
    QStringList options;
    switch (library.kind) {
    case MediaKind::show:
        options = {QStringLiteral("shows"), QStringLiteral("seasons"), QStringLiteral("episodes")};
        break;
    case MediaKind::movie:
        options = {QStringLiteral("movies")};
        break;
    case MediaKind::artist:
        options = {QStringLiteral("artists"), QStringLiteral("albums"), QStringLiteral("tracks")};
        break;
    default:
        options = {kAll};
        break;
    }
    // Added last, so that the first option stays the kind's own: a movie library gives "movies",
    // then "folders".
    if (foldersAvailable)
        options.append(kFolders);
    return options;
}

QString defaultLibraryBrowseGrouping(const MediaLibrary &library, bool foldersAvailable)
{
    if (library.isShared)
        return kAll;
    switch (library.kind) {
    case MediaKind::show:
        return QStringLiteral("shows");
    case MediaKind::movie:
        return QStringLiteral("movies");
    case MediaKind::artist:
        return QStringLiteral("artists");
    case MediaKind::clip:
        // The options hold "folders" under the same flag, so both functions must be given the same
        // value.
        return foldersAvailable ? kFolders : kAll;
    default:
        return kAll;
    }
}

QString normalizeLibraryBrowseGrouping(const MediaLibrary &library, const QString &grouping, bool foldersAvailable)
{
    const QStringList options = libraryBrowseGroupingOptions(library, foldersAvailable);
    // A word that does not fit is replaced: "seasons" on a movie library becomes "movies", and
    // "folders" on a clip library without folders becomes "all".
    if (options.contains(grouping))
        return grouping;
    const QString fallback = defaultLibraryBrowseGrouping(library, foldersAvailable);
    if (options.contains(fallback))
        return fallback;
    // Every default above is among its library's options, so this is reached only if the two
    // functions come to disagree.
    return options.isEmpty() ? kAll : options.first();
}

QString libraryGroupingTypeId(const QString &grouping)
{
    static const QHash<QString, QString> ids{
            {QStringLiteral("movies"), QStringLiteral("1")},  {QStringLiteral("shows"), QStringLiteral("2")},
            {QStringLiteral("seasons"), QStringLiteral("3")}, {QStringLiteral("episodes"), QStringLiteral("4")},
            {QStringLiteral("artists"), QStringLiteral("8")}, {QStringLiteral("albums"), QStringLiteral("9")},
            {QStringLiteral("tracks"), QStringLiteral("10")}};
    // "all", "folders" and unknown words have no entry and give an empty string.
    return ids.value(grouping);
}

QString libraryGroupingLabel(const i18n::Translations &texts, const QString &grouping)
{
    const auto *labels = texts.libraries()->groupings();
    if (grouping == QLatin1String("movies"))
        return labels->movies();
    if (grouping == QLatin1String("shows"))
        return labels->shows();
    if (grouping == QLatin1String("seasons"))
        return labels->seasons();
    if (grouping == QLatin1String("episodes"))
        return labels->episodes();
    if (grouping == QLatin1String("artists"))
        return labels->artists();
    if (grouping == QLatin1String("albums"))
        return labels->albums();
    if (grouping == QLatin1String("tracks"))
        return labels->tracks();
    if (grouping == kFolders)
        return labels->folders();
    // Also the label of any word not matched above, so an unknown grouping reads as "all".
    return labels->all();
}

QString librarySortOptionsType(const MediaLibrary &library, const QString &grouping)
{
    // Only albums and tracks have a sort type of their own. The rest use the library's kind:
    // episodes in a show library give the name of the show kind, not one for episodes.
    if (grouping == QLatin1String("albums"))
        return QStringLiteral("album");
    if (grouping == QLatin1String("tracks"))
        return QStringLiteral("track");
    return enumName(library.kind);
}

} // namespace zorvan
