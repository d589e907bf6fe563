#pragma once

#include "app/utils/clock.h"

#include <QtGlobal>

namespace zorvan {

// The one clock of the sync engine: wall-clock milliseconds since the Unix
// epoch. Anchors, message timestamps and the host clock offset are read on it.
inline qint64 watchTogetherSystemNowMs(const Clock &clock = appClock())
{
    return clock.nowMs();
}

} // namespace zorvan
