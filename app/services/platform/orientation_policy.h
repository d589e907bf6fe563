#pragma once

namespace zorvan {

// The handheld system's orientation and system-bar requests. A desktop window
// has neither, so every request does nothing here.
class OrientationHelper
{
public:
    // Shows the top and bottom system overlays again, then goes edge to edge.
    void restoreSystemUI() {}
    // Portrait up and down on a phone, all four orientations otherwise.
    void restoreDefaultOrientationsFor(bool phone) { (void)phone; }
};

// The application's orientation policy: it restores the default orientations
// when the window's phone flag changes, but only while no player screen is
// open (a player screen manages the orientations itself). One per running
// application. UI thread only.
class OrientationPolicy
{
public:
    explicit OrientationPolicy(OrientationHelper helper = {}) : m_helper(helper) {}

    int openPlayerCount() const { return m_openPlayers; }
    // A player screen opens, and closes (a close without an open is ignored).
    void playerOpened() { ++m_openPlayers; }
    void playerClosed()
    {
        if (m_openPlayers > 0)
            --m_openPlayers;
    }
    // Returns whether the default orientations were restored.
    bool phoneChanged(bool phone)
    {
        if (m_openPlayers > 0)
            return false;
        m_helper.restoreDefaultOrientationsFor(phone);
        return true;
    }
    OrientationHelper &helper() { return m_helper; }

private:
    OrientationHelper m_helper;
    int m_openPlayers = 0;
};

} // namespace zorvan
