"""The mouse in sheets: a click on a row that opens a sub-view opens it
inside the same sheet, with the sheet and the controls around it still
there.

player_settings_mouse: the film plays; a click on the control row's
"Playback Settings" opens the sheet; a click on "Sleep Timer" shows the sleep
timer's two columns in the sheet (the controls still darken the picture left
of it); Escape goes back to the menu; a click on "Zoom" shows the zoom steps;
Escape, and a click on "Audio Sync" replaces the sheet with the sync bar at
the top, the controls still shown. Escape closes the bar."""

import time

from driver import StepFailed, starts_signed_in
from player_scenarios import dimmed, scrimmed, scrimmed_left_of_sheet
from scenarios import MOVIE_ID, open_search, sign_in, wait_detail

# The film's control row at 1280x720: "Playback Settings" (the film has no
# episode buttons, so it sits further right than an episode's).
SETTINGS_BUTTON = (1042, 676)
# The menu's rows in the sheet a click opens beside the pointer (x 624 to
# 1264, rows 40 high from y 245), for the film: Playback Speed, Zoom,
# Quality, Sleep Timer, Audio Sync, ...
SETTINGS_ROW_X = 800
SETTINGS_FIRST_ROW_Y = 245
SETTINGS_ROW_HEIGHT = 40
SETTINGS_ROWS = {"speed": 0, "zoom": 1, "sleep": 3, "audioSync": 4}
# The sheet's rows, where a sub-view's differ from the menu's.
SHEET_BODY = (630, 400, 1260, 715)
# The sync bar at the top centre.
SYNC_BAR = (240, 0, 1040, 90)
# Where the picture plays on around that sheet (above it as high as its shortest view).
AROUND_THE_SIDE_SHEET = ((0, 0, 624, 720), (0, 0, 1280, 330))


def settings_row(name):
    return SETTINGS_ROW_X, SETTINGS_FIRST_ROW_Y + SETTINGS_ROW_HEIGHT * SETTINGS_ROWS[name] + SETTINGS_ROW_HEIGHT // 2


def show_controls(s):
    s.move_mouse(640, 400)
    s.move_mouse(660, 420)  # pointer movement brings the controls back
    s.wait_for("the control panel shows", lambda: scrimmed(s.image()), timeout=5)


def open_settings_sheet_by_click(s, shot):
    show_controls(s)
    before = s.image()
    s.click(*SETTINGS_BUTTON)
    s.wait_for("the settings sheet dims the picture", lambda: dimmed(before, s.image()), timeout=10)
    s.wait_settled("the settings sheet settles", ignore=AROUND_THE_SIDE_SHEET)
    s.screenshot(shot)
    return before


def click_row_opens_view(s, before, name, shot):
    """A click on the menu's row `name`: the sheet stays open, the controls
    stay beside it, and what the sheet shows changes."""
    menu = s.image()
    s.click(*settings_row(name))
    time.sleep(0.6)
    s.wait_settled(f"the {name} view settles", ignore=AROUND_THE_SIDE_SHEET)
    s.screenshot(shot)
    image = s.image()
    if not dimmed(before, image):
        raise StepFailed(f"a click on the {name} row closed the sheet ({shot}.png)")
    if not scrimmed_left_of_sheet(image):
        raise StepFailed(f"a click on the {name} row closed the controls ({shot}.png)")
    if list(menu.region(*SHEET_BODY, step=8)) == list(image.region(*SHEET_BODY, step=8)):
        raise StepFailed(f"a click on the {name} row opened nothing in the sheet ({shot}.png)")


@starts_signed_in
def scenario_player_settings_mouse(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page, Return plays it"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, "settings-mouse-01-film")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
        s.wait_bars("the film's picture shows", timeout=10)
    with s.step("a click on Playback Settings opens the sheet; a click on Sleep Timer shows its columns in it"):
        before = open_settings_sheet_by_click(s, "settings-mouse-02-sheet")
        click_row_opens_view(s, before, "sleep", "settings-mouse-03-sleep")
    with s.step("Escape goes back to the menu; a click on Zoom shows its steps"):
        s.key("Escape")
        time.sleep(0.6)
        s.wait_settled("the menu is back", ignore=AROUND_THE_SIDE_SHEET)
        s.screenshot("settings-mouse-04-menu-again")
        if not dimmed(before, s.image()):
            raise StepFailed("Escape in the sleep timer's view closed the sheet, not back to the menu")
        click_row_opens_view(s, before, "zoom", "settings-mouse-05-zoom")
    with s.step("Escape, and a click on Audio Sync shows the sync bar; the controls stay"):
        s.key("Escape")
        time.sleep(0.6)
        s.wait_settled("the menu is back", ignore=AROUND_THE_SIDE_SHEET)
        menu = s.image()
        s.click(*settings_row("audioSync"))
        s.wait_for("the sync bar comes in at the top",
                   lambda: list(menu.region(*SYNC_BAR, step=8)) != list(s.image().region(*SYNC_BAR, step=8)),
                   timeout=10)
        time.sleep(0.6)
        s.screenshot("settings-mouse-06-sync-bar")
        if not scrimmed(s.image()):
            raise StepFailed("a click on Audio Sync closed the controls (settings-mouse-06-sync-bar.png)")
        s.key("Escape")
        time.sleep(0.6)
        s.screenshot("settings-mouse-07-bar-closed")


SCENARIOS = {"player_settings_mouse": scenario_player_settings_mouse}
