#pragma once

#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"
#include "app/live_tv/screens/tabs/guide_programs.h"

#include <optional>
#include <utility>

namespace zorvan {

class GuideTabState;

// The keys of the guide's one focus node: the arrows move the focus record
// through the time navigation bar and the grid, Select tunes a channel or
// activates a programme (on TV a held Select opens its details, as the
// context-menu key does), "f" toggles a channel's favourite mark and Back
// leaves the grid for the time bar, then the tab. Owned by its guide tab.
// UI thread only.
class GuideKeys
{
public:
    // The tab must outlive this object (it owns it).
    explicit GuideKeys(GuideTabState &tab) : m_tab(tab) {}

    KeyResult handleKeyEvent(const AppKeyEvent &event);
    // Drops a held Select (the guide lost the focus).
    void resetLongPress() { m_longPress.reset(); }

private:
    KeyResult handleTimeNavKey(int key);
    KeyResult handleGridKey(int key);
    KeyResult handleFocusedProgramSelectKey(const AppKeyEvent &event);
    KeyResult handleFocusedProgramContextMenuKey(const AppKeyEvent &event);
    bool navigateToAdjacentProgram(int channelIndex, bool forward);
    std::optional<std::pair<LiveTvChannel, GuideProgram>> focusedProgramTarget() const;

    GuideTabState &m_tab;
    DpadSelectLongPressController m_longPress;
};

} // namespace zorvan
