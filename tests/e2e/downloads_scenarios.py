"""Walks of the downloads tab."""

from driver import StepFailed
from scenarios import AWAY, rail_is_wide, sign_in

# The downloads tab at 1280x720: its four chips in the app bar, the Manage
# tab's centred "No downloads" and, below the app bar, the page under it.
CHIPS = (100, 12, 620, 52)
CENTRE_TEXT = (560, 360, 800, 420)
PAGE_BELOW_CHIPS = (100, 120, 1270, 340)


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def scenario_downloads_empty(s):
    """A new user with nothing downloaded opens the downloads tab with the
    keys, sees its chips and "No downloads", and walks the chips."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step("Left moves the focus into the rail; Down reaches Downloads; Return opens it"):
        s.move_mouse(*AWAY)
        s.wait_settled("the main screen settles")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * 5)
        s.wait_settled("the rail settles")
        s.screenshot("downloads-01-rail")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the downloads tab opens", before)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the downloads tab settles")
        s.screenshot("downloads-02-manage")
    with s.step("the Manage tab shows its chips and \"No downloads\", nothing else"):
        if light(s, CHIPS) < 120:
            raise StepFailed("no tab chips in the app bar")
        if light(s, CENTRE_TEXT) < 120:
            raise StepFailed("no \"No downloads\" in the middle of the page")
        if light(s, PAGE_BELOW_CHIPS) > 60:
            raise StepFailed("something is drawn on the empty Manage tab")
    with s.step("Right walks the chips to Movies: its empty state shows"):
        before = s.grab()
        s.key("Up", "Right", "Right")
        s.wait_changed("the chips move", before)
        s.wait_settled("the Movies tab settles")
        s.screenshot("downloads-03-movies")
SCENARIOS = {"downloads_empty": scenario_downloads_empty}
