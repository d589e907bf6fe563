"""The settings tab's file and folder dialogs.

settings_export_import: a new Jellyfin user turns "Download on Wi-Fi or
Ethernet only" on, then Export Settings by keys opens the save dialog over the
window with the suggested name; Return saves it in the home folder. The
program ends; its configuration, data and cache folders are put aside, so the
next start is a fresh profile folder; the user signs in again, where the
switch is off, and Import Settings, confirmed, opens the open dialog. The
file was edited meanwhile to turn on the external player, the companion
remote server, Discord presence, update checks and Trakt's watched sync (which
this user keeps off), to bring a colour, a language and a key no setting
takes and two keys of a version to come, under an older build's header
("platform": "windows"): a click on the file and one on Open ask first ("Turn
These On?", naming them and what the file changes) and write nothing yet;
Return on "Keep Off" brings the switch back on, leaves the five off, stores
none of the refused entries and names them, and the tab still takes keys. The
export itself is named after this program and says its platform and version.

settings_download_folder: the Download location row opens the location
dialog; a click on Select Folder opens the folder dialog; a click on a folder
of the home and one on its Select Folder button make it the download folder:
the row reads "Custom Location" and the store holds the path.
"""

import glob
import json
import os
import shutil

from driver import StepFailed, log, starts_signed_in
from scenarios import sign_in
from settings_appearance_scenarios import open_settings, stored_preferences, wait_stored
from settings_light_scenarios import open_settings_in_light, signed_in_settings as signed_in_light_settings

# The settings root's rows for a new Jellyfin user, from Appearance: Video
# Playback, Manage Libraries, Services, Live TV; Add connection, Profiles;
# the download location, Wi-Fi or Ethernet only, auto-remove; Video Player
# Controls, Video Player Navigation; the relay, Crash Reporting, Debug
# Logging, View Logs, Clear Image Cache, Reset Settings; Export, Import.
DOWNS_TO_DOWNLOAD_LOCATION = 7
DOWNS_TO_WIFI_ONLY = 8
DOWNS_TO_EXPORT = 18

# The switches a settings file turns on only when the user says so.
OUTWARD_SWITCHES = ("use_external_player", "enable_companion_remote_server", "enable_discord_rpc",
                    "auto_check_updates_on_startup", "enable_trakt_watched_sync")
# What an edited or newer file brings that no setting takes: a colour with
# more after it, a path for a language, a key with a NUL, keys of a version
# to come. The import names them and stores none.
REFUSED_ENTRIES = {
    "subtitle_text_color": {"type": "string", "value": "#FFFFFF; sub-ass-style=evil"},
    "subtitle_search_language": {"type": "string", "value": "../../../etc/passwd"},
    "volume\u0000x": {"type": "double", "value": 50.0},
    "future_setting_one": {"type": "bool", "value": True},
    "future_setting_two": {"type": "int", "value": 2},
}

# Places in Qt's own dialogs at 1280x720, measured on their screenshots.
# The open dialog starts in the home folder, whose only shown entry is the
# export; its Open button at the footer's right.
EXPORT_ENTRY = (450, 245)
OPEN_BUTTON = (786, 536)
# The location dialog's Select Folder button; the folder dialog starts in the
# home folder too, whose only shown entry is Films.
SELECT_FOLDER_BUTTON = (833, 424)
FILMS_ENTRY = (450, 272)
CHOOSE_BUTTON = (800, 540)


# A dialog's row, around the entries above: its name and date on its fill.
EXPORT_ROW = (362, 228, 918, 264)
FILMS_ROW = (362, 256, 918, 292)
# The folder dialog's path bar under its title: its "tmp" between two arrows.
PATH_BAR = (462, 213, 494, 231)
# The folder dialog's title, and its two buttons' labels on their fills.
FOLDER_TITLE = (598, 181, 682, 197)
SELECT_FOLDER_LABEL = (764, 532, 836, 549)
CANCEL_LABEL = (872, 532, 914, 549)
# The footer of the file dialogs: the save dialog's "File name" label and
# its name field, the "Filter" label and the filter list's chosen filter (the
# open dialog's one row higher, without the name).
SAVE_NAME_LABEL = (359, 496, 416, 512)
SAVE_NAME_FIELD = (436, 495, 600, 513)
SAVE_FILTER_LABEL = (359, 529, 392, 545)
SAVE_FILTER_LIST = (436, 528, 560, 546)
OPEN_FILTER_LABEL = (359, 529, 392, 545)
OPEN_FILTER_LIST = (411, 528, 520, 546)


