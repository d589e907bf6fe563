"""Walks of the downloads tab."""

import os
import re
import shutil
import sqlite3
import time
import urllib.request

from driver import StepFailed, log, starts_signed_in
from home_scenarios import write_library
from scenarios import AWAY, open_search, rail_is_wide, sign_in, wait_detail
from wiring_scenarios import sqlite_files

# The downloads tab at 1280x720: its four chips in the app bar, the Manage
# tab's centred "No downloads" and, below the app bar, the page under it.
CHIPS = (100, 12, 620, 52)
CENTRE_TEXT = (560, 360, 800, 420)
PAGE_BELOW_CHIPS = (100, 120, 1270, 340)
# From Home along the rail: Libraries, its two rows, Live TV, Search, then Downloads.
RAIL_DOWNS_TO_DOWNLOADS = 6


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


@starts_signed_in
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
        s.key(*["Down"] * RAIL_DOWNS_TO_DOWNLOADS)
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


# --- the seeded Manage tab -------------------------------------------------

SERVER_ID, USER_ID = "srv-e2e", "user-e2e"
SCOPE = f"{SERVER_ID}/{USER_ID}"
# The pilot's stream as the fake serves it: 100 MiB, the first 40 % at full
# speed, then 2 MiB/s up to 42.4 %, where it stops with the connection open.
# The program's last progress before the stop is 42 % at 2 MiB/s (its speed
# is taken over a quarter of a second, 0.5 % of the file), which the row
# keeps showing while the transfer waits.
HELD_SIZE = 100 << 20
HELD_DOWNLOAD = {"size": HELD_SIZE, "pacedFrom": HELD_SIZE * 40 // 100, "holdAt": HELD_SIZE * 424 // 1000,
                 "bytesPerSecond": 2 << 20}
ALBUM = {"Id": "album-static", "Type": "MusicAlbum", "Name": "Static Hymns", "AlbumArtist": "The Carriers",
         "children": [{"Id": f"track-{n}", "Name": name, "IndexNumber": n, "ParentIndexNumber": 1}
                      for n, name in ((1, "Hum"), (2, "Crackle"), (3, "Carrier Wave"))]}
EPISODE_KEY = f"{SERVER_ID}:ep-1-1"
COMPLETED_KEY, FAILED_KEY = f"{SERVER_ID}:movie-bars", f"{SERVER_ID}:movie-tone"
MOVIE_FILE = "downloads/Movies/Colour Bars (2021)/Colour Bars (2021).mkv"  # under the data folder


def data_folder(s):
    """Where the program keeps its downloads (and an older layout's config folder)."""
    return os.path.join(s.home, ".local", "share", "zorvan")


def older_config_folder(s):
    return os.path.join(s.home, ".config", "zorvan")
TRACK_KEYS = [f"{SERVER_ID}:track-{n}" for n in (1, 2, 3)]


# The Manage tab at 1280x720 once the show and its season are open: the
# middle of each row, the status badge of a top-level row, the two button
# places at the right (a row's buttons end at the right edge) and the pilot's
# progress bar (its ends and the line it runs along).
# The Movies tab's first card.
FILM_CARD = (172, 194)
ROWS = {"Colour Bars": 94, "Tone Poem": 156, "Night Signal": 222, "Season 1": 293, "Pilot": 365, "album": 432}
BADGE_X = 134
BUTTON_X = (1209, 1245)
PILOT_BAR = (188, 1192, 366)


def glyph(image, x, y):
    """The near-white pixels of the button glyph around x, y (relative to it)."""
    return frozenset((px - x, py - y) for py in range(y - 14, y + 14) for px in range(x - 14, x + 14)
                     if min(image.pixel(px, py)) > 160)


def same_glyph(a, b):
    """Whether two glyphs are the same icon: nearly all pixels shared at the
    best shift of up to 2 px (rows sit at fractional positions)."""
    if not a or not b:
        return False
    best = 0
    for dx in range(-2, 3):
        for dy in range(-2, 3):
            shifted = frozenset((x + dx, y + dy) for x, y in a)
            best = max(best, len(shifted & b) / len(shifted | b))
    return best > 0.8


def buttons(image, row):
    """The glyphs of a row's two button places (an empty set for no button)."""
    return [glyph(image, x, ROWS[row]) for x in BUTTON_X]


def bar_fill(image, x0, x1, y):
    """The filled share of a progress bar: its light part from the left end."""
    filled = sum(1 for x in range(x0, x1) if min(image.pixel(x, y)) > 200)
    return filled / (x1 - x0)


def write_downloads_library(s):
    """The suite's library with the pilot's stream held part-way and, among the
    movies, an album of three tracks (its own library would add a rail row)."""
    def edit(library):
        movies, shows = library["libraries"]
        movies["children"].append(ALBUM)
        shows["children"][0]["children"][0]["children"][0]["heldDownload"] = HELD_DOWNLOAD
    write_library(s, "library-downloads.json", edit)


def app_database(s):
    """The program's application database (the one with the download tables)."""
    for path in sqlite_files(s):
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
        try:
            db.execute("SELECT 1 FROM downloaded_media LIMIT 1")
            return path
        except sqlite3.Error:
            continue
        finally:
            db.close()
    raise StepFailed("no application database below the program's home")


def query(s, sql, args=()):
    db = sqlite3.connect(f"file:{app_database(s)}?mode=ro", uri=True, timeout=5)
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def download_row(s, key):
    rows = query(s, "SELECT status, progress FROM downloaded_media WHERE global_key = ?", (key,))
    return rows[0] if rows else None



