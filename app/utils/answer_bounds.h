#pragma once

#include "app/utils/export.h"

#include <QString>

#include <optional>

namespace zorvan {

class AppLogger;

// What an answer from outside (a media server, Seerr, a tracker, a catalogue)
// may make the program keep. A lying server can answer any number of entries
// and texts of any length; each bound here is far past what a real one sends,
// and the program takes no more: a list is cut where the request's limit, or
// the bound, is reached (the rest dropped and logged once per answer), a text
// a screen shows is cut to its length.
namespace answer_bounds {

// Entries of a list asked for without a limit of its own (a season's
// episodes, an album's tracks, a folder, a full listing of a library).
inline constexpr qsizetype kMaxListEntries = 50'000;
// Entries of one page of a paged list whose service sets the page size (a
// Seerr or a tracker page: 20 to 100 each).
inline constexpr qsizetype kMaxPageEntries = 500;
// Libraries (the views, sections) of one server or account.
inline constexpr qsizetype kMaxLibraries = 200;
// Entries of a list inside one entry: an item's genres, people, studios,
// tags, a catalogue entry's seasons or related titles.
inline constexpr qsizetype kMaxNestedEntries = 500;
// A name or a title a screen shows, in UTF-16 units.
inline constexpr qsizetype kMaxNameLength = 1'000;
// An overview, a biography, a tagline.
inline constexpr qsizetype kMaxTextLength = 20'000;
// A record of a decoded answer is kept as decoded (the whole answer's
// document with it) only while the answer is smaller than this; from a larger
// one, a copy of the record is kept, its texts cut to kMaxTextLength.
inline constexpr qsizetype kMaxSharedDocumentBytes = 8LL * 1024 * 1024;

// How many entries to take of a list answered to a request that asked for
// `asked` (none, or none that makes sense: kMaxListEntries).
constexpr qsizetype entriesToTake(std::optional<qsizetype> asked)
{
    return asked && *asked > 0 && *asked < kMaxListEntries ? *asked : kMaxListEntries;
}

// Logs, once for an answer, that it held `answered` entries of `what` where
// `taken` were taken.
APP_EXPORT void logDroppedEntries(const AppLogger &logger, const QString &what, qsizetype taken, qsizetype answered);

// `text` cut to at most `max` UTF-16 units, never inside a surrogate pair.
APP_EXPORT QString cut(QString text, qsizetype max);
APP_EXPORT std::optional<QString> cut(std::optional<QString> text, qsizetype max);

} // namespace answer_bounds

} // namespace zorvan
