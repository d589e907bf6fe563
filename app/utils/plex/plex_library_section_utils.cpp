/*
 * Finds the library section of a Plex entry from its JSON members. Numeric members are tried
 * first, then key texts, which plexLibrarySectionIdFromString reads as a plain integer, a path or
 * a query. Each step that yields no number falls through to the next.
 */
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

const QRegularExpression &plexLibrarySectionPathPattern()
{
    static const QRegularExpression pattern(QStringLiteral("/(?:library|hubs)/sections/(\\d+)"));
    return pattern;
}

const QRegularExpression &plexLibrarySectionQueryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[?&](?:librarySectionID|sectionID)=(\\d+)"));
    return pattern;
}

std::optional<qint64> plexLibrarySectionIdFromString(const std::optional<QString> &text)
{
    if (!text || *text == QLatin1String("shared"))
        return std::nullopt;
    bool ok = false;
    const qint64 whole = text->toLongLong(&ok, 10);
    if (ok)
        return whole;
    // The path outranks the query: "/library/sections/3/all?sectionID=7" gives 3. Digits too large
    // for 64 bits leave `ok` false, and the next pattern is tried.
    for (const QRegularExpression *pattern : {&plexLibrarySectionPathPattern(), &plexLibrarySectionQueryPattern()}) {
        const QRegularExpressionMatch match = pattern->match(*text);
        if (!match.hasMatch())
            continue;
        const qint64 id = match.capturedView(1).toLongLong(&ok, 10);
        if (ok)
            return id;
    }
    return std::nullopt;
}

template <JsonTree V>
std::optional<qint64> plexLibrarySectionIdFromJson(const V &map)
{
    if (json_view::isNull(map))
        return std::nullopt;
    for (const char *key : {"librarySectionID", "targetLibrarySectionID"}) {
        // The test is for presence, not for a nonzero number, so an id of 0 is returned too.
        if (const std::optional<qint64> id = json_view::flexibleInt(json_view::member(map, key)))
            return id;
    }
    // A key that names no section, such as "/library/metadata/55", does not end the search; the
    // next member is read.
    for (const char *key : {"librarySectionKey", "key", "hubKey"}) {
        if (const std::optional<qint64> id =
                    plexLibrarySectionIdFromString(json_view::textOf(json_view::member(map, key))))
            return id;
    }
    return std::nullopt;
}

template <JsonTree V>
std::optional<QString> plexLibrarySectionTitleFromJson(const V &map)
{
    return json_view::textOf(json_view::member(map, "librarySectionTitle"));
}

// The template bodies live in this source file, so other files can link only against the tree
// types instantiated here. A further JsonTree type needs its own pair of lines.
template std::optional<qint64> plexLibrarySectionIdFromJson<Json>(const Json &);
template std::optional<qint64> plexLibrarySectionIdFromJson<JsonValue>(const JsonValue &);
template std::optional<QString> plexLibrarySectionTitleFromJson<Json>(const Json &);
template std::optional<QString> plexLibrarySectionTitleFromJson<JsonValue>(const JsonValue &);

} // namespace zorvan
