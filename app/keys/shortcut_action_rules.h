#pragma once

#include "app/keys/shortcut_action.h"

#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// The action's name in the current texts; the seek actions name their seconds.
QString shortcutActionLabel(const i18n::Translations &texts, ShortcutAction action, int seekTimeSmall,
                            int seekTimeLarge);

// Whether a held key (its key-repeat events) runs the action again.
bool shortcutAllowsRepeat(ShortcutAction action);
// Whether the action runs only while this viewer may control playback (a
// watch-together guest may not).
bool shortcutNeedsPlaybackControl(ShortcutAction action);
// Whether the action runs only while this viewer may move to another item.
bool shortcutNeedsItemNavigation(ShortcutAction action);

} // namespace zorvan