def luminance(rgb):
    def channel(v):
        c = v / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def row_contrast(s, box):
    """How the name on a dialog's row reads on its fill: the row's commonest
    colour against the pixel of the name farthest from it in luminance."""
    pixels = list(s.image().region(*box, step=1))
    fill = max(set(pixels), key=pixels.count)
    text = max(pixels, key=lambda p: abs(luminance(p) - luminance(fill)))
    a, b = sorted((luminance(fill), luminance(text)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def row_reads(s, box, what, shot):
    """A name's glyphs are thin: their darkest or lightest pixel stands for
    the text's colour, so 4.5:1 there is the floor the theme's pair meets."""
    ratio = row_contrast(s, box)
    log(f"{what}: {ratio:.2f}:1")
    if ratio < 4.5:
        raise StepFailed(f"{what} reads {ratio:.2f}:1 on its row, under 4.5:1 ({shot}.png)")


def dialog_opens(s, what, shot, key=None, click=None):
    before = s.grab()
    if key:
        s.key(key)
    else:
        s.click(*click)
    s.wait_changed(what, before)
    s.wait_settled(what + " settles")
    return s.screenshot(shot)


def exported_files(s):
    return sorted(glob.glob(os.path.join(s.home, "zorvan-settings-*.json")))


def signed_in_settings(s, shot):
    """A new Jellyfin user on the settings tab; the fake server."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_settings(s, shot)
    return fake


def no_dialog_failure(s):
    output = s.app_output()
    for sign in ("Failed to load non-native FileDialog", "AddressSanitizer", "FilePicker."):
        if sign in output:
            raise StepFailed(f"the program's output reports a file dialog fault: {sign}")


@starts_signed_in
def scenario_settings_export_import(s):
    fake = signed_in_settings(s, "files-01-settings")

    with s.step("Down to Wi-Fi or Ethernet only; Return turns it on"):
        s.key(*["Down"] * DOWNS_TO_WIFI_ONLY)
        s.wait_settled("the switch row has the focus")
        s.key("Return")
        wait_stored(s, "the store holds download_on_wifi_only", "download_on_wifi_only", True)

    with s.step("Down to Export Settings; Return opens the save dialog over the window"):
        s.key(*["Down"] * (DOWNS_TO_EXPORT - DOWNS_TO_WIFI_ONLY))
        s.wait_settled("Export Settings has the focus")
        s.screenshot("files-02-export-row")
        dialog_opens(s, "the save dialog opens", "files-03-save-dialog", key="Return")
        no_dialog_failure(s)
        for box, what in ((SAVE_NAME_LABEL, "the \"File name\" label"), (SAVE_NAME_FIELD, "the suggested name"),
                          (SAVE_FILTER_LABEL, "the \"Filter\" label"), (SAVE_FILTER_LIST, "the chosen filter")):
            row_reads(s, box, what, "files-03-save-dialog")

    with s.step("Return in the dialog's name field saves the export in the home folder; the snack bar says so"):
        before = s.grab()
        s.key("Return")
        s.wait_for("the export file is written", lambda: exported_files(s), timeout=15)
        s.wait_changed("the dialog closes", before)
        s.screenshot("files-04-exported")
        name = os.path.basename(exported_files(s)[0])
        with open(exported_files(s)[0], encoding="utf-8") as f:
            text = f.read()
        if '"download_on_wifi_only"' not in text:
            raise StepFailed("the export does not hold the switch that was turned on")
        header = json.loads(text)
        log(f"exported {name}: version {header.get('appVersion')!r}, platform {header.get('platform')!r}")
        if not name.startswith("zorvan-settings-") or header.get("platform") != "linux" or not header.get("appVersion"):
            raise StepFailed(f"the export is named {name} with {header.get('platform')!r}, "
                             f"{header.get('appVersion')!r}: not this program's name, platform and version")
        no_dialog_failure(s)

    with s.step("someone edits the file: it turns on five outward switches and brings entries no setting takes; "
                "its header is an older build's"):
        path = exported_files(s)[0]
        with open(path, encoding="utf-8") as f:
            exported = json.load(f)
        exported["prefs"].update({key: {"type": "bool", "value": True} for key in OUTWARD_SWITCHES})
        exported["prefs"].update(REFUSED_ENTRIES)
        exported.update({"platform": "windows", "appVersion": ""})
        with open(path, "w", encoding="utf-8") as f:
            json.dump(exported, f, indent=2)

    with s.step("the program ends; its folders are put aside, so the next start is a fresh profile"):
        s.stop_app()
        for sub in (".config/zorvan", ".local/share/zorvan", ".cache/zorvan", ".local/state/zorvan"):
            path = os.path.join(s.home, sub)
            if os.path.exists(path):
                shutil.move(path, path + "-before")
        # This user keeps update checks and Trakt's watched sync off, and the
        # Light theme (the question and its answer are seen in both themes).
        s.seed_preferences({"auto_check_updates_on_startup": False, "enable_trakt_watched_sync": False,
                            "theme_mode": "light"})
        s.start_app()
        sign_in(s, fake)
        if stored_preferences(s).get("download_on_wifi_only"):
            raise StepFailed("the fresh profile has the switch on already")
        open_settings_in_light(s, "files-05-fresh-settings")

    with s.step("Down to Import Settings; Return asks; Import opens the open dialog"):
        s.key(*["Down"] * (DOWNS_TO_EXPORT + 1))
        s.wait_settled("Import Settings has the focus")
        dialog_opens(s, "the confirmation opens", "files-06-import-confirm", key="Return")
        s.key("Tab")
        dialog_opens(s, "the open dialog opens", "files-07-open-dialog", key="Return")
        no_dialog_failure(s)
        row_reads(s, EXPORT_ROW, "the exported file's name", "files-07-open-dialog")
        row_reads(s, OPEN_FILTER_LABEL, "the \"Filter\" label", "files-07-open-dialog")
        row_reads(s, OPEN_FILTER_LIST, "the chosen filter", "files-07-open-dialog")

    with s.step("a click on the exported file and one on Open import it: the switch is on again"):
        log("picking the export by mouse")
        s.click(*EXPORT_ENTRY)
        s.wait_settled("the file is chosen")
        s.screenshot("files-08-file-chosen")
        row_reads(s, EXPORT_ROW, "the chosen file's name", "files-08-file-chosen")
        before = s.grab()
        s.click(*OPEN_BUTTON)
        s.wait_changed("the question about the outward switches shows", before)
        s.wait_settled("the question settles")
        s.screenshot("files-09-turn-on-question")
        if stored_preferences(s).get("download_on_wifi_only"):
            raise StepFailed("the import wrote before the question was answered")

    with s.step("Return on \"Keep Off\" imports the rest: the switch is on, the five stay off, and the "
                "entries no setting takes are named and not stored"):
        s.key("Return")
        wait_stored(s, "the imported switch is stored", "download_on_wifi_only", True)
        s.wait_settled("the settings tab settles", ignore=[(0, 560, 1280, 720)])
        s.screenshot("files-10-imported")
        stored = stored_preferences(s)
        turned_on = [key for key in OUTWARD_SWITCHES if stored.get(key)]
        if turned_on:
            raise StepFailed(f"the import turned on {turned_on} though the user kept them off")
        taken = [key for key in REFUSED_ENTRIES if key.replace("\u0000", "\x00") in stored
                 or (key in stored and stored[key] == REFUSED_ENTRIES[key]["value"])]
        if taken or any("\x00" in key for key in stored):
            raise StepFailed(f"the import stored {taken}")
        no_dialog_failure(s)

    with s.step("the settings tab still takes keys"):
        before = s.grab()
        s.key("Up")
        s.wait_changed("the focus moves up", before)
        s.wait_settled("the focus settles")
        s.screenshot("files-11-still-usable")


@starts_signed_in
def scenario_settings_download_folder(s):
    download_folder_by_mouse(s)


@starts_signed_in
def scenario_settings_download_folder_light(s):
    """The same in the Light theme: the folder dialog's rows read in it too."""
    s.seed_preferences({"theme_mode": "light"})
    download_folder_by_mouse(s, signed_in_light_settings)


def download_folder_by_mouse(s, signed_in=None):
    films = os.path.join(s.home, "Films")
    os.makedirs(films)
    (signed_in or signed_in_settings)(s, "folder-01-settings")

    with s.step("Down to the download location; Return opens its dialog"):
        s.key(*["Down"] * DOWNS_TO_DOWNLOAD_LOCATION)
        s.wait_settled("the download location has the focus")
        dialog_opens(s, "the location dialog opens", "folder-02-location-dialog", key="Return")

    with s.step("a click on Select Folder opens the folder dialog over the window"):
        dialog_opens(s, "the folder dialog opens", "folder-03-folder-dialog", click=SELECT_FOLDER_BUTTON)
        no_dialog_failure(s)
        for box, what in ((FILMS_ROW, "the folder's name"), (PATH_BAR, "the folder's path"),
                          (FOLDER_TITLE, "the dialog's title"), (SELECT_FOLDER_LABEL, "the Select Folder button"),
                          (CANCEL_LABEL, "the Cancel button")):
            row_reads(s, box, what, "folder-03-folder-dialog")

    with s.step("a click on Films and one on the dialog's button choose it: the row reads Custom Location"):
        s.click(*FILMS_ENTRY)
        s.wait_settled("Films is chosen")
        s.screenshot("folder-04-films-chosen")
        row_reads(s, FILMS_ROW, "the chosen folder's name", "folder-04-films-chosen")
        s.click(*CHOOSE_BUTTON)
        s.wait_for("the store holds the new folder",
                   lambda: films in str(stored_preferences(s).get("custom_download_path", "")), timeout=15)
        s.wait_settled("the settings tab settles")
        s.screenshot("folder-05-custom-location")
        no_dialog_failure(s)


SCENARIOS = {
    "settings_export_import": scenario_settings_export_import,
    "settings_download_folder": scenario_settings_download_folder,
    "settings_download_folder_light": scenario_settings_download_folder_light,
}
