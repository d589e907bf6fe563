/*
 * Maps shortcut actions to their stored ids and back, and gives the key each one starts with. Both
 * id directions read one table indexed by the enumerator's number, so that table has to follow the
 * enum's declaration order. The default keys come from a separate switch that does not depend on
 * the order.
 */
#include "app/keys/shortcut_action.h"

namespace zorvan {

namespace {

// Entry i belongs to the enumerator numbered i: "volume_up" at index 1 is volumeUp. A new action's
// id takes the same place here as in the enum. Once an id has been stored, changing its string
// means the stored one no longer matches.
constexpr std::array<const char *, 27> kIds = {
        "play_pause",         "volume_up",           "volume_down",       "seek_forward",     "seek_backward",
        "seek_forward_large", "seek_backward_large", "fullscreen_toggle", "mute_toggle",      "subtitle_toggle",
        "audio_track_next",   "subtitle_track_next", "chapter_next",      "chapter_previous", "episode_next",
        "episode_previous",   "speed_increase",      "speed_decrease",    "speed_reset",      "zoom_in",
        "zoom_out",           "zoom_reset",          "sub_seek_next",     "sub_seek_prev",    "shader_toggle",
        "skip_marker",        "screenshot",
};
// Compares the counts only; two swapped ids would still compile and give each action the other's
// id.
static_assert(kIds.size() == enumCount<ShortcutAction>());

HotKey plain(PhysicalKey key)
{
    return {key, {}};
}
HotKey with(HotKeyModifier modifier, PhysicalKey key)
{
    return {key, {modifier}};
}

} // namespace

QString shortcutActionId(ShortcutAction action)
{
    return QString::fromLatin1(kIds[size_t(action)]);
}

// Scans the table for an exact, case-sensitive match and casts the index back to the enum. An
// unknown or empty id gives nullopt, so the caller decides what happens to it.
std::optional<ShortcutAction> shortcutActionFromId(const QString &id)
{
    for (size_t i = 0; i < kIds.size(); ++i) {
        if (id == QLatin1String(kIds[i]))
            return ShortcutAction(i);
    }
    return std::nullopt;
}

// No two actions share the same key and modifiers: the right arrow alone seeks, with shift it
// seeks far, with control it moves to the next subtitle. Keep a new default distinct too.
HotKey defaultHotKey(ShortcutAction action)
{
    using K = PhysicalKey;
    using M = HotKeyModifier;
    switch (action) {
    case ShortcutAction::playPause:
        return plain(K::space());
    case ShortcutAction::volumeUp:
        return plain(K::arrowUp());
    case ShortcutAction::volumeDown:
        return plain(K::arrowDown());
    case ShortcutAction::seekForward:
        return plain(K::arrowRight());
    case ShortcutAction::seekBackward:
        return plain(K::arrowLeft());
    case ShortcutAction::seekForwardLarge:
        return with(M::shift, K::arrowRight());
    case ShortcutAction::seekBackwardLarge:
        return with(M::shift, K::arrowLeft());
    case ShortcutAction::fullscreenToggle:
        return plain(K::letter('f'));
    case ShortcutAction::muteToggle:
        return plain(K::letter('m'));
    case ShortcutAction::subtitleToggle:
        return plain(K::letter('v'));
    case ShortcutAction::audioTrackNext:
        return plain(K::letter('a'));
    case ShortcutAction::subtitleTrackNext:
        return plain(K::letter('j'));
    case ShortcutAction::chapterNext:
        return plain(K::pageDown());
    case ShortcutAction::chapterPrevious:
        return plain(K::pageUp());
    case ShortcutAction::episodeNext:
        return plain(K::letter('n'));
    case ShortcutAction::episodePrevious:
        return plain(K::letter('p'));
    case ShortcutAction::speedIncrease:
        return plain(K::bracketRight());
    case ShortcutAction::speedDecrease:
        return plain(K::bracketLeft());
    case ShortcutAction::speedReset:
        return plain(K::backspace());
    case ShortcutAction::zoomIn:
        return with(M::alt, K::equal());
    case ShortcutAction::zoomOut:
        return with(M::alt, K::minus());
    case ShortcutAction::zoomReset:
        return with(M::alt, K::digit(0));
    case ShortcutAction::subSeekNext:
        return with(M::control, K::arrowRight());
    case ShortcutAction::subSeekPrev:
        return with(M::control, K::arrowLeft());
    case ShortcutAction::shaderToggle:
        return plain(K::letter('g'));
    case ShortcutAction::skipMarker:
        return plain(K::letter('s'));
    case ShortcutAction::screenshot:
        return with(M::shift, K::letter('s'));
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return plain(K::space());
}

} // namespace zorvan
