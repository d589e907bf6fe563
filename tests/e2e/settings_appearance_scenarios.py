"""The Appearance page and the Watch Together Relay dialog, walked by keys.

A new user signs in with a Jellyfin server and opens Settings from the rail:
the root's first row, Appearance, has the focus, and Return opens the page.
Down past Theme, Language, Localized Plex Metadata and the density slider
reaches View Mode's segments; Right and Return choose List, which the
preference store then holds. Escape goes back to the root, where Down along
the rows reaches Watch Together Relay and Return opens its dialog with the
focus in the URL field: "ftp://relay.example" saved shows the inline error
and keeps the dialog open with nothing stored; Up back into the field, the
text replaced by "https://relay.example:443/room//" and saved, closes the
dialog and stores "https://relay.example/room". Appearance again, Down to
Force TV mode and Return: the program starts its interface again, in the TV
layout, still signed in (the set-up screen, then the main screen), and the
store holds "force_tv_mode". The screenshots show the texts; the walk
compares the main screen before and after and reads the preference store."""

import json
import os

from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, rail_is_wide, sign_in

# From Home along the rail: Libraries, its two rows, Live TV, Search,
# Downloads, then Settings.
RAIL_DOWNS_TO_SETTINGS = 7
# The Appearance page's rows before View Mode: Theme, Language, Localized
# Plex Metadata, Library Density.
DOWNS_TO_VIEW_MODE = 4
# From Theme to Force TV mode on a desktop without a catalogue source: the
# Display group's eight rows, the Home Screen group's four, Startup Section.
DOWNS_TO_FORCE_TV = 13
# The settings root's rows from Appearance down to Watch Together Relay for a
# new Jellyfin user: Video Playback, Manage Libraries, Services, Live TV, Add
# Connection, Profiles, the download location, Download on Wi-Fi only,
# Auto-remove watched downloads, Video Player Controls, Video Player
# Navigation, then Watch Together Relay.
ROOT_DOWNS_TO_RELAY = 12
# Where the relay dialog's panel shows, in the middle of the window.
DIALOG = (340, 200, 940, 520)


def stored_preferences(s):
    path = s.preferences_path()
    if not os.path.exists(path):
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except ValueError:
        return {}  # caught in the middle of a replace


def wait_stored(s, what, key, value, timeout=15):
    s.wait_for(what, lambda: stored_preferences(s).get(key) == value, timeout=timeout)


def open_settings(s, shot):
    with s.step("Left moves the focus into the rail; Down reaches Settings; Return opens it"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_SETTINGS)
        s.wait_settled("the rail settles")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the settings tab settles")
        s.screenshot(shot)


def open_appearance(s, shot):
    with s.step("Return on the focused Appearance row opens the Appearance page"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the Appearance page opens", before)
        s.wait_settled("the Appearance page settles")
        s.screenshot(shot)


@starts_signed_in
def scenario_settings_appearance(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    desktop_main = s.image()
    open_settings(s, "appearance-01-settings")
    open_appearance(s, "appearance-02-page")

    with s.step("Down to View Mode's segments, Right and Return choose List"):
        s.key(*["Down"] * DOWNS_TO_VIEW_MODE)
        s.wait_settled("View Mode has the focus")
        s.screenshot("appearance-03-view-mode-focused")
        s.key("Right", "Return")
        wait_stored(s, "the store holds view_mode \"list\"", "view_mode", "list")
        s.wait_settled("the segments settle")
        s.screenshot("appearance-04-view-mode-list")

    with s.step("Escape goes back to the settings root; Down reaches Watch Together Relay; Return opens it"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings root is back", before)
        s.wait_settled("the settings root settles")
        s.key(*["Down"] * ROOT_DOWNS_TO_RELAY)
        s.wait_settled("the relay row has the focus")
        s.screenshot("appearance-05-relay-row")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the relay dialog opens", before)
        s.wait_settled("the relay dialog settles")
        s.screenshot("appearance-06-relay-dialog")

    with s.step("\"ftp://relay.example\" saved shows the inline error, keeps the dialog and stores nothing"):
        s.type_text("ftp://relay.example")
        s.key("Return")  # the done key: the focus moves to Save
        s.wait_settled("Save has the focus")
        s.screenshot("appearance-07-relay-typed")
        typed = s.image()
        s.key("Return")
        s.wait_changed("the error shows", typed)
        s.wait_settled("the dialog settles")
        s.screenshot("appearance-08-relay-refused")
        if "custom_relay_url" in stored_preferences(s):
            raise StepFailed(f"a refused relay was stored: {stored_preferences(s)['custom_relay_url']}")

    with s.step("the text replaced by an https address saved closes the dialog and stores its canonical form"):
        refused = s.image()
        s.key("Up", "ctrl+a")
        s.type_text("https://relay.example:443/room//")
        s.wait_changed("the error goes with the edit", refused)
        s.screenshot("appearance-09-relay-valid-typed")
        s.key("Return", "Return")
        wait_stored(s, "the store holds the canonical relay", "custom_relay_url", "https://relay.example/room")
        s.wait_settled("the settings root settles")
        s.screenshot("appearance-10-relay-saved")

    with s.step("back on the Appearance page, Down to Force TV mode; Return restarts into the TV layout"):
        s.key(*["Up"] * ROOT_DOWNS_TO_RELAY)
        s.wait_settled("Appearance has the focus")
        open_appearance(s, "appearance-11-page-again")
        s.key(*["Down"] * DOWNS_TO_FORCE_TV)
        s.wait_settled("Force TV mode has the focus")
        s.screenshot("appearance-12-force-tv-focused")
        since = len(fake.requests())
        s.key("Return")
        wait_stored(s, "the store holds force_tv_mode", "force_tv_mode", True)
        s.wait_request(fake, "the restarted main screen asks for the libraries", "GET", r"Views$", since=since,
                       timeout=30)
        s.wait_settled("the TV main screen settles", timeout=30)
        shot = s.screenshot("appearance-13-tv-layout")
        log(f"the restarted TV layout: {shot}")
        auth = [r for r in fake.requests()[since:] if r["path"].endswith("AuthenticateByName")]
        if auth:
            raise StepFailed("the restart signed in again")
        if s.image().rgb == desktop_main.rgb:
            raise StepFailed("the restarted main screen looks as the desktop one did")


SCENARIOS = {"settings_appearance": scenario_settings_appearance}
