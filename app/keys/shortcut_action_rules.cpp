/*
 * Answers what the rest of the player asks about a shortcut action: its label, whether a held key
 * repeats it, and which permission it needs. Each answer depends only on the arguments, and the
 * three yes-or-no rules are independent of each other, so a new action has to be considered in
 * every one.
 */
#include "app/keys/shortcut_action_rules.h"

#include "app/i18n/translations.h"

namespace zorvan {

// The small and large seeks share one text per direction and differ only in the number put into
// it: with 10 and 30 seconds, seekForward is labelled with 10 and seekForwardLarge with 30. The
// subtitle seeks take no seconds.
QString shortcutActionLabel(const i18n::Translations &texts, ShortcutAction action, int seekTimeSmall,
                            int seekTimeLarge)
{
    using A = ShortcutAction;
    const auto *t = texts.hotkeys()->actions();
    switch (action) {
    case A::playPause:
        return t->playPause();
    case A::volumeUp:
        return t->volumeUp();
    case A::volumeDown:
        return t->volumeDown();
    case A::seekForward:
        return t->seekForward({.seconds = seekTimeSmall});
    case A::seekBackward:
        return t->seekBackward({.seconds = seekTimeSmall});
    case A::seekForwardLarge:
        return t->seekForward({.seconds = seekTimeLarge});
    case A::seekBackwardLarge:
        return t->seekBackward({.seconds = seekTimeLarge});
    case A::fullscreenToggle:
        return t->fullscreenToggle();
    case A::muteToggle:
        return t->muteToggle();
    case A::subtitleToggle:
        return t->subtitleToggle();
    case A::audioTrackNext:
        return t->audioTrackNext();
    case A::subtitleTrackNext:
        return t->subtitleTrackNext();
    case A::chapterNext:
        return t->chapterNext();
    case A::chapterPrevious:
        return t->chapterPrevious();
    case A::episodeNext:
        return t->episodeNext();
    case A::episodePrevious:
        return t->episodePrevious();
    case A::speedIncrease:
        return t->speedIncrease();
    case A::speedDecrease:
        return t->speedDecrease();
    case A::speedReset:
        return t->speedReset();
    case A::zoomIn:
        return t->zoomIn();
    case A::zoomOut:
        return t->zoomOut();
    case A::zoomReset:
        return t->zoomReset();
    case A::subSeekNext:
        return t->subSeekNext();
    case A::subSeekPrev:
        return t->subSeekPrev();
    case A::shaderToggle:
        return t->shaderToggle();
    case A::skipMarker:
        return t->skipMarker();
    case A::screenshot:
        return t->screenshot();
    }
    // For a value no case matches, the stored id stands in for a label.
    return shortcutActionId(action);
}

// The repeating actions move by a step, so holding the key keeps moving. A toggle would flip back
// and forth while held, and a reset gains nothing from running twice. An action not listed does
// not repeat.
bool shortcutAllowsRepeat(ShortcutAction action)
{
    using A = ShortcutAction;
    switch (action) {
    case A::volumeUp:
    case A::volumeDown:
    case A::seekForward:
    case A::seekBackward:
    case A::seekForwardLarge:
    case A::seekBackwardLarge:
    case A::speedIncrease:
    case A::speedDecrease:
    case A::zoomIn:
    case A::zoomOut:
    case A::subSeekNext:
    case A::subSeekPrev:
        return true;
    default:
        return false;
    }
}

// Covers what changes the playback position, speed or play state. Volume, tracks, zoom and the
// like are not listed and give false, as will a new action until it is added here. The episode
// actions also give false, because shortcutNeedsItemNavigation() covers them.
bool shortcutNeedsPlaybackControl(ShortcutAction action)
{
    using A = ShortcutAction;
    switch (action) {
    case A::playPause:
    case A::seekForward:
    case A::seekBackward:
    case A::seekForwardLarge:
    case A::seekBackwardLarge:
    case A::chapterNext:
    case A::chapterPrevious:
    case A::speedIncrease:
    case A::speedDecrease:
    case A::speedReset:
    case A::subSeekNext:
    case A::subSeekPrev:
    case A::skipMarker:
        return true;
    default:
        return false;
    }
}

bool shortcutNeedsItemNavigation(ShortcutAction action)
{
    return action == ShortcutAction::episodeNext || action == ShortcutAction::episodePrevious;
}

} // namespace zorvan
