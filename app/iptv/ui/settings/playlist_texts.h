#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QString>

#include <optional>

// The texts the playlist screens show about playlists and their guide
// sources (IptvCopy has those of counts and loads), in the words of the
// texts given.
namespace zorvan {

namespace i18n {
class Translations;
}

// "Xtream Codes" or "M3U playlist".
QString playlistKindText(const i18n::Translations &texts, PlaylistKind kind);

// How long ago `at` was, seen at `now` (both ms): "Never", "Just now" (also
// for the future), "n min ago", "nh ago", "1 day ago", "n days ago".
QString relativeAge(const i18n::Translations &texts, std::optional<qint64> at, qint64 now);
// The engine's stored texts for a guide that matched none of the playlist's
// channels, on a source or on the playlist: not a fault to show in red.
bool isSoft(const QString &error);
// What an error reads as: the soft guide errors as "No guide information for
// these channels", every other as it is.
QString shownError(const i18n::Translations &texts, const QString &error);
// "None", else "+"/"−" (U+2212), the hours, "h" and the minutes when there
// are any: +0h 30m, −1h 30m, +12h.
QString offsetLabel(const i18n::Translations &texts, int minutes);
// The auto-refresh interval: "Off", "Every 6 hours", "Every 12 hours", "Every 24 hours".
QString autoRefreshText(const i18n::Translations &texts, AutoRefresh value);
// A count with the thousands grouping of US English.
QString groupedCount(qint64 count);

// The label of each guide source, in order: "Provider guide" for the
// provider's, else the address's host ("Guide" when it has none), numbered
// " (k)" among the user guides sharing a host.
QStringList guideSourceLabels(const i18n::Translations &texts, const QList<EpgSource> &sources);
// A guide source's one-line status at `now`.
QString guideSourceStatus(const i18n::Translations &texts, const EpgSource &source, qint64 now);

} // namespace zorvan
