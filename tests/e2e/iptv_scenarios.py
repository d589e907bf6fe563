"""Walks of the Live TV tab's own playlists over a loopback Xtream Codes panel."""

import glob
import os
import re
import sqlite3
import time

import driver
from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, rail_is_wide, sign_in

# From Home along the rail: Libraries, its two rows, then Live TV.
RAIL_DOWNS_TO_LIVE_TV = 4
# The home at 1280x720: its source pill's icon, the first category tile.
SOURCE_PILL_ICON = (572, 16, 604, 44)
FIRST_CATEGORY_TILE = (146, 192, 400, 260)
# The first "Continue watching" card, the channel's colour, once the home
# scrolled the focused category tile below it into view.
CONTINUE_WATCHING_CARD = (150, 130, 500, 240)
# The add playlist form's error line under the password.
FORM_ERROR = (280, 428, 700, 446)
# The guide's rows of programmes, and a strip across them where the now line
# shows (the guide starts at the current half hour).
GUIDE_ROWS = (132, 184, 1260, 464)
GUIDE_ROWS_STRIP = (132, 250, 500, 254)
# A channel played this long counts as watched, plus a margin.
RECENT_AFTER_S = 12
# The player at 1280x720 lays the video and the channel list side by side:
# the video fills the left column's width at 16:9.
SIDE_BY_SIDE_VIDEO = {"x1": 918, "y1": 516}
# Where snack bars show, at the bottom in the middle.
SNACK_BAR = (400, 600, 880, 716)


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def xtream_panel(s, fake):
    """The fake's Xtream panel, which it announces after its own address."""
    return s.wait_for("the fake's Xtream panel listens", lambda: next(iter(fake.events("listening-xtream")), None),
                      timeout=30, check_app=False)


def open_live_tv(s, shots=("iptv-01-rail", "iptv-02-empty-home"), settle=True):
    """The rail's Live TV by keys; the shots of the rail and the tab. Without
    `settle` the tab's shot is taken as it opens (a notice that comes with it
    may be gone once it holds still)."""
    with s.step("Left moves the focus into the rail; Down reaches Live TV; Return opens it"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_LIVE_TV)
        s.wait_settled("the rail settles")
        s.screenshot(shots[0])
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        if settle:
            s.wait_settled("the Live TV tab settles")
        s.screenshot(shots[1])


def home_shows(s):
    """The home's header: the source pill's red playlist icon at its centre."""
    return any(r > 200 and g < 140 and b < 140 for r, g, b in s.image().region(*SOURCE_PILL_ICON, step=1))


def add_xtream_playlist(s, fake, panel):
    with s.step("Return on \"Add playlist\" opens the form, Xtream Codes chosen"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the add playlist form opens", before)
        s.screenshot("iptv-03-add-form")
    with s.step("a wrong password: the panel refuses it and the form stays with the panel's answer"):
        # The form opens on the type choice: Tab past its two chips to the
        # name, then server, username and password.
        s.key("Tab", "Tab")
        s.type_text("E2E panel")
        s.key("Tab")
        s.type_text(panel["url"])
        s.key("Tab")
        s.type_text(panel["username"])
        s.key("Tab")
        s.type_text("wrong")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the program asks the panel for the account", "GET", r"^/player_api\.php$",
                       query={"password": "wrong"}, since=since, timeout=20)
        s.wait_settled("the form shows the failure")
        s.screenshot("iptv-04-wrong-password")
        if light(s, FORM_ERROR) < 150:
            raise StepFailed("the form shows no error under the password")
    with s.step("the right password: the playlist loads its channels and guide, and its home shows"):
        s.key("ctrl+a")
        s.type_text(panel["password"])
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the program reads the panel's channels", "GET", r"^/player_api\.php$",
                       query={"action": "get_live_streams"}, since=since, timeout=30)
        s.wait_request(fake, "the program reads the panel's guide", "GET", r"^/xmltv\.php$", since=since,
                       timeout=30)
        s.wait_for("the loading page closes on the playlist's home", lambda: home_shows(s), timeout=60)
        s.wait_settled("the playlist's home settles")
        s.screenshot("iptv-05-home")
        if light(s, FIRST_CATEGORY_TILE) < 120:
            raise StepFailed("the home draws no category tiles")


