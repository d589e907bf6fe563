#pragma once

#include "engine/binary_messenger.h"

#include <QCoroTask>
#include <QString>

namespace zorvan {

// What the player reads of a local media file (the runner's
// "zorvan/media_probe"): its container opens, it has a length and its last
// second is there.
enum class MediaFileVerdict {
    complete,
    incomplete, // a media file whose end is missing (a cut download)
    notMedia, // no container the player reads: an error page, noise, zeros
    unknown, // the probe could not tell (no libmpv, no answer)
};

// Asks the runner to probe files, one call per file. UI thread.
class MediaFileProbe
{
public:
    explicit MediaFileProbe(engine::BinaryMessenger messenger);

    // Never throws: a failed call is `unknown` (logged).
    QCoro::Task<MediaFileVerdict> check(QString path) const;

private:
    engine::BinaryMessenger m_messenger;
};

} // namespace zorvan
