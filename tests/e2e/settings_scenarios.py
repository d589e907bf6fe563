"""A keyboard walk of the settings tab: its rows top to bottom, a sub-page
opened and left with the focus back on its row, the tab left for the rail and
found again on the row used last, Arrow Left from a row into the rail."""

from driver import StepFailed, starts_signed_in
from scenarios import AWAY, rail_is_wide, sign_in

# From Home along the rail: Libraries, its two rows, Live TV, Search,
# Downloads, then Settings.
RAIL_DOWNS_TO_SETTINGS = 7
# The settings column: 720 wide in the middle of the content beside the
# collapsed rail, from below the title to the bottom of the window.
SETTINGS_COLUMN = (330, 90, 1060, 716)
# The rows of the signed-in user with the fake's libraries, top to bottom:
# Appearance, Video Playback, Manage Libraries, Services, Live TV; Add
# connection, Profiles; the download location, Wi-Fi only, auto-remove;
# Video Player Controls, Video Player Navigation; the relay, Crash
# Reporting, Debug Logging, View Logs, Clear Image Cache, Reset Settings;
# Export, Import; About.
ROW_COUNT = 21


def column(s):
    return list(s.image().region(*SETTINGS_COLUMN, step=3))


def same_focus(a, b):
    """Whether two pictures of the column show the same row focused: at most
    a few sampled points differ clearly (the text's smoothing may vary)."""
    differing = sum(1 for p, q in zip(a, b) if max(abs(x - y) for x, y in zip(p, q)) > 48)
    return differing <= len(a) // 500


def open_settings_tab(s):
    with s.step("Left moves the focus into the rail; Down reaches Settings; Return opens the tab"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_SETTINGS)
        s.wait_settled("the rail settles")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the settings tab settles")
        s.screenshot("settings-01-appearance-focused")


@starts_signed_in
def scenario_settings_walk(s):
    """A new user with a Jellyfin server opens the settings tab by keys: the
    Appearance row has the focus; Down walks every row to About, the column
    scrolling along; Up comes back to Video Playback, whose page opens and
    closes with the focus back on it; Left goes to the rail and Return on
    Settings finds the same row again; Left from a row goes to the rail."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_settings_tab(s)
    first = column(s)
    with s.step("Down walks the rows to About; the column scrolls with the focus"):
        s.key("Down", "Down", "Down", "Down", "Down", "Down")
        s.wait_settled("the column settles at the Connections group")
        s.screenshot("settings-02-connections")
        s.key(*["Down"] * 6)
        s.wait_settled("the column settles at the shortcuts group")
        s.screenshot("settings-03-shortcuts")
        s.key(*["Down"] * (ROW_COUNT - 13))
        s.wait_settled("the column settles at the bottom")
        s.screenshot("settings-04-about")
        if same_focus(column(s), first):
            raise StepFailed("the column did not move while the focus went down the rows")
    with s.step("Up back to the top, Down to Video Playback"):
        s.key(*["Up"] * (ROW_COUNT - 1))
        s.wait_settled("the column settles at the top")
        s.key("Down")
        s.wait_settled("Video Playback has the focus")
        s.screenshot("settings-05-playback-focused")
    playback = column(s)
    if same_focus(playback, first):
        raise StepFailed("the focus did not move from Appearance to Video Playback")
    with s.step("Return opens the Video Playback page; Escape closes it with the focus back on its row"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the page opens", before)
        s.wait_settled("the page settles")
        s.screenshot("settings-06-playback-page")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the tab is back", before)
        s.wait_settled("the tab settles")
        s.screenshot("settings-07-back-on-playback")
        if not same_focus(column(s), playback):
            raise StepFailed("the tab came back with another row focused than Video Playback")
    with s.step("Left from the row goes to the rail; Return on Settings gives the focus back to Video Playback"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.wait_settled("the rail settles")
        s.screenshot("settings-08-rail")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the tab settles")
        s.screenshot("settings-09-playback-again")
        if not same_focus(column(s), playback):
            raise StepFailed("back on the tab another row than Video Playback has the focus")


SCENARIOS = {"settings_walk": scenario_settings_walk}
