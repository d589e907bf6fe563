"""The Video Playback page, its subtitle styling page and the mpv.conf page,
walked by keys.

A new user signs in with a Jellyfin server and opens Settings from the rail;
Down from Appearance reaches Video Playback, whose page opens with the focus
on its first row, External Player: Return opens that page, Return turns Use
External Player on (the store holds it, the players' list shows), Add Custom
Player's dialog stores "Night Player" (a command), Return on its row selects
it and Escape comes back. Down through the Player group reaches Subtitle Styling,
whose page shows a fresh installation's values (the screenshot shows "No",
38, a white swatch, "Bottom", both switches off, 3, a black swatch, "0%" and
a black swatch); Down to Bold and Return switch it on, which the preference
store then holds. Escape goes back to the playback page, Down reaches
mpv.conf, Return opens it with the focus in the editor: "hwdec=auto" typed,
the first Escape moves the focus to "Save as Preset...", the second stores
the text and leaves. The screenshots show the pages; the walk reads the
preference store."""

import json

from driver import StepFailed, starts_signed_in
from scenarios import AWAY, sign_in
from settings_appearance_scenarios import open_settings, stored_preferences, wait_stored

# The Player group's rows of a fresh desktop install above Subtitle Styling:
# External Player, Hardware Decoding, Match Refresh Rate, Match Dynamic
# Range, Audio Passthrough, Downmix to Stereo, Buffer Size, Default Quality,
# Music Quality (Display Switch Delay and the two downmix rows are hidden).
DOWNS_TO_SUBTITLE_STYLING = 9
# The subtitle page's rows above Bold: ASS Override, Font Size, Text Color,
# Position.
DOWNS_TO_BOLD = 4


def stored_custom_players(s):
    raw = stored_preferences(s).get("custom_external_players")
    if isinstance(raw, str):
        try:
            raw = json.loads(raw)
        except ValueError:
            return []
    return raw if isinstance(raw, list) else []


# A line the player's rules refuse (a file read by path), not the app's own list.
REFUSED_LINE = "sub-file=/etc/passwd"
# A stored mpv.conf preset, listed under "Save as Preset..."; its menu button
# at the row's end and the menu's first entry, "Load preset", at 1280x720.
PRESET = {"name": "Night", "text": "deband=yes", "createdAt": "2026-12-01T10:00:00"}
PRESET_MENU_BUTTON = (948, 396)
LOAD_PRESET_ENTRY = (980, 446)


def open_page(s, what, shot):
    before = s.grab()
    s.key("Return")
    s.wait_changed(f"{what} opens", before)
    s.wait_settled(f"{what} settles")
    s.screenshot(shot)


def go_back(s, what, shot):
    before = s.grab()
    s.key("Escape")
    s.wait_changed(f"{what} is back", before)
    s.wait_settled(f"{what} settles")
    s.screenshot(shot)


