#pragma once

#include <QString>

#include <optional>

// The names of the download folder layout: how a title or an id from a server
// becomes one folder or file name that stays inside its folder on every
// platform.
namespace zorvan {

// The longest a title part of a name may be, in UTF-8 bytes; the rest of a
// name ("S01E02 - ", " (2017)", ".mkv", ".part") fits within kMaxNameBytes.
inline constexpr qsizetype kMaxTitleNameBytes = 150;
// The longest a folder or file name may be, in UTF-8 bytes.
inline constexpr qsizetype kMaxNameBytes = 255;

// A title as a name: `<>:"/\|?*` removed, the dots at both ends removed, the
// other dots made "_", white space trimmed; then control characters removed,
// a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 in any case)
// followed by "_", and the text cut to kMaxTitleNameBytes on a character
// boundary. Empty when nothing is left.
QString sanitizeDownloadFileName(const QString &title);

// The sanitised title, with " (<year>)" when a year is known; the title part
// is `fallbackId` (as an id name) when the title sanitises to nothing.
QString formatDownloadTitleWithYear(const QString &title, std::optional<int> year, const QString &fallbackId);

// A server's id or an item's id as a name: [A-Za-z0-9._-] kept, every other
// UTF-8 byte percent-encoded ("%2F"), "." and ".." encoded whole, a device
// name's last character encoded; past kMaxTitleNameBytes, the start followed
// by "~" and a digest of the whole id. Different ids give different names.
QString downloadIdName(const QString &id);

// A file extension from a server as a name: itself when it is 1 to 10
// letters and digits, else `fallback`.
QString downloadExtension(const QString &extension, const QString &fallback);

// A number in decimal with at least two digits ("01", "10", "100").
QString twoDigitNumber(int value);

// Whether `name` (without path) is a reserved device name of Windows, by the
// part before its first dot, in any case.
bool isReservedDeviceName(const QString &name);

// Whether `path` lies strictly inside `root` by their cleaned absolute forms
// (the root itself does not).
bool pathLiesInside(const QString &path, const QString &root);

} // namespace zorvan
