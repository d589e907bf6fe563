#pragma once

#include "app/utils/json.h"

#include <QDateTime>
#include <QString>

namespace zorvan {

// A named player configuration text the user saved.
struct MpvPreset
{
    QString name;
    QString text;
    QDateTime createdAt; // local time

    friend bool operator==(const MpvPreset &, const MpvPreset &) = default;

    // {"name", "text", "createdAt": local ISO-8601 text without zone}.
    Json toJson() const;
    // Needs all three members as texts and a parseable "createdAt"; throws
    // std::invalid_argument otherwise. The older form, with "entries" (a list
    // of {"key", "value", "isEnabled"}) instead of "text", reads with the
    // text those entries make: "key=value" lines, "#key=value" for a disabled one.
    static MpvPreset fromJson(const Json &json);
};

// ISO-8601 text of a date-time: date, "T", hours:minutes:seconds, "." and the
// milliseconds; "Z" appended for UTC, nothing for local time.
QString isoDateTimeText(const QDateTime &dateTime);

} // namespace zorvan