def start_with_xtream_playlist(s, extra=()):
    """The fake with its Xtream panel (`extra`: the panel's switches), a new
    user signed in, and the panel added from the empty Live TV tab. Returns
    the fake."""
    fake = s.start_fake("jellyfin", extra=["--xtream", *extra])
    panel = xtream_panel(s, fake)
    s.start_app()
    sign_in(s, fake)
    open_live_tv(s)
    add_xtream_playlist(s, fake, panel)
    return fake


def open_guide(s):
    with s.step("Right and Return on \"Category 1\" open the guide of its channels"):
        s.key("Right")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the guide opens", before)
        s.wait_for("the guide draws its programmes", lambda: light(s, GUIDE_ROWS) >= 120, timeout=20)
        s.wait_settled("the guide settles")
        s.screenshot("iptv-06-guide")
        if not now_line_shows(s):
            raise StepFailed("the guide draws no now line")


def now_line_shows(s):
    """The guide's red now line crosses its rows."""
    return any(r > 200 and g < 140 and b < 140 for r, g, b in s.image().region(*GUIDE_ROWS_STRIP, step=1))


def play_focused_stream(s, fake):
    """Return on the guide's focused channel; the player's first request of its
    stream, and the stream's id."""
    s.wait_settled("the focused channel settles")
    since = len(fake.requests())
    s.key("Return")
    request = s.wait_request(fake, "the player asks for the channel's stream", "GET", r"^/live/u/p/\d+\.ts$",
                             since=since, timeout=30)
    return request, int(request["path"].rsplit("/", 1)[1].split(".")[0])


def play_focused(s, fake, shot):
    with s.step("Return on the focused channel plays it: the picture shows beside the channel list"):
        play_focused_stream(s, fake)
        s.wait_bars("the channel's picture shows", timeout=15, **SIDE_BY_SIDE_VIDEO)
        s.screenshot(shot)


def play_first_row(s, fake, shot):
    """From the guide's header: Down to the first row's channel, Return plays
    it; returns the stream id the player asked for once its picture shows."""
    s.key("Down", "Down", "Down")
    _, stream = play_focused_stream(s, fake)
    s.wait_bars("the channel's picture shows", timeout=15, **SIDE_BY_SIDE_VIDEO)
    s.screenshot(shot)
    return stream


@starts_signed_in
def scenario_iptv_playlist(s):
    """A new user with a Jellyfin server: the rail's Live TV shows the empty
    IPTV home; "Add playlist" takes an Xtream login (a wrong password is
    refused with the panel's answer), the playlist loads and its home shows
    its categories; a category opens the guide, Down reaches its first channel,
    Return plays it; Back leaves the player for the guide and
    the guide for the home."""
    fake = start_with_xtream_playlist(s)
    open_guide(s)
    with s.step("Down moves the focus from the header to the first row's channel"):
        # The back button, the search bar, the day picker, then the rows.
        s.key("Down", "Down", "Down")
        s.wait_settled("the focused pill settles")
        s.screenshot("iptv-07-guide-focused")
    play_focused(s, fake, "iptv-08-playing")
    with s.step("the channel plays on: after ten seconds it counts as watched"):
        time.sleep(RECENT_AFTER_S)
        s.wait_bars("the channel still plays", timeout=5, **SIDE_BY_SIDE_VIDEO)
    with s.step("Back leaves the player for the guide"):
        s.key("Escape")
        s.wait_for("the guide shows again", lambda: light(s, GUIDE_ROWS) >= 120
                   and driver.bars_seen(s.image(), **SIDE_BY_SIDE_VIDEO) < 3,
                   timeout=15)
        s.wait_settled("the guide settles")
        s.screenshot("iptv-09-guide-again")
    with s.step("Back leaves the guide for the home, which now offers the channel under \"Continue watching\""):
        s.key("Escape")
        s.wait_for("the home shows again", lambda: home_shows(s), timeout=15)
        s.wait_settled("the home settles")
        s.screenshot("iptv-10-home-again")
        if light(s, CONTINUE_WATCHING_CARD) < 80:
            raise StepFailed("the home shows no card of the channel just watched")


# A panel with more categories than the guide's picker shows at once.
MANY_CATEGORIES = 30
# The guide's category pill, at the top bar's centre.
CATEGORY_PILL = (640, 30)


def stream_of_category(category):
    """The first stream id of a category of the fake panel (a stream i is in
    category i % N + 1; ids start at 1001)."""
    return 1000 + (category - 1 if category > 1 else MANY_CATEGORIES)


