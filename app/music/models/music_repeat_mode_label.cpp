/*
 * Maps a repeat mode to its translated label, with `off` leaving the switch to reach the plain
 * "repeat" text.
 */
#include "app/music/models/music_repeat_mode_label.h"

#include "app/i18n/translations.h"

namespace zorvan {

QString repeatModeLabel(MusicRepeatMode mode, const i18n::Translations &texts)
{
    switch (mode) {
    case MusicRepeatMode::off:
        break;
    case MusicRepeatMode::all:
        return texts.music()->repeatAll();
    case MusicRepeatMode::one:
        return texts.music()->repeatOne();
    }
    return texts.music()->repeat();
}

} // namespace zorvan