@starts_signed_in
def scenario_settings_playback(s):
    fake = s.start_fake()
    s.seed_preferences({"mpv_config_presets": json.dumps([PRESET])})
    s.start_app()
    sign_in(s, fake)
    open_settings(s, "playback-01-settings")

    with s.step("Down to Video Playback, Return opens its page"):
        s.key("Down")
        s.wait_settled("Video Playback has the focus")
        open_page(s, "the Video Playback page", "playback-02-page")

    with s.step("Return on External Player opens its page; Return turns Use External Player on: the players show"):
        open_page(s, "the External Player page", "playback-02a-external-player")
        off = s.image()
        s.key("Return")
        wait_stored(s, "the store holds use_external_player", "use_external_player", True)
        s.wait_settled("the list settles")
        if s.image().rgb == off.rgb:
            raise StepFailed("the page looks the same with Use External Player on")
        s.screenshot("playback-02b-external-player-on")

    with s.step("Down to Add Custom Player, Return opens its dialog with the focus on the name"):
        s.key("Down", "Down")
        s.wait_settled("Add Custom Player has the focus")
        open_page(s, "the add dialog", "playback-02c-add-custom-player")

    with s.step("a name, Return to the command (kept a Command), Return to Save, Return stores the player"):
        s.type_text("Night Player")
        s.key("Return")
        s.wait_settled("the focus moves to the command")
        s.type_text("nightplayer")
        s.key("Return")
        s.wait_settled("Save has the focus")
        s.screenshot("playback-02d-add-custom-player-filled")
        s.key("Return")
        s.wait_for("the store holds the custom player",
                   lambda: any(isinstance(p, dict) and p.get("name") == "Night Player"
                               for p in stored_custom_players(s)), timeout=15)
        s.wait_settled("the page settles")
        s.screenshot("playback-02e-custom-player-listed")

    with s.step("Up to Night Player, Return makes it the selected player"):
        s.key("Up")
        s.wait_settled("Night Player has the focus")
        s.key("Return")
        s.wait_for("the store holds Night Player as the selected one",
                   lambda: "Night Player" in json.dumps(stored_preferences(s).get("selected_external_player")),
                   timeout=15)
        s.wait_settled("the radio marks settle")
        s.screenshot("playback-02f-custom-player-selected")
        go_back(s, "the Video Playback page", "playback-02g-back-from-external-player")

    with s.step("Down to Subtitle Styling, Return opens the subtitle page with a fresh install's values"):
        s.key(*["Down"] * DOWNS_TO_SUBTITLE_STYLING)
        s.wait_settled("Subtitle Styling has the focus")
        s.screenshot("playback-03-subtitle-styling-focused")
        open_page(s, "the subtitle page", "playback-04-subtitle-page")

    with s.step("Down to Bold and Return switch it on; the store holds it"):
        s.key(*["Down"] * DOWNS_TO_BOLD)
        s.wait_settled("Bold has the focus")
        s.key("Return")
        wait_stored(s, "the store holds subtitle_bold", "subtitle_bold", True)
        s.wait_settled("the switch settles")
        s.screenshot("playback-05-bold-on")

    with s.step("Escape back to the playback page; Down to mpv.conf; Return opens it"):
        go_back(s, "the Video Playback page", "playback-06-back-on-playback")
        s.key("Down")
        s.wait_settled("mpv.conf has the focus")
        open_page(s, "the mpv.conf page", "playback-07-mpv-conf")

    with s.step("a line the player refuses by its own rules, typed, is named under the editor; taken out again"):
        plain = s.grab()
        s.key("Return")
        s.type_text(REFUSED_LINE)
        s.wait_changed("the page names the refused line", plain)
        s.screenshot("playback-08a-refused-line")
        s.key(*["BackSpace"] * (len(REFUSED_LINE) + 1), delay_ms=30)
        s.wait_settled("the text settles")
        s.screenshot("playback-08b-refused-line-gone")

    with s.step("\"hwdec=auto\" typed; the first Escape moves to Save as Preset, the second stores and leaves"):
        s.type_text("hwdec=auto")
        s.wait_settled("the text settles")
        s.screenshot("playback-08-mpv-conf-typed")
        typed = s.grab()
        s.key("Escape")
        s.wait_changed("the focus moves to Save as Preset", typed)
        s.wait_settled("the row has the focus")
        s.screenshot("playback-09-save-as-preset-focused")
        if stored_preferences(s).get("mpv_config_text") not in (None, "", "hwdec=auto"):
            raise StepFailed(f"another text was stored: {stored_preferences(s)['mpv_config_text']!r}")
        go_back(s, "the Video Playback page", "playback-10-left-mpv-conf")
        wait_stored(s, "the store holds the text", "mpv_config_text", "hwdec=auto")

    with s.step("Return opens mpv.conf again; a click on the stored preset's menu and on \"Load preset\" puts "
                "its text in the editor and the store"):
        open_page(s, "the mpv.conf page", "playback-11-mpv-conf-again")
        before = s.grab()
        s.click(*PRESET_MENU_BUTTON)
        s.wait_changed("the preset's menu opens", before)
        s.wait_settled("the menu settles")
        s.screenshot("playback-12-preset-menu")
        if stored_preferences(s).get("mpv_config_text") != "hwdec=auto":
            raise StepFailed("the click on the menu button loaded the preset as well")
        s.click(*LOAD_PRESET_ENTRY)
        wait_stored(s, "the store holds the preset's text", "mpv_config_text", PRESET["text"])
        s.move_mouse(*AWAY)
        s.wait_settled("the editor settles")
        s.screenshot("playback-13-preset-loaded")


SCENARIOS = {"settings_playback": scenario_settings_playback}
