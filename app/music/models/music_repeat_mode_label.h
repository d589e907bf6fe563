#pragma once

#include "app/music/models/music_repeat_mode.h"

#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// The label of a repeat mode: "Repeat", "Repeat all" or "Repeat one".
QString repeatModeLabel(MusicRepeatMode mode, const i18n::Translations &texts);

} // namespace zorvan