def play_first_channel(s, fake, shot):
    """As play_first_row; Back then returns to the guide."""
    stream = play_first_row(s, fake, shot)
    s.key("Escape")
    s.wait_for("the guide shows again", lambda: light(s, GUIDE_ROWS) >= 120, timeout=15)
    s.wait_settled("the guide settles")
    return stream


def open_picker(s, shot):
    """Return on the guide's category pill opens the category picker."""
    before = s.grab()
    s.key("Return")
    s.wait_changed("the category picker opens", before)
    s.screenshot(shot)


def reopen_picker(s, shot):
    """From the guide's first row: Up to the header's category pill, and the
    picker opens."""
    s.key("Up", "Up", "Up")
    s.wait_settled("the header has the focus")
    open_picker(s, shot)


def category_plays(s, fake, category, stream, shot, guide_shot=None):
    """Return on the picker's focused entry opens Category `category`, whose
    first channel plays stream `stream`."""
    s.key("Return")
    s.wait_settled(f"the guide shows Category {category}")
    if guide_shot:
        s.screenshot(guide_shot)
    played = play_first_channel(s, fake, shot)
    if played != stream:
        raise StepFailed(f"the channel played is stream {played}, not one of Category {category}'s")


@starts_signed_in
def scenario_iptv_category_picker(s):
    """A panel of 30 categories: the guide's category picker opens on the
    current category by keys (Return keeps it), Down and Return pick another
    (its channels play), and a click on the pill opens it too."""
    fake = start_with_xtream_playlist(s, ["--xtream-categories", str(MANY_CATEGORIES)])
    open_guide(s)
    with s.step("Right and Return on the category pill open the picker on the current category; Down three "
                "times and Return pick Category 4, whose channel plays"):
        s.key("Right")
        open_picker(s, "picker-01-open")
        s.key("Down", "Down", "Down", delay_ms=300)
        s.wait_settled("the focus settles on Category 4")
        s.screenshot("picker-02-category-4")
        category_plays(s, fake, 4, stream_of_category(4), "picker-04-playing", guide_shot="picker-03-category-4")
    with s.step("the picker opens again on the current category: Return keeps it"):
        reopen_picker(s, "picker-05-reopened")
        s.key("Return")
        s.wait_settled("the guide settles")
        stream = play_first_channel(s, fake, "picker-06-playing-again")
        if stream != stream_of_category(4):
            raise StepFailed(f"the picker did not open on the current category (stream {stream} played)")
    with s.step("a click on the category pill opens the picker; Escape closes it"):
        before = s.grab()
        s.click(*CATEGORY_PILL)
        s.move_mouse(1275, 715)
        s.wait_changed("the category picker opens", before)
        s.screenshot("picker-07-clicked")
        s.key("Escape")
        s.wait_settled("the picker closes")


# A provider's real lists: 97 categories of 100 channels each.
LONG_CATEGORIES = 97
LONG_STREAMS = LONG_CATEGORIES * 100
# The picker sheet over the guide at 1280x720 (its list, below the header),
# and the side-by-side player's channel column right of the video.
PICKER_LIST = (330, 120, 950, 700)
SIDE_CHANNEL_LIST = (922, 0, 1280, 720)


def stream_of_long_category(category):
    """The first stream id of a category of the long panel (as stream_of_category)."""
    return 1000 + (category - 1 if category > 1 else LONG_CATEGORIES)


def accent_red_pixels(image, box):
    """The playing channel's marks (its ring and title, #F87171) in `box`."""
    return sum(1 for r, g, b in image.region(*box, step=2) if r > 220 and 90 < g < 140 and 90 < b < 140)


