#pragma once

#include "app/keys/key_event.h"

namespace zorvan::test {

// A key event of this key and kind, from no particular device.
inline AppKeyEvent plainKey(int logicalKey, KeyEventKind kind = KeyEventKind::down)
{
    return AppKeyEvent{.kind = kind, .logicalKey = logicalKey};
}

} // namespace zorvan::test