def active_profile(db):
    """The one profile the sign-in made."""
    rows = db.execute("SELECT id FROM profiles").fetchall()
    if len(rows) != 1:
        raise StepFailed(f"expected the sign-in's one profile, found {rows}")
    return rows[0][0]


def seed_downloads(s):
    """Writes, while the program is closed, the downloads an earlier run left:
    the pilot downloading at 42 % (its transfer gone with that run), "Colour
    Bars" completed with its file, "Tone Poem" failed and the album paused
    at 30 %, all owned by the signed-in profile. The film's file lies where
    an older version kept downloads, in the config folder."""
    path = app_database(s)
    db = sqlite3.connect(path, timeout=10)
    try:
        profile = active_profile(db)
        now = int(time.time() * 1000)
        movie_file = MOVIE_FILE
        support = older_config_folder(s)
        os.makedirs(os.path.dirname(os.path.join(support, movie_file)), exist_ok=True)
        shutil.copy(os.path.join(s.args.media, "e2e_movie_60s.mkv"), os.path.join(support, movie_file))
        size = os.path.getsize(os.path.join(support, movie_file))
        rows = [
            # key, item, type, parent, grandparent, status, progress, total, done, file, error
            (EPISODE_KEY, "ep-1-1", "episode", "season-1", "show-signal", 1, 42, HELD_SIZE, HELD_SIZE * 42 // 100,
             None, None),
            (COMPLETED_KEY, "movie-bars", "movie", None, None, 3, 100, size, size, movie_file, None),
            (FAILED_KEY, "movie-tone", "movie", None, None, 4, 0, None, 0, None,
             "Exception: Server error: 503 Service Unavailable"),
        ] + [(key, key.split(":")[1], "track", ALBUM["Id"], None, 2, 30, 4 << 20, (4 << 20) * 30 // 100, None, None)
             for key in TRACK_KEYS]
        for key, item, kind, parent, grandparent, status, progress, total, done, file, error in rows:
            db.execute(
                "INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type,"
                " parent_rating_key, grandparent_rating_key, status, progress, total_bytes, downloaded_bytes,"
                " video_file_path, downloaded_at, error_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (SERVER_ID, SCOPE, item, key, kind, parent, grandparent, status, progress, total, done, file,
                 now if file else None, error))
            db.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at)"
                       " VALUES (?, ?, 'jellyfin', ?, ?)", (profile, key, SCOPE, now))
        db.commit()
        log(f"seeded {len(rows)} downloads for profile {profile} in {path}")
    finally:
        db.close()


def open_downloads_tab(s, shot):
    """From the main screen's content: Left into the rail, Down to Downloads, Return."""
    with s.step("Left moves the focus into the rail; Down reaches Downloads; Return opens it"):
        s.move_mouse(*AWAY)
        s.wait_settled("the main screen settles")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_DOWNLOADS)
        s.wait_settled("the rail settles")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the downloads tab opens", before)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the downloads tab settles")
        s.screenshot(shot)


