#pragma once

#include <QString>

namespace zorvan {

// Where a music queue was started from; the now-playing screen shows its label.
enum class MusicPlayContextKind { album, artist, mix, playlist, tracks };

struct MusicPlayContext
{
    QString label;
    MusicPlayContextKind kind = MusicPlayContextKind::tracks;
    bool operator==(const MusicPlayContext &) const = default;
};

} // namespace zorvan
