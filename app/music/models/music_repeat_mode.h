#pragma once

namespace zorvan {

// The repeat rule of the music queue; the screens cycle through the values in
// this order, wrapping from `one` to `off`.
enum class MusicRepeatMode { off, all, one };

inline MusicRepeatMode nextRepeatMode(MusicRepeatMode mode)
{
    switch (mode) {
    case MusicRepeatMode::off:
        return MusicRepeatMode::all;
    case MusicRepeatMode::all:
        return MusicRepeatMode::one;
    case MusicRepeatMode::one:
        break;
    }
    return MusicRepeatMode::off;
}

} // namespace zorvan
