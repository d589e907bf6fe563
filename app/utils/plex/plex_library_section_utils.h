#pragma once

#include "app/utils/json/json_view.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

// Where Plex answers keep the library section of an entry: a number member,
// or a path or query inside one of several key members.
namespace zorvan {

// "/(?:library|hubs)/sections/(\d+)", compiled once.
const QRegularExpression &plexLibrarySectionPathPattern();
// "[?&](?:librarySectionID|sectionID)=(\d+)", compiled once.
const QRegularExpression &plexLibrarySectionQueryPattern();

// An integer text as it is; "shared" and texts naming no section give none;
// else the section of the first path match, then of the first query match.
std::optional<qint64> plexLibrarySectionIdFromString(const std::optional<QString> &text);

// `librarySectionID`, else `targetLibrarySectionID` (numbers or numeric
// texts); else the first of `librarySectionKey`, `key` and `hubKey` that names
// a section. None for a null map.
template <JsonTree V>
std::optional<qint64> plexLibrarySectionIdFromJson(const V &map);

// The text form of `librarySectionTitle`; none when absent.
template <JsonTree V>
std::optional<QString> plexLibrarySectionTitleFromJson(const V &map);

} // namespace zorvan
