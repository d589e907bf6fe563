#pragma once

#include <QStringView>

#include <optional>

namespace zorvan {

// XMLTV date-times: "YYYYMMDDhhmm[ss]" and further digits, then an optional
// zone "+hhmm", "-hh:mm" or "+hh" (anything else after the digits means UTC).
struct XmltvTime
{
    // Milliseconds since the epoch, or none for a text that is not a valid
    // date-time or whose zone lies beyond 18 hours.
    static std::optional<qint64> parse(QStringView text);
};

} // namespace zorvan
