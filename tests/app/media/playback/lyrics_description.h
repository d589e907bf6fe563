#pragma once

#include "app/media/playback/lyrics.h"

#include <QStringList>

#include <optional>

namespace zorvan::test {

// "synced" or "plain", then "text@start" for each line ("text" without a
// start); "<none>" for no lyrics.
inline QStringList describeLyrics(const std::optional<Lyrics> &lyrics)
{
    if (!lyrics)
        return {QStringLiteral("<none>")};
    QStringList out{lyrics->synced ? QStringLiteral("synced") : QStringLiteral("plain")};
    for (const LyricLine &line : lyrics->lines)
        out.append(line.startMs ? line.text + u'@' + QString::number(*line.startMs) : line.text);
    return out;
}

} // namespace zorvan::test