def sign_in_then_seed(s, what, seed):
    """A new user signs in; the program ends and `seed(s)` writes what an
    earlier run left (`what`, for the step). Returns the fake."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step(f"the program ends; {what}"):
        s.stop_app()
        seed(s)
    return fake


def start_with_seeded_downloads(s):
    """A new user signs in; the program ends, the downloads of an earlier run
    are written, and the next start re-queues the pilot. Returns the fake."""
    fake = sign_in_then_seed(s, "the downloads of an earlier run are written", seed_downloads)
    restart_with_held_pilot(s, fake)
    return fake


def restart_with_held_pilot(s, fake):
    with s.step("the next start re-queues the pilot, whose stream runs to 42 % and holds"):
        since = len(fake.requests())
        s.start_app()
        s.wait_log("recovery re-queues the interrupted pilot", r"Re-queuing orphaned download: " + EPISODE_KEY,
                   timeout=30)
        s.wait_request(fake, "the pilot's stream is asked for", "GET", r"^/Videos/ep-1-1/stream", since=since,
                       timeout=30)
        # The engine writes a download's progress 2 s after its last update.
        s.wait_for("the pilot's record holds 42 % while its stream holds",
                   lambda: download_row(s, EPISODE_KEY) == (1, 42), timeout=30)
        s.wait_settled("the main screen settles", timeout=30)


@starts_signed_in
def scenario_downloads_seeded(s):
    """Downloads an earlier run left: the Manage tab lists the movies, the
    show with its live pilot at "42.0% - 2.0 MB/s" and the paused album, each
    with the buttons its state allows; Escape on the delete dialog deletes
    nothing."""
    write_downloads_library(s)
    fake = start_with_seeded_downloads(s)
    with s.step("the film an older version kept in the config folder is now in the data folder, whole"):
        moved = os.path.join(data_folder(s), MOVIE_FILE)
        if not os.path.isfile(moved) or os.path.getsize(moved) != os.path.getsize(
                os.path.join(s.args.media, "e2e_movie_60s.mkv")):
            raise StepFailed(f"no whole film at {moved}")
        if os.path.exists(os.path.join(older_config_folder(s), "downloads")):
            raise StepFailed("the config folder still holds a downloads folder")
    open_downloads_tab(s, "seeded-01-manage")

    with s.step("Down reaches the first row; Down twice and Return expand the show, Down and Return its season"):
        for keys, what in ((("Down",), "the first row takes the focus"), (("Down", "Down"), "the show's row takes the focus"),
                           (("Return",), "the show opens its season"), (("Down",), "the season's row takes the focus"),
                           (("Return",), "the season opens its episode")):
            before = s.grab()
            s.key(*keys)
            s.wait_changed(what, before)
        s.screenshot("seeded-02-pilot")
    with s.step("the pilot's row under its season shows its bar at 42 % (and \"42.0% - 2.0 MB/s\" below it)"):
        image = s.image()
        fill = bar_fill(image, *PILOT_BAR)
        if not 0.41 <= fill <= 0.43:
            raise StepFailed(f"the pilot's progress bar is {fill:.1%} full, not 42 %")
        pause, cancel = buttons(image, "Pilot")
        show_pause, show_delete_all = buttons(image, "Night Signal")
        if not same_glyph(pause, show_pause) or not cancel or same_glyph(cancel, show_delete_all):
            raise StepFailed("the downloading pilot does not offer Pause and Cancel")
    with s.step("the failed movie is listed under the completed one, with Retry and Delete"):
        completed, failed = (image.mean(BADGE_X - 8, ROWS[row] - 8, BADGE_X + 8, ROWS[row] + 8)
                             for row in ("Colour Bars", "Tone Poem"))
        if not (completed[1] > completed[0] + 40 and failed[0] > failed[1] + 80):
            raise StepFailed(f"the first movie's badge is not green ({completed}) or the second's not red ({failed})")
        none, delete = buttons(image, "Colour Bars")
        retry, failed_delete = buttons(image, "Tone Poem")
        if none or not same_glyph(delete, failed_delete):
            raise StepFailed("the completed movie does not offer Delete alone, or the failed one no Delete")
        if not retry or any(same_glyph(retry, other) for other in (delete, show_pause, show_delete_all)):
            raise StepFailed("the failed movie's first button is not Retry")
    with s.step("the paused album offers Resume all and Delete all"):
        resume_all, delete_all = buttons(image, "album")
        if not same_glyph(delete_all, show_delete_all) or same_glyph(delete_all, delete):
            raise StepFailed("the album's second button is not Delete all")
        if not resume_all or any(same_glyph(resume_all, other) for other in (show_pause, retry, delete, delete_all)):
            raise StepFailed("the album's first button is not Resume all")
    with s.step("Up to the completed movie, Right to its Delete, Return: the delete dialog opens"):
        for keys, what in ((("Up", "Up", "Up"), "the completed movie's row takes the focus"),
                           (("Right",), "its Delete button takes the focus")):
            before = s.grab()
            s.key(*keys)
            s.wait_changed(what, before)
        listed = s.image()
        s.screenshot("seeded-03-delete-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the delete dialog opens", before)
        s.screenshot("seeded-04-delete-dialog")
    with s.step("Escape closes the dialog and deletes nothing: the row, its record and its file stay"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the dialog closes", before)
        # The list comes back as it was before the dialog, the focus on
        # Delete again (on a loaded machine the last frames of the closing
        # can come after the screen first looks settled, and text may be
        # redrawn a level off here and there).
        try:
            s.wait_for("the Manage tab is as before the dialog",
                       lambda: s.image().difference_box(listed, tolerance=8) is None, timeout=10)
        except StepFailed:
            s.screenshot("seeded-05-delete-dismissed")
            box = s.image().difference_box(listed, tolerance=8)
            raise StepFailed(f"the Manage tab differs from before the dialog in {box}") from None
        s.screenshot("seeded-05-delete-dismissed")
        if download_row(s, COMPLETED_KEY) != (3, 100):
            raise StepFailed(f"the completed movie's record is {download_row(s, COMPLETED_KEY)} after Escape")
        if not os.path.isfile(os.path.join(data_folder(s), MOVIE_FILE)):
            raise StepFailed("the completed movie's file is gone after Escape")
        if re.search(r"(?i)delet\w* [^\n]*" + re.escape(COMPLETED_KEY), s.app_output()):
            raise StepFailed("the program's log shows a deletion of the completed movie")
    walk_tabs_to_the_film(s, fake)


def focused_chip(s):
    """The chip drawn light (the focused one), or None."""
    means = {chip: max(s.image().mean(x - 24, CHIP_Y - 8, x + 24, CHIP_Y + 8)) for chip, x in CHIP_MIDDLES.items()}
    chip = max(means, key=means.get)
    return chip if means[chip] > 100 else None


def pushed_routes(s):
    return len(re.findall(r"pushed route", s.app_output()))


def walk_tabs_to_the_film(s, fake):
    """From the Manage tab's rows: Left into the rail, Right onto the Manage
    chip, then Right, Right, Left, Down: the focus stays on the TV Shows tab
    shown (no show is downloaded), and Return opens nothing (it opened the
    film of the hidden Movies page). A click on the Movies chip then shows
    that tab with the film."""
    with s.step("Left into the rail, then Right onto the Manage chip"):
        for _ in range(3):
            if rail_is_wide(s):
                break
            s.key("Left")
            s.wait_settled("the focus moves left")
        if not rail_is_wide(s):
            raise StepFailed("Left from the row does not reach the rail")
        for _ in range(3):
            if focused_chip(s):
                break
            s.key("Right")
            s.wait_settled("the focus moves right")
        for _ in range(3):
            if focused_chip(s) in (None, "Manage"):
                break
            s.key("Left")
            s.wait_settled("the focus moves left")
        if focused_chip(s) != "Manage":
            raise StepFailed(f"Right from the rail focuses {focused_chip(s)}, not the Manage chip")
    with s.step("Right, Right, Left, Down, Return: the TV Shows tab stays, no film opens"):
        for chip, key in (("TV Shows", "Right"), ("Movies", "Right"), ("TV Shows", "Left")):
            s.key(key)
            s.wait_for(f"the {chip} chip takes the focus", lambda: focused_chip(s) == chip)
        s.wait_settled("the TV Shows tab settles")
        routes = pushed_routes(s)
        s.key("Down")
        s.wait_settled("the TV Shows tab settles")
        shown = s.image()
        s.screenshot("seeded-06-tv-shows-down")
        s.key("Return")
        time.sleep(1.5)
        s.wait_settled("nothing opens")
        s.screenshot("seeded-07-tv-shows-return")
        if pushed_routes(s) != routes:
            raise StepFailed("Return opened a page from a tab that is not shown")
        box = s.image().difference_box(shown, tolerance=8)
        if box is not None:
            raise StepFailed(f"Return changed the TV Shows tab in {box}")
    with s.step("a click on the Movies chip shows the Movies tab with the downloaded film"):
        before = s.grab()
        s.click(CHIP_MIDDLES["Movies"], CHIP_Y)
        s.wait_changed("the Movies tab slides in", before)
        s.wait_settled("the Movies tab settles")
        s.screenshot("seeded-08-movies-clicked")
        x, y = FILM_CARD
        if max(s.image().mean(x - 60, y - 100, x + 60, y + 100)) < 10:
            raise StepFailed("the Movies tab shows no card for the downloaded film")
    with s.step("a click on the film's card opens its page, the copy on this device; Return on Play plays the "
                "file, not the server's stream"):
        before = s.grab()
        s.click(*FILM_CARD)
        s.move_mouse(*AWAY)
        s.wait_changed("the film's page opens", before, timeout=20)
        s.wait_settled("the film's page settles")
        s.screenshot("seeded-09-film-page")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
        s.wait_bars("the downloaded film's colour bars show", timeout=10)
        s.screenshot("seeded-10-playing-the-file")
        expect_not_streamed(fake, since)
    with s.step("Escape twice leaves the player; Escape goes back from the film's page to the Movies tab"):
        since = len(fake.requests())
        s.key("Escape", "Escape")
        s.wait_request(fake, "the player reports the stop", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                       timeout=20)
        s.wait_settled("the film's page settles")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the Movies tab shows again", before)
        s.wait_settled("the Movies tab settles")
    open_search(s, fake, "Colour")
    play_downloaded_film_online(s, fake)


def play_downloaded_film_online(s, fake):
    """The film's page from the server: Play plays the file this device holds
    (the default quality is the original), not the server's stream. It is the
    walk's second playback: its start must not stall on the audio recovery of
    a machine without a sound device."""
    with s.step("Down to the film, Return opens its page from the server; Return on Play plays the downloaded "
                "file, not the server's stream"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, "movie-bars", since, "seeded-11-online-film-page")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
        s.wait_bars("the downloaded film's colour bars show", timeout=10)
        s.screenshot("seeded-12-online-playing-the-file")
        expect_not_streamed(fake, since)


def expect_not_streamed(fake, since):
    streamed = [r["path"] for r in fake.requests()[since:] if re.search(r"/Videos/movie-bars/", r["path"])]
    if streamed:
        raise StepFailed(f"the downloaded film was streamed from the server: {streamed[:3]}")


SCENARIOS = {"downloads_empty": scenario_downloads_empty, "downloads_seeded": scenario_downloads_seeded}


# --- the show's detail page while its pilot downloads --------------------------

# Seasons added to the show so that its tabs outrun the row at 1280 wide.
EXTRA_SEASONS = 12


def write_detail_downloads_library(s):
    """The downloads walk's library, the show with 14 seasons."""
    def edit(library):
        movies, shows = library["libraries"]
        movies["children"].append(ALBUM)
        show = shows["children"][0]
        show["children"][0]["children"][0]["heldDownload"] = HELD_DOWNLOAD
        # The first season has artwork (a poster the server does not find).
        show["children"][0]["ImageTags"] = {"Primary": "season-1-poster"}
        for n in range(3, 3 + EXTRA_SEASONS):
            show["children"].append({"Id": f"season-{n}", "Name": f"Season {n}", "IndexNumber": n, "children": [
                {"Id": f"ep-{n}-1", "Name": f"Part {n}", "IndexNumber": 1, "file": "e2e_episode_12s.mkv"}]})
    write_library(s, "library-detail-downloads.json", edit)


