#pragma once

#include "app/keys/key_event.h"

namespace zorvan::test {

// A key event as the remotes' simulator sends it (directional pad, synthetic).
inline AppKeyEvent syntheticKey(int logicalKey, KeyEventKind kind = KeyEventKind::down)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = KeyDevice::dpad;
    event.synthetic = true;
    return event;
}

} // namespace zorvan::test