def focus_shown_in(image, box):
    """Whether the picker draws a focused entry inside `box`: a lighter band
    across the list than its rows' background."""
    rows = {}
    for y in range(int(box[1]), int(box[3]), 4):
        rows[y] = sum(sum(p) for p in image.region(box[0] + 40, y, box[2] - 40, y + 1, step=8))
    values = sorted(rows.values())
    return bool(values) and values[-1] > values[len(values) // 2] * 1.4


@starts_signed_in
def scenario_iptv_long_lists(s):
    """A provider of 97 categories of 100 channels: by keys the guide's
    category picker follows the focus down all 97 (one Down at a time, the
    focused entry always in view) and back up by Page Up, reaches the 84th by
    Page Down and Down, and Return opens the category shown; in the player,
    twenty Page Downs play the next channels and the channel list follows,
    the playing channel marked in view."""
    fake = start_with_xtream_playlist(s, ["--xtream-categories", str(LONG_CATEGORIES), "--xtream-streams",
                                          str(LONG_STREAMS), "--xtream-programmes", "2"])
    open_guide(s)
    with s.step("the picker opens on Category 1; 96 Downs walk to Category 97, each focused entry in view"):
        s.key("Right")
        open_picker(s, "long-01-picker")
        for n in range(2, LONG_CATEGORIES + 1):
            s.key("Down", delay_ms=150)
            if n % 12 == 0 or n == LONG_CATEGORIES:
                s.wait_settled(f"the list settles on Category {n}")
                if not focus_shown_in(s.image(), PICKER_LIST):
                    s.screenshot(f"long-02-lost-{n}")
                    raise StepFailed(f"the focused entry (Category {n}) is not in view")
        s.screenshot("long-02-category-97")
    with s.step("Return on the last entry opens Category 97, whose channel plays"):
        category_plays(s, fake, LONG_CATEGORIES, stream_of_long_category(LONG_CATEGORIES), "long-03-category-97")
    with s.step("the picker opens on Category 97; Page Up returns to the top"):
        reopen_picker(s, "long-04-reopened")
        for _ in range(12):
            s.key("Page_Up", delay_ms=250)
        s.wait_settled("the list settles at its top")
        s.screenshot("long-05-top")
        if not focus_shown_in(s.image(), PICKER_LIST):
            raise StepFailed("no focused entry in view after Page Up")
    with s.step("Page Down and Down reach Category 84; Return opens it"):
        # From Category 1: Page Downs, then Downs, each screenshot's entry
        # counted by the category the guide opens.
        presses = 0
        while True:
            s.key("Page_Down", delay_ms=300)
            presses += 1
            if presses >= 6:
                break
        s.wait_settled("the list settles after the Page Downs")
        s.screenshot("long-06-paged")
        s.key("Return")
        s.wait_settled("the guide shows the category reached")
        reached = play_first_channel(s, fake, "long-07-paged-category")
        reached_category = reached - 1000 + 1 if reached - 1000 < LONG_CATEGORIES else 1
        log(f"six Page Downs from Category 1 reached Category {reached_category}")
        if reached_category <= 1 + 6:
            raise StepFailed(f"six Page Downs moved only to Category {reached_category}")
        reopen_picker(s, "long-08-reopened")
        step = 1 if reached_category < 84 else -1
        for _ in range(abs(84 - reached_category)):
            s.key("Down" if step > 0 else "Up", delay_ms=150)
        s.wait_settled("the list settles on Category 84")
        s.screenshot("long-09-category-84")
        category_plays(s, fake, 84, stream_of_long_category(84), "long-10-category-84")
    with s.step("in the player, twenty Page Downs play the next channels; the list follows the playing one"):
        playing = play_first_row(s, fake, "long-11-playing")
        first = accent_red_pixels(s.image(), SIDE_CHANNEL_LIST)
        played = []

        def stream_asked(since, other_than):
            """The first stream the player asked for since the `since`-th
            request that is not `other_than` (the channel left may still ask
            again for its stream while the switch runs)."""
            for r in fake.requests()[since:]:
                match = re.match(r"^/live/u/p/(\d+)\.ts$", r["path"]) if r["method"] == "GET" else None
                if match and int(match.group(1)) != other_than:
                    return int(match.group(1))
            return None

        for n in range(20):
            since = len(fake.requests())
            s.key("Page_Down")
            playing = s.wait_for(f"Page Down {n + 1} plays the next channel",
                                 lambda: stream_asked(since, playing), timeout=30)
            played.append(playing)
        s.wait_settled("the list settles", ignore=[(0, 0, 918, 720)])
        s.screenshot("long-12-after-page-downs")
        marks = accent_red_pixels(s.image(), SIDE_CHANNEL_LIST)
        log(f"played {played}; the playing channel's marks: {first} at the start, {marks} after")
        if len(set(played)) != 20:
            raise StepFailed(f"twenty Page Downs played {len(set(played))} channels")
        if marks < 20:
            raise StepFailed("the channel list shows no playing channel after twenty Page Downs")


# The stream headers the fake's provider wants (fake_servers_main.cpp,
# --xtream-stream-headers); its M3U playlist names them for odd channels only.
STREAM_USER_AGENT = "ZorvanE2E-Box/1.0 (like VLC)"
STREAM_REFERRER = "http://127.0.0.1/portal/"
# The player's failed panel at 1280x720, over the video beside the channel
# list: the text under the channel's name, white on black.
FAILED_PANEL_TEXT = (240, 232, 680, 266)


def submit_m3u_form(s, fake, name, address, shot):
    """From "Add playlist": the form by keys, an M3U playlist of that name and
    address sent; returns once the program reads the playlist."""
    before = s.grab()
    s.key("Return")
    s.wait_changed("the add playlist form opens", before)
    s.key("Tab")
    s.key("Return")
    s.wait_settled("the form asks for a playlist address")
    s.key("Tab")
    s.type_text(name)
    s.key("Tab")
    s.type_text(address)
    s.screenshot(shot)
    since = len(fake.requests())
    s.key("Tab")
    s.key("Return")
    s.wait_request(fake, "the program reads the playlist", "GET", r"^/get\.php$", since=since, timeout=30)


def add_m3u_playlist(s, fake, address):
    with s.step("Return on \"Add playlist\" opens the form; Tab and Return choose an M3U playlist; its address "
                "typed and Return load it, and its home shows"):
        submit_m3u_form(s, fake, "E2E M3U", address, "headers-01-form")
        s.wait_for("the loading page closes on the playlist's home", lambda: home_shows(s), timeout=60)
        s.wait_settled("the playlist's home settles")
        s.screenshot("headers-02-home")


@starts_signed_in
def scenario_iptv_stream_headers(s):
    """A provider whose streams play only with the User-Agent and Referer its
    M3U playlist names: a channel whose entry names them plays (its stream
    requests carry them), and one whose entry does not is refused by the
    provider, which the player says as a refusal, not a connection fault."""
    fake = s.start_fake("jellyfin", extra=["--xtream", "--xtream-stream-headers"])
    panel = xtream_panel(s, fake)
    s.start_app()
    sign_in(s, fake)
    open_live_tv(s)
    address = f"{panel['url']}/get.php?username={panel['username']}&password={panel['password']}"
    add_m3u_playlist(s, fake, address)
    open_guide(s)
    with s.step("Down to the first channel and Return play it with the playlist's headers"):
        s.key("Down", "Down", "Down")
        request, stream = play_focused_stream(s, fake)
        if stream % 2 != 1:
            raise StepFailed(f"the first channel is stream {stream}, not one whose entry names headers")
        if request.get("userAgent") != STREAM_USER_AGENT or request.get("referer") != STREAM_REFERRER:
            raise StepFailed(f"the stream was asked for with {request.get('userAgent')!r} and "
                             f"{request.get('referer')!r}")
        s.wait_bars("the channel's picture shows", timeout=15, **SIDE_BY_SIDE_VIDEO)
        s.screenshot("headers-03-playing")
    with s.step("Back to the guide; Down and Return play the next channel, whose entry names no headers: the "
                "provider refuses it and the player says so"):
        s.key("Escape")
        s.wait_for("the guide shows again", lambda: light(s, GUIDE_ROWS) >= 120, timeout=15)
        s.wait_settled("the guide settles")
        s.key("Down")
        request, stream = play_focused_stream(s, fake)
        if stream % 2 != 0:
            raise StepFailed(f"the next channel is stream {stream}, not one without headers")
        if request.get("userAgent") == STREAM_USER_AGENT or request.get("referer"):
            raise StepFailed("the next stream kept the first one's headers")
        s.wait_for("the failed panel shows", lambda: light(s, FAILED_PANEL_TEXT) >= 150, timeout=30)
        s.wait_settled("the failed panel settles")
        s.screenshot("headers-04-refused")
        asked = [r for r in fake.requests() if r["path"] == request["path"]]
        if len(asked) > 2:
            raise StepFailed(f"the refused stream was asked for {len(asked)} times")
    with s.step("Back leaves the failed player for the guide"):
        s.key("Escape")
        s.wait_for("the guide shows again", lambda: light(s, GUIDE_ROWS) >= 120, timeout=15)
        s.wait_settled("the guide settles")


# The home's "More" button at 1280x720, and the menu's "Manage playlists"
# (its text, and a point on it).
HOME_MORE = (1242, 30)
MENU_MANAGE_TEXT = (380, 666, 506, 686)
MENU_MANAGE = (443, 676)
# The Live TV settings' first row: the playlist's name and its status line.
SETTINGS_FIRST_ROW = (336, 66, 700, 102)


@starts_signed_in
def scenario_iptv_trickling_load(s):
    """A provider that sends its M3U playlist a few bytes a second: the load
    goes on in the background after the user leaves its page, and "Manage
    playlists" lists the playlist with the load that runs, not as a playlist
    of no channels that was never updated."""
    fake = s.start_fake("jellyfin", extra=["--xtream", "--xtream-trickle"])
    panel = xtream_panel(s, fake)
    s.start_app()
    sign_in(s, fake)
    open_live_tv(s)
    address = f"{panel['url']}/get.php?username={panel['username']}&password={panel['password']}"
    with s.step("an M3U playlist whose server trickles: the form loads it and shows the load"):
        submit_m3u_form(s, fake, "E2E slow", address, "trickle-00-form")
        # Its spinner turns all along: the steps below wait for what they
        # show, not for a still picture.
        time.sleep(2)
        s.screenshot("trickle-01-loading")
    with s.step("Escape leaves the loading page; the load goes on"):
        s.key("Escape")
        time.sleep(2)
        s.screenshot("trickle-02-left")
    with s.step("a click on \"More\" and on \"Manage playlists\" list the playlist with its running load"):
        s.click(*HOME_MORE)
        s.wait_for("the menu opens", lambda: light(s, MENU_MANAGE_TEXT) >= 150, timeout=15)
        time.sleep(0.5)
        s.screenshot("trickle-03-menu")
        s.click(*MENU_MANAGE)
        s.move_mouse(*AWAY)
        s.wait_for("the menu closes", lambda: light(s, MENU_MANAGE_TEXT) < 150, timeout=15)
        s.wait_for("the Live TV settings list the playlist", lambda: light(s, SETTINGS_FIRST_ROW) >= 150, timeout=15)
        time.sleep(1)
        s.screenshot("trickle-04-manage")


def scenario_iptv_newer_store_set_aside(s):
    """Live TV's data file written by a newer version: the program sets it
    aside whole, and the Live TV tab, opened by keys, says so once and starts
    empty; the next start says nothing."""
    folder = os.path.join(s.home, ".local", "share", "zorvan", "iptv")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    newer = sqlite3.connect(os.path.join(folder, "iptv.db"))
    newer.executescript("CREATE TABLE playlists (id TEXT); INSERT INTO playlists VALUES ('kept'); "
                        "PRAGMA user_version = 99;")
    newer.close()
    fake = s.start_fake("jellyfin")
    s.start_app()
    with s.step("the newer file is set aside whole"):
        aside = s.wait_for("the file is set aside", lambda: glob.glob(os.path.join(folder, "iptv.db.bad-*")),
                           timeout=30)
        kept = sqlite3.connect(aside[0])
        if kept.execute("PRAGMA user_version").fetchone()[0] != 99:
            raise StepFailed("the file set aside is not the newer one")
        kept.close()
    sign_in(s, fake)
    with s.step("Live TV, opened from the rail, says the data was set aside"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_LIVE_TV)
        s.wait_settled("the rail settles")
        s.key("Return")
        s.wait_for("the snack bar shows", lambda: light(s, SNACK_BAR) > 120, timeout=10)
        s.screenshot("aside-01-notice")
    with s.step("the notice goes; Live TV is empty"):
        s.wait_for("the snack bar goes", lambda: light(s, SNACK_BAR) <= 120, timeout=15)
        s.wait_settled("the Live TV tab settles")
        s.screenshot("aside-02-empty-home")
    with s.step("after a restart, the Live TV tab opens without the notice"):
        s.stop_app()
        s.start_app()
        s.wait_settled("the main screen settles", timeout=30)
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_LIVE_TV)
        s.wait_settled("the rail settles")
        s.key("Return")
        deadline = time.time() + 4
        while time.time() < deadline:
            if light(s, SNACK_BAR) > 120:
                raise StepFailed("the notice shows again")
            time.sleep(0.2)
        if len(glob.glob(os.path.join(folder, "iptv.db.bad-*"))) != 1:
            raise StepFailed("a second file was set aside")
        s.screenshot("aside-03-second-start")

SCENARIOS = {
    "iptv_playlist": scenario_iptv_playlist,
    "iptv_category_picker": scenario_iptv_category_picker,
    "iptv_long_lists": scenario_iptv_long_lists,
    "iptv_stream_headers": scenario_iptv_stream_headers,
    "iptv_trickling_load": scenario_iptv_trickling_load,
    "iptv_newer_store_set_aside": scenario_iptv_newer_store_set_aside,
}
