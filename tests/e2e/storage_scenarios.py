"""Walks of the stored files: a machine key moving into the keyring, damaged,
empty and old files between two starts. Each start says what it did and keeps
what it could."""

import glob
import os
import sqlite3

from downloads_scenarios import (EPISODE_KEY, PAGE_BELOW_CHIPS, app_database, data_folder, download_row,
                                 open_downloads_tab, seed_downloads, sign_in_then_seed, write_downloads_library)
from driver import StepFailed, log, starts_signed_in
from iptv_scenarios import (GUIDE_ROWS, SNACK_BAR, home_shows, light, open_live_tv, play_first_row,
                            start_with_xtream_playlist)
from scenarios import AWAY, sign_in, wait_main_screen
from wiring_scenarios import is_logo, repair_by_keys, SIGN_IN_LOGO, start_on_failure_view


def iptv_folder(s):
    return os.path.join(data_folder(s), "iptv")


def key_file(s):
    return os.path.join(data_folder(s), "keys", "data_protection.key")


def remove_journal(path):
    """Removes a database's write-ahead log and its index, if there."""
    for suffix in ("-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


# The Live TV home's "Category 1" tile at 1280x720, after the Favorites tile.
CATEGORY_ONE_TILE = (543, 225)


def open_category_one(s, shot):
    """A click on the home's "Category 1" tile opens its guide (after a restart
    the focus is not on the tiles, so a key path would depend on where it is)."""
    with s.step("a click on \"Category 1\" opens the guide of its channels"):
        before = s.grab()
        s.click(*CATEGORY_ONE_TILE)
        s.move_mouse(*AWAY)
        s.wait_changed("the guide opens", before)
        s.wait_for("the guide draws its programmes", lambda: light(s, GUIDE_ROWS) >= 120, timeout=30)
        s.wait_settled("the guide settles")
        s.screenshot(shot)
        s.key("Tab")  # the keys lead again: the focus shows on the header
        s.wait_settled("the header has the focus")


def scenario_iptv_key_moves_to_keyring(s):
    """A first start with no Secret Service keeps the machine key in its key
    file, Live TV's password among what it protects; the next start with a
    Secret Service moves the key into the keyring and removes the file, and
    the playlist's channels still play: the password moved with the key."""
    # A first start without a Secret Service.
    bus = s.bus_address
    s.bus_address = None
    fake = start_with_xtream_playlist(s)
    with s.step("the program ends: the machine key lies in its key file"):
        s.stop_app()
        if not os.path.isfile(key_file(s)):
            raise StepFailed(f"no key file at {key_file(s)}")
    s.bus_address = bus
    with s.step("the next start, with a Secret Service, moves the key into the keyring"):
        s.start_app()
        wait_main_screen(s, fake, "keys-01-main-screen")
        s.wait_for("the key file is gone", lambda: not os.path.exists(key_file(s)), timeout=30)
        s.wait_log("the move is logged", r"the machine key moved from .* into the keyring", timeout=10)
    open_live_tv(s, ("keys-02-rail", "keys-02-live-tv"), settle=False)
    with s.step("Live TV shows the playlist; a category opens the guide"):
        s.wait_for("the playlist's home shows", lambda: home_shows(s), timeout=30)
        s.wait_settled("the playlist's home settles")
        s.screenshot("keys-03-home")
    open_category_one(s, "keys-04-guide")
    with s.step("a channel plays: the password opened under the moved key"):
        play_first_row(s, fake, "keys-05-playing")
        if "Password is missing" in s.app_output():
            raise StepFailed("the program reports the playlist's password missing")


def damage_page(path, table):
    """Overwrites the page `table`'s tree starts at with 4 KiB of garbage,
    the write-ahead log checkpointed into the file first."""
    db = sqlite3.connect(path)
    try:
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        page = db.execute("SELECT rootpage FROM sqlite_master WHERE name = ?", (table,)).fetchone()[0]
    finally:
        db.close()
    with open(path, "r+b") as f:
        f.seek((page - 1) * page_size)
        f.write(bytes((i * 37 + 11) % 256 for i in range(page_size)))
    log(f"damaged page {page} ({table}) of {path}")


@starts_signed_in
def scenario_iptv_damaged_store(s):
    """A damaged page in Live TV's database (after a checkpoint): the next
    start finds it, sets the file aside, keeps the playlist and its channels,
    and Live TV says so once; the guide comes back with the refresh."""
    fake = start_with_xtream_playlist(s)
    with s.step("the program ends; a page of the guide's index is damaged"):
        s.stop_app()
        damage_page(os.path.join(iptv_folder(s), "iptv.db"), "index_programmes")
    with s.step("the next start sets the damaged file aside"):
        since = len(fake.requests())
        s.start_app()
        s.wait_for("the file is set aside", lambda: glob.glob(os.path.join(iptv_folder(s), "iptv.db.bad-*")),
                   timeout=60)
        s.wait_request(fake, "the main screen asks for the libraries", "GET", r"/UserViews$", since=since, timeout=30)
        s.wait_settled("the main screen settles", timeout=30)
    open_live_tv(s, ("damaged-iptv-01-rail", "damaged-iptv-01-opened"), settle=False)
    with s.step("Live TV says the data was set aside and the playlists kept"):
        s.wait_for("the snack bar shows", lambda: light(s, SNACK_BAR) > 120, timeout=15)
        s.screenshot("damaged-iptv-02-notice")
    with s.step("the playlist's home shows its categories: it was kept"):
        s.wait_for("the playlist's home shows", lambda: home_shows(s), timeout=30)
        s.wait_for("the notice goes", lambda: light(s, SNACK_BAR) <= 120, timeout=15)
        s.wait_settled("the home settles")
        s.screenshot("damaged-iptv-03-home")
    with s.step("the refresh brings the guide back"):
        s.wait_request(fake, "the program reads the panel's guide again", "GET", r"^/xmltv\.php$", since=since,
                       timeout=60)
    open_category_one(s, "damaged-iptv-04-guide")
    with s.step("the next start finds nothing wrong"):
        s.stop_app()
        s.start_app()
        s.wait_settled("the main screen settles", timeout=30)
    open_live_tv(s, ("damaged-iptv-05-rail", "damaged-iptv-05-second-start"), settle=False)
    with s.step("Live TV says nothing at the second start"):
        # The notice comes with the tab; once the playlist's home shows and
        # the screen holds still, it would be there.
        s.wait_for("the playlist's home shows", lambda: home_shows(s), timeout=30)
        s.wait_settled("the home settles")
        s.screenshot("damaged-iptv-06-no-notice")
        if light(s, SNACK_BAR) > 120:
            raise StepFailed("the notice shows again")
        if len(glob.glob(os.path.join(iptv_folder(s), "iptv.db.bad-*"))) != 1:
            raise StepFailed("a second file was set aside")


def transfer_records(s):
    return os.path.join(data_folder(s), "transfer_tasks.db")


@starts_signed_in
def scenario_downloads_damaged_records(s):
    """The transfer records are bytes that are no database: the next start
    sets them aside, says so, and the downloads an earlier run left are all
    listed, the interrupted one queued again. Then the records are made an
    older build's (the listed size there, no version): the next start opens
    them without a word and keeps the task."""
    def seed_and_break(s):
        seed_downloads(s)
        remove_journal(transfer_records(s))
        with open(transfer_records(s), "wb") as f:
            f.write(b"not a database " * 600)

    write_downloads_library(s)
    fake = sign_in_then_seed(s, "the downloads of an earlier run are written and the transfer records broken",
                             seed_and_break)
    with s.step("the next start sets the records aside, queues the pilot again and says so"):
        since = len(fake.requests())
        s.start_app()
        s.wait_for("the records are set aside", lambda: glob.glob(transfer_records(s) + ".bad-*"), timeout=30)
        s.wait_log("recovery re-queues the interrupted pilot", r"Re-queuing orphaned download: " + EPISODE_KEY,
                   timeout=30)
        s.wait_for("the snack bar shows", lambda: light(s, SNACK_BAR) > 120, timeout=30)
        s.screenshot("records-01-notice")
        s.wait_request(fake, "the pilot's stream is asked for", "GET", r"^/Videos/ep-1-1/stream", since=since,
                       timeout=30)
        s.wait_for("the pilot's record holds 42 % while its stream holds",
                   lambda: download_row(s, EPISODE_KEY) == (1, 42), timeout=30)
    open_downloads_tab(s, "records-02-manage")
    with s.step("the Manage tab lists the downloads, not \"No downloads\""):
        if light(s, PAGE_BELOW_CHIPS) < 60:
            raise StepFailed("the Manage tab lists nothing")
    with s.step("records of an older build (the listed size, no version) open as they are"):
        s.stop_app()
        db = sqlite3.connect(transfer_records(s))
        try:
            columns = [row[1] for row in db.execute("PRAGMA table_info(transfer_tasks)")]
            if "known_size" not in columns:
                raise StepFailed(f"the records have no listed size: {columns}")
            tasks = db.execute("SELECT count(*) FROM transfer_tasks").fetchone()[0]
            db.execute("PRAGMA user_version = 0")
            db.commit()
        finally:
            db.close()
        s.start_app()
        wait_main_screen(s, fake, "records-03-older")
        if "duplicate column name" in s.app_output():
            raise StepFailed("the upgrade added the listed size again")
        db = sqlite3.connect(f"file:{transfer_records(s)}?mode=ro", uri=True)
        try:
            version = db.execute("PRAGMA user_version").fetchone()[0]
            kept = db.execute("SELECT count(*) FROM transfer_tasks").fetchone()[0]
        finally:
            db.close()
        if version != 2 or kept < tasks:
            raise StepFailed(f"the records are at version {version} with {kept} of {tasks} tasks")
        if len(glob.glob(transfer_records(s) + ".bad-*")) != 1:
            raise StepFailed("the older records were set aside as damaged")


def scenario_stored_files_empty(s):
    """Files cut to nothing (a full disk, a cut write) are damage, not a new
    start: an empty application database, then empty preferences, show the
    failure view with "Repair storage", whose "Repair stored data?" keeps the
    file aside and starts anew."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step("the program ends; its database is cut to nothing"):
        s.stop_app()
        path = app_database(s)
        remove_journal(path)
        open(path, "wb").close()
        before_files = set(os.listdir(os.path.dirname(path)))
    with s.step("the next start shows the failure view with \"Repair storage\", not the sign-in"):
        start_on_failure_view(s, "the start-up failure names the database", r"the database file is empty",
                              "empty-01-database-failure")
        if is_logo(s.image().mean(*SIGN_IN_LOGO)):
            raise StepFailed("the program starts anew at the sign-in screen")
    with s.step("Repair storage by keys, then Repair, keeps the empty file aside and starts anew"):
        kept = repair_by_keys(s, os.path.dirname(path), before_files, ("empty-02-repair-dialog", "empty-03-repaired"))
        if not kept:
            raise StepFailed("no copy of the empty file beside it")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the outcome closes", before)
        s.wait_for("the sign-in screen shows its logo", lambda: is_logo(s.image().mean(*SIGN_IN_LOGO)), timeout=30)
    with s.step("the program ends; its preferences are cut to nothing"):
        s.stop_app()
        open(s.preferences_path(), "wb").close()
        preferences_folder = os.path.dirname(s.preferences_path())
        before_files = set(os.listdir(preferences_folder))
    with s.step("the next start shows the failure view for the settings file, not a new start"):
        start_on_failure_view(s, "the start-up failure names the preferences",
                              r"preference store could not be parsed \(FormatException; 0 bytes",
                              "empty-04-preferences-failure")
        if is_logo(s.image().mean(*SIGN_IN_LOGO)):
            raise StepFailed("the program starts anew at the sign-in screen")
    with s.step("Repair storage by keys asks \"Repair stored data?\"; Repair rebuilds the settings file"):
        kept = repair_by_keys(s, preferences_folder, before_files,
                              ("empty-05-preferences-repair-dialog", "empty-06-preferences-repaired"))
        if not kept:
            raise StepFailed("no copy of the empty settings file beside it")


SCENARIOS = {
    "iptv_key_moves_to_keyring": scenario_iptv_key_moves_to_keyring,
    "iptv_damaged_store": scenario_iptv_damaged_store,
    "downloads_damaged_records": scenario_downloads_damaged_records,
    "stored_files_empty": scenario_stored_files_empty,
}