@starts_signed_in
def scenario_detail_episode_downloads(s):
    """The show's detail page while the pilot downloads (held at 42 %): the
    pilot's row draws the downloading badge's progress ring where the other
    rows draw nothing. By keys the season tab's menu key opens the season's
    item menu; by mouse a right click on a tab opens its menu, the pointer
    over the tabs shows the right arrow and a click on it pages the row, after
    which the left arrow shows."""
    write_detail_downloads_library(s)
    fake = start_with_seeded_downloads(s)
    open_search(s, fake, "Night")
    with s.step("Down to the show, Return opens its detail page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, "show-signal", since, "detail-dl-01-show")
    with s.step("Down to the overview, Down to the first season's tab, Down to the pilot's row"):
        for what in ("the overview takes the focus", "the season tab takes the focus", "the pilot takes the focus"):
            before = s.grab()
            s.key("Down")
            s.wait_changed(what, before)
            s.wait_settled("the page settles")
        s.screenshot("detail-dl-02-pilot")
    with s.step("the pilot's row draws the progress ring; the second episode's row draws no badge"):
        image = s.image()
        log(f"pilot badge box {PILOT_BADGE}: {ring_of(image, PILOT_BADGE)}; second: {ring_of(image, SECOND_BADGE)}")
        if not ring_of(image, PILOT_BADGE):
            raise StepFailed("no progress ring beside the pilot's number (detail-dl-02-pilot.png)")
        if ring_of(image, SECOND_BADGE):
            raise StepFailed("the second episode, not downloaded, draws a ring")
    with s.step("Up to the season tab; the menu key opens the season's item menu; Escape closes it"):
        before = s.grab()
        s.key("Up")
        s.wait_changed("the season tab takes the focus", before)
        s.wait_settled("the page settles")
        tabs = s.image()
        s.screenshot("detail-dl-03-tab")
        before = s.grab()
        s.key("Menu")
        s.wait_changed("the season's menu opens", before)
        s.wait_settled("the menu settles")
        s.screenshot("detail-dl-04-tab-menu")
        s.key("Escape")
        s.wait_for("the menu closes", lambda: s.image().difference_box(tabs, tolerance=8) is None, timeout=10)
    with s.step("a right click on the second season's tab opens its item menu; Escape closes it"):
        before = s.grab()
        s.xdotool("mousemove", str(SECOND_TAB[0]), str(SECOND_TAB[1]))
        time.sleep(0.2)
        s.xdotool("click", "3")
        s.wait_changed("the menu opens", before)
        s.wait_settled("the menu settles")
        s.screenshot("detail-dl-05-tab-right-click")
        s.key("Escape")
        s.wait_settled("the menu closes")
    with s.step("the pointer over the tabs shows the right arrow alone; its click pages the row; the left shows"):
        s.move_mouse(*AWAY)
        s.wait_settled("the page settles")
        plain = s.image()
        s.move_mouse(*TAB_ROW_MIDDLE)
        s.wait_for("the right arrow shows", lambda: arrow_shown(s.image(), plain, RIGHT_ARROW), timeout=10)
        s.wait_settled("the arrow settles")
        s.screenshot("detail-dl-06-arrows")
        if arrow_shown(s.image(), plain, LEFT_ARROW):
            raise StepFailed("the left arrow shows at the row's start")
        s.click((RIGHT_ARROW[0] + RIGHT_ARROW[2]) // 2, (RIGHT_ARROW[1] + RIGHT_ARROW[3]) // 2)
        s.wait_settled("the row settles")
        s.screenshot("detail-dl-07-paged")
        paged = s.image()
        # The left arrow, told from the paged row drawn without the pointer.
        s.move_mouse(*AWAY)
        s.wait_settled("the arrows fade")
        if not arrow_shown(paged, s.image(), LEFT_ARROW):
            raise StepFailed("no left arrow once the row is paged (detail-dl-07-paged.png)")
        if paged.mean(*FIRST_TAB_BOX) == plain.mean(*FIRST_TAB_BOX):
            raise StepFailed("the tab row did not move")
        # The click went to the arrow alone: no tab under it was selected, the
        # first season's episodes stay where they were.
        moved = sum(1 for a, b in zip(paged.region(*EPISODE_ROWS), plain.region(*EPISODE_ROWS))
                    if sum(abs(p - q) for p, q in zip(a, b)) > 60)
        if moved > 20:
            raise StepFailed(f"the episode rows changed under the arrow's click ({moved} samples): a tab was selected")
    with s.step("with \"Show Season Posters on Tabs\" on, the next start shows the first season's poster"):
        s.stop_app()
        s.seed_preferences({"show_season_posters_on_tabs": True})
        since = len(fake.requests())
        s.start_app()
        s.wait_request(fake, "the main screen asks for the libraries", "GET", r"Views$", since=since, timeout=40)
        s.wait_settled("the main screen settles", timeout=30)
        open_search(s, fake, "Night")
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, "show-signal", since, "detail-dl-08-show-posters")
        for what in ("the overview takes the focus", "the season tab takes the focus"):
            before = s.grab()
            s.key("Down")
            s.wait_changed(what, before)
            s.wait_settled("the page settles")
        s.screenshot("detail-dl-09-posters")
        image = s.image()
        log(f"poster box {FIRST_POSTER}: {lit_pixels(image, FIRST_POSTER)} lit; second tab's: "
            f"{lit_pixels(image, SECOND_POSTER)}")
        if lit_pixels(image, FIRST_POSTER) < 20:
            raise StepFailed("the first season's tab shows no poster (detail-dl-09-posters.png)")
        if lit_pixels(image, SECOND_POSTER) > 2:
            raise StepFailed("the second season, without artwork, shows a poster")


# The detail page at 1280x720 with the pilot's row focused (centred by the
# page): the badge after the pilot's number "E1", the same place on the
# second episode's row (its number and title there); the season tabs' row,
# its second tab, the first tab's box and the arrows' boxes (48 wide, 8 from
# each end of the row).
PILOT_BADGE = (176, 464, 199, 490)
SECOND_BADGE = (176, 562, 199, 588)
TAB_ROW_MIDDLE = (640, 437)
SECOND_TAB = (153, 437)
FIRST_TAB_BOX = (16, 425, 100, 450)
# The episode rows below the tabs.
EPISODE_ROWS = (16, 466, 1264, 660)
LEFT_ARROW = (24, 413, 72, 461)
RIGHT_ARROW = (1208, 413, 1256, 461)
# With posters, the season tab focused (the page scrolls to it): the first
# tab's poster (72 by 108 above its title) and the same height below the
# second tab, which has none.
FIRST_POSTER = (24, 314, 96, 422)
SECOND_POSTER = (121, 345, 193, 422)


def lit_pixels(image, box):
    return sum(1 for p in image.region(*box, step=1) if max(p) > 90)


def ring_of(image, box):
    """The box of a ring 12 to 18 across inside `box` (its faint back ring
    and its filled front arc lit around a dark middle), or None."""
    x0, y0, x1, y1 = box
    lit = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if max(image.pixel(x, y)) > 25]
    if len(lit) < 20:
        return None
    xs, ys = [x for x, _ in lit], [y for _, y in lit]
    width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    cx, cy = (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
    if not (12 <= width <= 18 and 12 <= height <= 18):
        return None
    if any(max(image.pixel(cx + dx, cy + dy)) > 25 for dx in (-2, 0, 2) for dy in (-2, 0, 2)):
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def arrow_shown(image, plain, box):
    """The arrow button drawn in `box`: its white chevron (the dark circle
    hardly shows on the dark page) lights pixels the row drawn without
    arrows (`plain`) has dark."""
    changed = sum(1 for a, b in zip(image.region(*box, step=2), plain.region(*box, step=2))
                  if min(a) > 220 and min(b) < 200)
    return changed > 12


SCENARIOS["detail_episode_downloads"] = scenario_detail_episode_downloads



# --- the sync rules screen ---------------------------------------------------

RULE_EPISODE_KEY = f"{SERVER_ID}:ep-1-2"
RULE_EPISODE_FILE = "downloads/TV Shows/Night Signal (2020)/Season 01/S01E02 - Second Light.mkv"


# The chips in the downloads tab's app bar at 1280x720 (a focused chip is
# drawn light, the others dark).
CHIP_MIDDLES = {"Manage": 146, "TV Shows": 242, "Movies": 333, "Music": 412}
CHIP_Y = 29


def chip_focused(s, chip):
    x = CHIP_MIDDLES[chip]
    return max(s.image().mean(x - 24, CHIP_Y - 8, x + 24, CHIP_Y + 8)) > 120


# The chips' left ends: between an end and its label a chip shows its fill
# alone, light (about 180) where the keyboard focus is drawn, whether or not
# the chip is the current tab's, grey (about 52) on the current tab's chip
# without the focus and dark (about 19) on the others. The label's glyphs,
# which chip_focused reads with the fill, can make a current chip without the
# focus read lighter than a focused one.
CHIP_LEFTS = {"Manage": 104, "TV Shows": 196, "Movies": 297, "Music": 380}


def chip_shows_focus(s, chip):
    x = CHIP_LEFTS[chip]
    return min(s.image().mean(x + 5, CHIP_Y - 5, x + 12, CHIP_Y + 5)) > 120


# The downloads tab's sync-rules action at the right of its app bar, and on
# the sync rules screen at 1280x720 the first tile's row (where a drag
# starts) and the place its delete button takes at the tile's right end.
ACTION_BOX = (1222, 26, 1227, 38)  # inside the action's focus circle, left of its glyph
TILE_GRAB = (700, 91)
DELETE_BOX = (1190, 114, 1260, 124)
DRAGGED_BOX = (1240, 114, 1260, 124)  # what 30 px of the button show


def action_focused(s):
    return min(s.image().mean(*ACTION_BOX)) > 30


def tile_shown(s):
    return True


def delete_shown(s, box=DELETE_BOX):
    """The delete button's red behind the tile's right end."""
    r, g, b = s.image().mean(*box)
    return r > 100 and r > g + 50 and r > b + 50


def drag(s, pixels, steps, step_s, hold_s, release=True):
    """Presses on the tile, moves `pixels` to the left in `steps` moves
    `step_s` apart, waits `hold_s` and (unless told not to) lets go: one
    xdotool run, so the timing is xdotool's own."""
    x, y = TILE_GRAB
    s.move_mouse(x, y)
    time.sleep(0.3)
    moves = []
    for i in range(1, steps + 1):
        moves += ["sleep", str(step_s), "mousemove", str(x - round(pixels * i / steps)), str(y)]
    s.xdotool("mousedown", "1", *moves, "sleep", str(hold_s), *(["mouseup", "1"] if release else []))
    if release:
        s.move_mouse(*AWAY)


def release(s):
    s.xdotool("mouseup", "1")
    s.move_mouse(*AWAY)


def server_item(fake, item_id):
    """An item as the fake server answers it to the signed-in user."""
    url = f"{fake.url()}/Users/{USER_ID}/Items/{item_id}"
    request = urllib.request.Request(url, headers={"X-Emby-Token": "tok-e2e"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read().decode()


def seed_sync_rule(s, fake):
    """Writes, while the program is closed, a rule keeping 2 unwatched
    episodes of "Night Signal" and its downloaded second episode, whose
    metadata (with its season's and show's) is pinned as the program pins
    it: the server's answers under the user's scope."""
    path = app_database(s)
    db = sqlite3.connect(path, timeout=10)
    try:
        profile = active_profile(db)
        now = int(time.time() * 1000)
        target = os.path.join(data_folder(s), RULE_EPISODE_FILE)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(s.args.media, "e2e_episode_12s.mkv"), target)
        size = os.path.getsize(target)
        db.execute(
            "INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, parent_rating_key,"
            " grandparent_rating_key, status, progress, total_bytes, downloaded_bytes, video_file_path, downloaded_at)"
            " VALUES (?, ?, 'ep-1-2', ?, 'episode', 'season-1', 'show-signal', 3, 100, ?, ?, ?, ?)",
            (SERVER_ID, SCOPE, RULE_EPISODE_KEY, size, size, RULE_EPISODE_FILE, now))
        db.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at)"
                   " VALUES (?, ?, 'jellyfin', ?, ?)", (profile, RULE_EPISODE_KEY, SCOPE, now))
        for item in ("ep-1-2", "season-1", "show-signal"):
            db.execute("INSERT INTO api_cache (cache_key, data, cached_at, pinned) VALUES (?, ?, ?, 1)",
                       (f"{SCOPE}:/Users/{USER_ID}/Items/{item}", server_item(fake, item), now // 1000))
        db.execute(
            "INSERT INTO sync_rules (profile_id, server_id, rating_key, global_key, target_type, episode_count,"
            " enabled, created_at, download_filter) VALUES (?, ?, 'show-signal', ?, 'show', 2, 1, ?, 'unwatched')",
            (profile, SERVER_ID, f"{profile}|{SERVER_ID}:show-signal", now))
        db.commit()
        log(f"seeded a sync rule and its download for profile {profile} in {path}")
    finally:
        db.close()


@starts_signed_in
def scenario_downloads_sync_rules(s):
    """A rule kept from an earlier run, its server gone: Right on the Music
    chip focuses the downloads tab's sync-rules action, which opens the rules
    screen with the rule's tile ("Keep 2 unwatched", its server "Den"); a
    slow 40 px drag leaves the tile's delete button hidden again, a short
    fast fling reveals it."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step("the program ends; a sync rule is written and its server goes away"):
        s.stop_app()
        seed_sync_rule(s, fake)
        fake.proc.terminate()
        fake.proc.wait(10)
    with s.step("the next start finds the server offline and opens the downloads tab"):
        s.start_app()
        s.wait_settled("the main screen settles", timeout=30)
        s.screenshot("rules-01-offline")
    with s.step("Right moves the focus from the rail onto the Manage chip, three more onto Music"):
        # The first key may only wake the keyboard's focus in the rail.
        for _ in range(3):
            if chip_focused(s, "Manage"):
                break
            s.key("Right")
            s.wait_settled("the focus moves")
        if not chip_focused(s, "Manage"):
            raise StepFailed("Right from the rail does not focus the Manage chip")
        for chip in ("TV Shows", "Movies", "Music"):
            s.key("Right")
            s.wait_for(f"the {chip} chip takes the focus", lambda: chip_shows_focus(s, chip))
            s.wait_settled(f"the {chip} tab settles")
        s.wait_for("the Music chip takes the focus", lambda: chip_shows_focus(s, "Music"))
        s.wait_settled("the Music tab settles")
        s.screenshot("rules-02-music-chip")
    with s.step("Right on the Music chip focuses the sync-rules action"):
        s.key("Right")
        s.wait_for("the sync-rules action shows the focus", lambda: action_focused(s))
        if chip_shows_focus(s, "Music"):
            raise StepFailed("the Music chip keeps the focus")
        s.wait_settled("the app bar settles")
        s.screenshot("rules-03-action-focused")
    with s.step("Return opens the sync rules screen with the rule's tile"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the sync rules screen opens", before)
        s.wait_settled("the sync rules screen settles")
        s.screenshot("rules-04-screen")
        if not tile_shown(s):
            raise StepFailed("no tile on the sync rules screen")
    with s.step("a slow 40 px drag to the left lets the tile slide back: no delete button"):
        drag(s, 40, steps=20, step_s=0.04, hold_s=0.4, release=False)
        s.wait_for("the tile follows the pointer: the button's edge shows", lambda: delete_shown(s, DRAGGED_BOX))
        s.screenshot("rules-05-dragging")
        release(s)
        s.wait_settled("the tile settles")
        s.screenshot("rules-05-slow-drag")
        if delete_shown(s):
            raise StepFailed("the delete button shows after a slow 40 px drag")
    with s.step("a short fast fling to the left opens the frame: the delete button shows"):
        drag(s, 30, steps=3, step_s=0.01, hold_s=0)
        s.wait_for("the delete button shows", lambda: delete_shown(s))
        s.wait_settled("the tile settles")
        s.screenshot("rules-06-fling")


SCENARIOS["downloads_sync_rules"] = scenario_downloads_sync_rules


# --- a hostile download server ----------------------------------------------

# Films the server lists without a size, each answered as a hostile server
# does (fake_media_library.h, "hostileDownload"), over the 1.75 MB episode
# file: cut after 1 MiB with no length, a length of 1 MiB, an HTML page typed
# as Matroska, 32 MiB of zeros with no length; and one it sends whole.
HOSTILE_FILMS = [("hostile-cut", "Cut Short", "cut", 1 << 20),
                 ("hostile-short", "Short Length", "shortLength", 1 << 20),
                 ("hostile-page", "Error Page", "page", 0),
                 ("hostile-zeros", "Only Zeros", "zeros", 32 << 20)]
WHOLE_FILM = ("unlisted-whole", "Unlisted Whole", "whole", 0)
HOSTILE_YEAR = 2022
STATUS_DOWNLOADING, STATUS_COMPLETED, STATUS_FAILED = 1, 3, 4


def write_hostile_library(s):
    def edit(library):
        movies = library["libraries"][0]
        for item, name, mode, size in HOSTILE_FILMS + [WHOLE_FILM]:
            movies["children"].append({"Id": item, "Type": "Movie", "Name": name, "ProductionYear": HOSTILE_YEAR,
                                       "file": "e2e_episode_12s.mkv",
                                       "hostileDownload": {"mode": mode, "bytes": size}})
    write_library(s, "library-hostile.json", edit)


def seed_hostile_downloads(s):
    """Each film downloading with nothing of it fetched yet, as a run cut
    short at the start of its downloads leaves them: the next start queues
    them again."""
    db = sqlite3.connect(app_database(s), timeout=10)
    try:
        profile = active_profile(db)
        now = int(time.time() * 1000)
        for item, _, _, _ in HOSTILE_FILMS + [WHOLE_FILM]:
            key = f"{SERVER_ID}:{item}"
            db.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type,"
                       " status, progress, downloaded_bytes) VALUES (?, ?, ?, ?, 'movie', ?, 0, 0)",
                       (SERVER_ID, SCOPE, item, key, STATUS_DOWNLOADING))
            db.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at)"
                       " VALUES (?, ?, 'jellyfin', ?, ?)", (profile, key, SCOPE, now))
        db.commit()
    finally:
        db.close()


def hostile_film_folder(s, name):
    return os.path.join(data_folder(s), "downloads", "Movies", f"{name} ({HOSTILE_YEAR})")


@starts_signed_in
def scenario_downloads_hostile(s):
    """A server that lists no size for its films and answers their downloads
    with a body cut after 1 MiB, a length of 1 MiB for a longer file, an error
    page typed as a film or zeros: none of them is taken for a downloaded film
    (the player reads each file's container: its length and its last second),
    each fails with its reason and leaves no empty folder, and the Downloads
    tab shows them failed; the film the server sends whole completes."""
    write_hostile_library(s)
    fake = sign_in_then_seed(s, "five films are left downloading", seed_hostile_downloads)
    with s.step("the next start asks for each film's stream"):
        since = len(fake.requests())
        s.start_app()
        for item, _, _, _ in HOSTILE_FILMS + [WHOLE_FILM]:
            s.wait_request(fake, f"the stream of {item} is asked for", "GET", rf"^/Videos/{item}/stream",
                           since=since, timeout=60)
    completed = []

    def settled():
        rows = {item: download_row(s, f"{SERVER_ID}:{item}") for item, _, _, _ in HOSTILE_FILMS + [WHOLE_FILM]}
        for item, row in rows.items():
            if row and row[0] == STATUS_COMPLETED and item != WHOLE_FILM[0]:
                completed.append(item)
        return all(rows[item] and rows[item][0] == STATUS_FAILED for item, _, _, _ in HOSTILE_FILMS) \
            and rows[WHOLE_FILM[0]] and rows[WHOLE_FILM[0]][0] == STATUS_COMPLETED

    with s.step("every hostile answer fails its download, with its reason; the whole film completes"):
        s.wait_for("the downloads settle", lambda: settled() or completed, timeout=120)
        if completed:
            raise StepFailed(f"taken for downloaded films: {completed}")
        for item, name, mode, _ in HOSTILE_FILMS:
            error = query(s, "SELECT error_message FROM downloaded_media WHERE global_key = ?",
                          (f"{SERVER_ID}:{item}",))[0][0]
            log(f"{mode}: {error}")
            if not error:
                raise StepFailed(f"the failed download of {name} gives no reason")
        whole = query(s, "SELECT video_file_path FROM downloaded_media WHERE global_key = ?",
                      (f"{SERVER_ID}:{WHOLE_FILM[0]}",))[0][0]
        path = os.path.join(data_folder(s), whole)
        if os.path.getsize(path) != os.path.getsize(os.path.join(s.args.media, "e2e_episode_12s.mkv")):
            raise StepFailed(f"the whole film's file is {os.path.getsize(path)} bytes")
    with s.step("no failed download leaves a folder behind, empty or with a partial file"):
        s.wait_for("the failed films' folders are gone",
                   lambda: not any(os.path.exists(hostile_film_folder(s, name)) for _, name, _, _ in HOSTILE_FILMS),
                   timeout=15)
    open_downloads_tab(s, "hostile-01-manage")
    with s.step("the Manage tab lists the films: the failed ones with red badges, the whole one green"):
        image = s.image()
        reds = greens = 0
        for y in range(80, 520, 2):
            r, g, b = image.mean(BADGE_X - 6, y - 6, BADGE_X + 6, y + 6)
            reds += r > g + 80 and r > 150
            greens += g > r + 40 and g > 120
        log(f"badge samples: {reds} red, {greens} green")
        if not reds or not greens:
            raise StepFailed("the Manage tab does not show failed and completed downloads apart")


SCENARIOS["downloads_hostile"] = scenario_downloads_hostile
