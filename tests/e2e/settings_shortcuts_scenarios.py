"""The Keyboard Shortcuts page and its recorder dialog, walked by keys.

A new user signs in with a Jellyfin server and opens Settings from the rail;
Down along the root's rows reaches Video Player Controls and Return opens the
Keyboard Shortcuts page, with the focus on Reset. Down reaches the first
action, Play/Pause (Space); Return opens the recorder with the focus in its
field, Return starts capturing, Ctrl+K is recorded and shown, the focus moves
to Save and Return stores it: the preference store then holds play_pause as
{"key": "0007000e", "modifiers": ["control"]} and the row shows "Ctrl + K".
The same row again with Shift+S, Take Screenshot's shortcut, is refused:
the dialog closes and the store keeps Ctrl + K. Escape goes back to the
settings root. The screenshots show the page, the dialog capturing, the
recorded caps and the updated row."""

import json

from driver import StepFailed, log, starts_signed_in
from scenarios import sign_in
from settings_appearance_scenarios import open_settings, stored_preferences

# The settings root's rows from Appearance down to Video Player Controls for
# a new Jellyfin user: Video Playback, Manage Libraries, Services, Live TV,
# Add Connection, Profiles, the download location, Download on Wi-Fi only,
# Auto-remove watched downloads, then Video Player Controls.
ROOT_DOWNS_TO_SHORTCUTS = 10


def stored_hotkeys(s):
    raw = stored_preferences(s).get("keyboard_hotkeys")
    if not isinstance(raw, str):
        return {}
    try:
        return json.loads(raw)
    except ValueError:
        return {}


def open_recorder(s, shot):
    before = s.grab()
    s.key("Return")
    s.wait_changed("the recorder dialog opens", before)
    s.wait_settled("the recorder dialog settles")
    s.screenshot(shot)


def record(s, combination, shot):
    before = s.grab()
    s.key("Return")  # Select on the field starts capturing
    s.wait_changed("the field shows it is capturing", before)
    s.wait_settled("the capturing field settles")
    s.screenshot(shot + "-capturing")
    capturing = s.image()
    s.key(combination)
    s.wait_changed(f"{combination} is shown", capturing)
    s.wait_settled("Save takes the focus")
    s.screenshot(shot)


@starts_signed_in
def scenario_settings_shortcuts(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_settings(s, "shortcuts-01-settings")

    with s.step("Down to Video Player Controls; Return opens the Keyboard Shortcuts page"):
        s.key(*["Down"] * ROOT_DOWNS_TO_SHORTCUTS)
        s.wait_settled("Video Player Controls has the focus")
        s.screenshot("shortcuts-02-row")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the Keyboard Shortcuts page opens", before)
        s.wait_settled("the page settles")
        s.screenshot("shortcuts-03-page")

    with s.step("Down to Play/Pause, Return opens the recorder, Ctrl+K is recorded and saved"):
        s.key("Down")
        s.wait_settled("Play/Pause has the focus")
        open_recorder(s, "shortcuts-04-dialog")
        record(s, "ctrl+k", "shortcuts-05-recorded")
        s.key("Return")
        s.wait_for("the store holds Ctrl + K for play_pause",
                   lambda: stored_hotkeys(s).get("play_pause") == {"key": "0007000e", "modifiers": ["control"]})
        s.wait_settled("the page settles with the message")
        s.screenshot("shortcuts-06-saved")

    with s.step("Shift+S, Take Screenshot's shortcut, is refused and nothing changes"):
        open_recorder(s, "shortcuts-07-dialog-again")
        record(s, "shift+s", "shortcuts-08-conflict-recorded")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the dialog closes", before)
        s.wait_settled("the page settles with the message")
        s.screenshot("shortcuts-09-refused")
        hotkeys = stored_hotkeys(s)
        if hotkeys.get("play_pause") != {"key": "0007000e", "modifiers": ["control"]}:
            raise StepFailed(f"the refused shortcut changed the store: {hotkeys.get('play_pause')}")
        if hotkeys.get("screenshot") != {"key": "00070016", "modifiers": ["shift"]}:
            raise StepFailed(f"Take Screenshot lost its shortcut: {hotkeys.get('screenshot')}")

    with s.step("Escape goes back to the settings root"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings root is back", before)
        s.wait_settled("the settings root settles")
        log(f"back on the root: {s.screenshot('shortcuts-10-root')}")


SCENARIOS = {"settings_shortcuts": scenario_settings_shortcuts}
