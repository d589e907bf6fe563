"""The music screens, walked by keys over a Plex server's music library.

The suite's library gets a music library of its own (a copy of library.json
in the walk's folder): one artist, "The Carriers", with one album, "Three
Tones" (2022), of three 30 s FLAC tones, the first with LRC lyrics. A new
user signs in with the Plex account; Left, Down to the rail's third library
and Return open Music, whose Recommended hub lists the album; Return on its
card opens the album page (the server is asked for the album's tracks) with
the focus on the first track. Up reaches the action bar's Play and Return
plays the album: the player reads the first track's part from the server and
the server hears that it plays. The mini player shows at the bottom right,
380 wide, 16 from the right edge and from the bottom. The desktop's media
controls show it too: playerctl, on the walk's own session bus, reads the
title and the artist of the MPRIS player "zorvan", pauses it and plays it on
(the server hears both). Down past the last track moves the focus onto the
mini player's details; Return on them opens now playing, which at 1280x720 is the
wide layout: the title, the artist, "Playing from Three Tones · 2022", the
seek bar and the play button in the right column over the queue panel, and
no mini player. Space pauses (the server hears it) and Space again plays on,
the play button's face changing each time. With the mouse, the overflow
button's track menu opens the sleep timer's popup over the queue panel, and
a click on its "End of track" sets the timer without reaching the queue row
beneath (no other track plays). Escape closes the screen and the mini player
is back. A hostile program on the same bus (dbus-send) then calls Seek by
the largest and smallest int64 offsets and SetPosition far outside the
track: each call is answered and playerctl still reads a position within
the track.

The program then starts again (still signed in) in TV mode, the preference
"force_tv_mode" seeded: the same keys open the album, and Play opens now
playing by itself, its play button holding the focus, with no mini player;
Return on the button pauses, and Down to Lyrics and Return show the first
track's lyrics, read from the server by their stream's key. The screenshots show the texts; the walk
measures the mini player's box, looks for the play button's filled face and
follows the server's reports. Faults met on the way fail as the last steps,
so that the steps after them run."""

import os
import subprocess
import time

from driver import HEIGHT, WIDTH, StepFailed, log
from home_scenarios import write_library
from plex_scenarios import sign_in_with_plex
from scenarios import AWAY, rail_is_wide

ARTIST_ID, ALBUM_ID = "artist-carriers", "album-three-tones"
TRACKS = [("track-tone-1", "Four Forty", "e2e_tone_440_30s.flac"),
          ("track-tone-2", "Six Sixty", "e2e_tone_660_30s.flac"),
          ("track-tone-3", "Eight Eighty", "e2e_tone_880_30s.flac")]
LYRICS = "[00:00.50]A tone begins\n[00:05.00]It holds its pitch\n[00:15.00]It fades at thirty\n"
MUSIC = {"Id": "lib-music", "Name": "Music", "CollectionType": "music", "children": [
    {"Id": ARTIST_ID, "Type": "MusicArtist", "Name": "The Carriers", "Overview": "Three sine waves.",
     "children": [
         {"Id": ALBUM_ID, "Type": "MusicAlbum", "Name": "Three Tones", "ProductionYear": 2022, "children": [
             dict({"Id": track_id, "Name": name, "IndexNumber": number, "file": file},
                  **({"lyrics": LYRICS} if number == 1 else {}))
             for number, (track_id, name, file) in enumerate(TRACKS, start=1)]}]}]}
# The third library of the file: its section key, and the rail's Downs from
# Home (Libraries, Movies, Shows, Music).
MUSIC_SECTION = "3"
RAIL_DOWNS_TO_MUSIC = 4

# The mini player of a wide layout: 380 wide, 64 high, 16 from the right
# edge and from the bottom.
MINI_PLAYER = (WIDTH - 16 - 380, HEIGHT - 16 - 64, WIDTH - 16, HEIGHT - 16)
# The album page's track numbers, where the playing track's equalizer moves.
TRACK_NUMBERS = (16, 290, 72, 470)
# Where the card's left edge may be measured: its shadow and the rounded
# corners blur the edge by a few pixels.
EDGE_SLACK = 8
# The right column of the wide now-playing layout (the left one holds the
# artwork), below the top bar.
NOW_PLAYING_RIGHT = (WIDTH * 9 // 20, 60, WIDTH - 8, HEIGHT - 8)
# The play/pause button: 72 by 72, filled with the inverse surface (light on
# the dark theme).
PLAY_BUTTON_EDGE = 72
# The overflow button at the right end of now playing's top bar.
OVERFLOW_BUTTON = (WIDTH - 36, 36)
# An app menu's rows: 42 high below 5 of padding.
MENU_PADDING, MENU_ROW = 5, 42


def write_music_library(s):
    write_library(s, "library-music.json", lambda library: library["libraries"].append(MUSIC))


def changed_columns(before, after, y0, y1, threshold=6):
    """The columns whose mean difference between the two images over the
    rows y0..y1 passes `threshold`."""
    columns = []
    for x in range(0, WIDTH):
        total = 0
        for y in range(y0, y1, 2):
            a, b = before.pixel(x, y), after.pixel(x, y)
            total += sum(abs(p - q) for p, q in zip(a, b)) / 3
        if total / max(len(range(y0, y1, 2)), 1) > threshold:
            columns.append(x)
    return columns


def mini_player_span(before, after):
    """The left and right edges of what appeared in the mini player's rows
    between the two screenshots, or None."""
    x0, y0, x1, y1 = MINI_PLAYER
    columns = [x for x in changed_columns(before, after, y0 + 8, y1 - 8) if x >= WIDTH // 2]
    return (columns[0], columns[-1]) if columns else None


def mini_player_in_place(before, after):
    span = mini_player_span(before, after)
    if span is None:
        return False
    left, right = span
    return abs(left - MINI_PLAYER[0]) <= EDGE_SLACK and abs(right - MINI_PLAYER[2]) <= EDGE_SLACK


def light_blobs(image, box, step=2):
    """The bounding boxes (x0, y0, x1, y1) of the connected light areas
    (every channel above 200) inside the box, sampled every `step` pixels."""
    x0, y0, x1, y1 = box
    light = {(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step) if min(image.pixel(x, y)) > 200}
    blobs = []
    while light:
        stack = [light.pop()]
        xs, ys = [], []
        while stack:
            x, y = stack.pop()
            xs.append(x)
            ys.append(y)
            for near in ((x + step, y), (x - step, y), (x, y + step), (x, y - step)):
                if near in light:
                    light.remove(near)
                    stack.append(near)
        blobs.append((min(xs), min(ys), max(xs) + step, max(ys) + step))
    return blobs


def play_button(image, box=NOW_PLAYING_RIGHT):
    """The play/pause button's face inside the box: a square light area of
    about 72 (its icon is drawn dark on it; focused, it grows by 8 % and may
    wear a focus border; the wide layout's transport row scales down to fit
    between its side clusters, at 1280 wide to about three quarters), or None."""
    for blob in light_blobs(image, box):
        x0, y0, x1, y1 = blob
        width, height = x1 - x0, y1 - y0
        if abs(width - height) <= 6 and PLAY_BUTTON_EDGE * 0.6 <= width <= PLAY_BUTTON_EDGE + 20:
            return blob
    return None


def open_music_library(s, fake, shot):
    with s.step("Left moves the focus into the rail; Down to Music and Return open the music library"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_MUSIC)
        s.wait_settled("the rail settles")
        s.screenshot(f"{shot}-rail-music")
        s.key("Return")
        s.wait_request(fake, "the music library's hubs load", "GET", rf"^/hubs/sections/{MUSIC_SECTION}$",
                       timeout=20)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the music library settles")
        s.screenshot(f"{shot}-library")


# A strip across the left edge of the Recommended hub's first card at
# 1280x720, where its focus border is drawn once the card has the focus: at
# x 82 when the row rests at its start, at x 90 when it rests on its leading
# margin (the row's first scroll to the card comes before or after its cards
# are measured).
FIRST_HUB_CARD_EDGE = (80, 120, 100, 320)


def first_hub_card_focused(s):
    pixels = list(s.image().region(*FIRST_HUB_CARD_EDGE, step=1))
    return sum(1 for p in pixels if min(p) > 200) / max(1, len(pixels)) > 0.05


def open_album(s, fake, shot):
    with s.step("Return on the Recommended hub's album card opens the album page with its tracks"):
        # The hub's first card takes the focus once the hubs have drawn, which
        # can come after the library screen first looked settled.
        s.wait_for("the hub's first card has the focus", lambda: first_hub_card_focused(s), timeout=15)
        since = len(fake.requests())
        before = s.grab()
        s.key("Return")
        s.wait_request(fake, "the album page asks for the album's tracks", "GET",
                       rf"^/library/metadata/{ALBUM_ID}/children$", since=since, timeout=20)
        s.wait_changed("the album page shows", before, timeout=20)
        s.wait_settled("the album page settles")
        s.screenshot(f"{shot}-album")
        failures = [line for line in s.app_output().splitlines() if "No page is registered" in line]
        if failures:
            raise StepFailed(f"the album page was not opened: {failures[0]}")


def play_album(s, fake, shot):
    """Up from the first track to the action bar's Play, Return; returns the
    request count before the key."""
    with s.step("Up from the first track reaches Play; Return plays the album from its first track"):
        s.key("Up")
        s.wait_settled("the action bar has the focus")
        s.screenshot(f"{shot}-play-focused")
        since = len(fake.requests())
        s.key("Return")
        ranged = s.wait_request(fake, "the player reads the first track's file", "GET", r"^/library/parts/\d+/",
                                since=since, timeout=30)
        log(f"first read of the track: {ranged['path']} range {ranged.get('range')}")
        s.wait_request(fake, "the server hears the first track play", None, r"^/:/timeline$", since=since,
                       query={"ratingKey": TRACKS[0][0], "state": "playing"}, timeout=30)
    return since


def focus_mini_player(s, shot):
    with s.step("Down past the last track moves the focus onto the mini player's details"):
        def card():
            return list(s.image().region(*MINI_PLAYER, step=2))

        focused = False
        for _ in range(len(TRACKS) + 1):
            resting = card()
            s.key("Down")
            s.wait_settled("the focus moves", ignore=(MINI_PLAYER, TRACK_NUMBERS))
            # The card's own progress fill moves a little; the focused
            # details grow and wear the focus border.
            if sum(1 for a, b in zip(resting, card()) if sum(abs(p - q) for p, q in zip(a, b)) > 60) > 200:
                focused = True
                break
        s.screenshot(shot)
        if not focused:
            raise StepFailed(f"Down past the last track does not reach the mini player ({shot}.png)")


def desktop_now_playing(s, fake, album_page):
    """Now playing, opened over the album page at 1280x720: the wide layout;
    Space pauses and plays on; Escape closes it."""
    with s.step("now playing shows the wide layout: the play button in the right column, no mini player"):
        s.wait_settled("now playing settles", ignore=(NOW_PLAYING_RIGHT,), timeout=20)
        shot = s.screenshot("music-06-now-playing")
        log(f"now playing: {shot}")
        playing = s.image()
        button = play_button(playing)
        log(f"the play button's face: {button}")
        if button is None:
            raise StepFailed("no play button's face in the right column")
        if mini_player_in_place(album_page, playing):
            raise StepFailed("the mini player shows over now playing")
    x0, y0, x1, y1 = button
    with s.step("Space pauses: the server hears the pause and the play button changes its face"):
        face = list(playing.region(x0, y0, x1, y1, step=2))
        since = len(fake.requests())
        s.key("space")
        s.wait_request(fake, "the server hears the pause", None, r"^/:/timeline$", since=since,
                       query={"state": "paused"}, timeout=15)
        s.wait_for("the button shows the play icon", lambda: list(s.image().region(x0, y0, x1, y1, step=2)) != face,
                   timeout=10)
        s.wait_settled("paused now playing settles")
        s.screenshot("music-07-paused")
    with s.step("Space again plays on"):
        paused_face = list(s.image().region(x0, y0, x1, y1, step=2))
        since = len(fake.requests())
        s.key("space")
        s.wait_request(fake, "the server hears it play again", None, r"^/:/timeline$", since=since,
                       query={"state": "playing"}, timeout=15)
        s.wait_for("the button shows the pause icon again",
                   lambda: list(s.image().region(x0, y0, x1, y1, step=2)) != paused_face, timeout=10)
        s.screenshot("music-08-playing-again")
    sleep_timer_by_mouse(s, fake)
    with s.step("Escape closes now playing: the album page and the mini player are back"):
        s.key("Escape")
        s.wait_for("the mini player shows again", lambda: mini_player_in_place(album_page, s.image()), timeout=15)
        s.wait_settled("the album page settles", ignore=(MINI_PLAYER, TRACK_NUMBERS))
        s.screenshot("music-09-back-on-album")


def sleep_timer_by_mouse(s, fake):
    """The mouse over the wide layout: the overflow button opens the track's
    menu, its last entry "Sleep timer" the timer's popup at the screen's
    centre, over the queue panel; a click on the popup's last entry, "End of
    track", sets the timer and never reaches the queue row beneath it."""
    with s.step("Space pauses, so that only the menus change the picture"):
        since = len(fake.requests())
        s.key("space")
        s.wait_request(fake, "the server hears the pause", None, r"^/:/timeline$", since=since,
                       query={"state": "paused"}, timeout=15)
        s.move_mouse(*AWAY)
        s.wait_settled("paused now playing settles")
        resting = s.image()
    with s.step("a click on the overflow button opens the track's menu; a click on \"Sleep timer\" its popup"):
        s.click(*OVERFLOW_BUTTON)
        s.wait_settled("the track's menu shows")
        s.screenshot("music-08a-track-menu")
        menu = resting.difference_box(s.image(), tolerance=24)
        log(f"the track's menu spans {menu}")
        if menu is None:
            raise StepFailed("a click on the overflow button opened nothing (music-08a-track-menu.png)")
        x0, _, x1, y1 = menu
        s.click((x0 + x1) // 2, y1 - MENU_PADDING - MENU_ROW // 2)
        s.move_mouse(*AWAY)
        s.wait_settled("the sleep timer's popup shows")
        s.screenshot("music-08b-sleep-timer-popup")
        popup = resting.difference_box(s.image(), tolerance=24)
        log(f"the sleep timer's popup spans {popup}")
        if popup is None or popup[1] < 100:
            raise StepFailed(f"no sleep timer popup at the centre: {popup} (music-08b-sleep-timer-popup.png)")
    with s.step("a click on \"End of track\" sets the timer; the queue row beneath it plays nothing"):
        since = len(fake.requests())
        x0, _, x1, y1 = popup
        s.click((x0 + x1) // 2, y1 - MENU_PADDING - MENU_ROW // 2)
        s.move_mouse(*AWAY)
        # Long enough for a tapped queue row to open its track and report it.
        time.sleep(3)
        s.screenshot("music-08c-sleep-timer-set")
        # Paused before the click: any track reported playing now was started
        # by a queue row.
        played = [r["query"] for r in fake.requests()[since:] if r["path"] == "/:/timeline"
                  and (r["query"].get("state") == "playing" or r["query"].get("ratingKey") != TRACKS[0][0])]
        if played:
            raise StepFailed(f"the click reached the queue row beneath the popup: {played[0]}")
    with s.step("the popup opened again shows \"End of track\" checked, not \"Off\"; Escape closes it"):
        s.click(*OVERFLOW_BUTTON)
        s.wait_settled("the track's menu shows")
        s.click((menu[0] + menu[2]) // 2, menu[3] - MENU_PADDING - MENU_ROW // 2)
        s.move_mouse(*AWAY)
        s.wait_settled("the sleep timer's popup shows")
        s.screenshot("music-08d-end-of-track-checked")
        image = s.image()
        x0, y0, x1, y1 = popup

        def checked(row_centre_y):
            # The check mark sits at the row's right end.
            return any(min(p) > 200 for p in image.region(x1 - 40, row_centre_y - 10, x1 - 8, row_centre_y + 10,
                                                          step=1))
        first, last = y0 + MENU_PADDING + MENU_ROW // 2, y1 - MENU_PADDING - MENU_ROW // 2
        if checked(first) or not checked(last):
            raise StepFailed("the sleep timer's popup does not show \"End of track\" as the timer set "
                             "(music-08d-end-of-track-checked.png)")
        s.key("Escape")
        s.wait_settled("the popup closes")


def hostile_bus_client(s):
    """Any program on the session bus may call the MPRIS player: Seek by the
    largest and the smallest int64 offsets and SetPosition far outside the
    track are each answered, and the player still reads a position within
    the 30 s track."""
    with s.step("a hostile program on the bus seeks by the largest offsets and sets positions far outside "
                "the track: each call is answered and the player reads a position within the track"):
        bus_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=s.bus_address)

        def playerctl(*args):
            return subprocess.run(["playerctl", "--player=zorvan", *args], capture_output=True, text=True,
                                  timeout=10, env=bus_env)

        def bus_call(method, *args):
            return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.zorvan",
                                   "/org/mpris/MediaPlayer2", f"org.mpris.MediaPlayer2.Player.{method}", *args],
                                  capture_output=True, text=True, timeout=10, env=bus_env)

        track = playerctl("metadata", "mpris:trackid").stdout.strip().strip("'")
        for method, args in (("Seek", ["int64:9223372036854775807"]),
                             ("Seek", ["int64:-9223372036854775808"]),
                             ("SetPosition", [f"objpath:{track}", "int64:9223372036854775807"]),
                             ("SetPosition", [f"objpath:{track}", "int64:-9223372036854775808"]),
                             ("Seek", ["int64:9223372036854775807"])):
            answer = bus_call(method, *args)
            if answer.returncode != 0:
                raise StepFailed(f"{method}({args}) gets no answer: {answer.stderr.strip()}")
        s.wait_for("playerctl still reads the player", lambda: playerctl("status").stdout.strip(), timeout=10)
        position = float(playerctl("position").stdout.strip() or "-1")
        log(f"playerctl after the hostile calls: {playerctl('status').stdout.strip()}, position {position}")
        # The tones' files run a few microseconds past 30 s.
        if not 0 <= position <= 30.5:
            raise StepFailed(f"playerctl reads the position {position}, not within the 30 s track")
        s.wait_settled("the album page settles", ignore=(MINI_PLAYER, TRACK_NUMBERS))
        s.screenshot("music-09a-after-hostile-calls")


def start_on_playing_album(s, shot):
    """A new user signs in with the Plex account, opens the album page of the
    music library and plays the album; returns the fake and the album page as
    it showed before playing."""
    write_music_library(s)
    fake = s.start_fake("plex")
    listening = fake.listening()
    s.app_env = {"ZORVAN_TEST_PLEX_HOSTS": listening["account"], "ZORVAN_TEST_CA_FILE": listening["ca"]}
    s.start_app()
    sign_in_with_plex(s, fake)
    open_music_library(s, fake, f"{shot}-01")
    open_album(s, fake, f"{shot}-02")
    album_page = s.image()
    play_album(s, fake, f"{shot}-03")
    return fake, album_page


def scenario_music_walk(s):
    fake, album_page = start_on_playing_album(s, "music")

    with s.step("the mini player shows at the bottom right: 380 wide, 16 from the right edge and the bottom"):
        s.wait_for("the mini player's card shows", lambda: mini_player_span(album_page, s.image()), timeout=15)
        s.wait_settled("the mini player settles", ignore=(MINI_PLAYER, TRACK_NUMBERS))
        s.screenshot("music-04-mini-player")
        span = mini_player_span(album_page, s.image())
        log(f"the mini player spans x {span}, expected {MINI_PLAYER[0]}..{MINI_PLAYER[2]}")
        if not mini_player_in_place(album_page, s.image()):
            raise StepFailed(f"the mini player spans x {span}, not {MINI_PLAYER[0]}..{MINI_PLAYER[2]}")

    with s.step("the desktop's media controls show the track: playerctl reads it, pauses it and plays it on"):
        def playerctl(*args):
            return subprocess.run(["playerctl", "--player=zorvan", *args], capture_output=True, text=True,
                                  timeout=10, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=s.bus_address))

        s.wait_for("playerctl reads the first track's title",
                   lambda: playerctl("metadata", "xesam:title").stdout.strip() == TRACKS[0][1], timeout=15)
        artist = playerctl("metadata", "xesam:artist").stdout.strip()
        log(f"playerctl: {TRACKS[0][1]!r} by {artist!r}, {playerctl('status').stdout.strip()}")
        if artist != "The Carriers":
            raise StepFailed(f"playerctl reads the artist {artist!r}")
        since = len(fake.requests())
        playerctl("pause")
        s.wait_request(fake, "the server hears the pause from the media controls", None, r"^/:/timeline$",
                       since=since, query={"state": "paused"}, timeout=15)
        s.wait_for("playerctl reads Paused", lambda: playerctl("status").stdout.strip() == "Paused", timeout=10)
        since = len(fake.requests())
        playerctl("play")
        s.wait_request(fake, "the server hears it play again", None, r"^/:/timeline$", since=since,
                       query={"state": "playing"}, timeout=15)

    with s.step("the media controls read the queue's shuffle, repeat and volume, and change them"):
        s.wait_for("playerctl reads shuffle Off", lambda: playerctl("shuffle").stdout.strip() == "Off", timeout=10)
        s.wait_for("playerctl reads loop None", lambda: playerctl("loop").stdout.strip() == "None", timeout=10)
        for command, value, reading in (("shuffle", "On", "On"), ("loop", "Track", "Track"),
                                        ("loop", "Playlist", "Playlist"), ("volume", "0.5", None)):
            playerctl(command, value)
            if reading:
                s.wait_for(f"playerctl reads {command} {reading}",
                           lambda: playerctl(command).stdout.strip() == reading, timeout=10)
        s.wait_for("playerctl reads the volume 0.5",
                   lambda: abs(float(playerctl("volume").stdout.strip() or "-1") - 0.5) < 0.01, timeout=10)
        log(f"playerctl: shuffle {playerctl('shuffle').stdout.strip()}, loop {playerctl('loop').stdout.strip()}, "
            f"volume {playerctl('volume').stdout.strip()}")
        playerctl("shuffle", "Off")
        playerctl("loop", "None")
        playerctl("volume", "1.0")
        s.wait_for("playerctl reads shuffle Off again", lambda: playerctl("shuffle").stdout.strip() == "Off",
                   timeout=10)

    focus_mini_player(s, "music-05-mini-player-focused")
    with s.step("Return on the details opens now playing"):
        s.key("Return")
        s.wait_for("now playing shows its play button", lambda: play_button(s.image()), timeout=10)
    desktop_now_playing(s, fake, album_page)
    hostile_bus_client(s)

    with s.step("the program ends and starts again in TV mode, still signed in"):
        s.stop_app()
        s.seed_preferences({"force_tv_mode": True})
        s.start_app()
        s.wait_request(fake, "the main screen asks for the libraries", "GET", r"^/library/sections$", timeout=40)
        s.wait_settled("the TV main screen settles", timeout=30)
        s.screenshot("music-10-tv-main")
    open_music_library(s, fake, "music-11-tv")
    open_album(s, fake, "music-12-tv")
    tv_album = s.image()
    play_album(s, fake, "music-13-tv")
    with s.step("in TV mode Play opens now playing by itself, with no mini player"):
        s.wait_for("now playing covers the album page", lambda: s.image().rgb != tv_album.rgb, timeout=15)
        s.wait_settled("TV now playing settles", ignore=(NOW_PLAYING_RIGHT,), timeout=20)
        shot = s.screenshot("music-14-tv-now-playing")
        log(f"TV now playing: {shot}")
        image = s.image()
        if mini_player_in_place(tv_album, image):
            raise StepFailed("a mini player shows in TV mode")
        button = play_button(image)
        log(f"the TV play button's face: {button}")
        if button is None:
            raise StepFailed("no play button's face on the TV now-playing screen")
        # Focused, the button grows to 1.08 of its 72.
        if button[2] - button[0] < PLAY_BUTTON_EDGE * 1.05:
            raise StepFailed(f"the play button does not hold the focus: its face is {button}")
    with s.step("Return on the focused play button pauses: the server hears it and the face changes"):
        x0, y0, x1, y1 = button
        face = list(image.region(x0, y0, x1, y1, step=2))
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the server hears the pause", None, r"^/:/timeline$", since=since,
                       query={"state": "paused"}, timeout=15)
        s.wait_for("the button shows the play icon", lambda: list(s.image().region(x0, y0, x1, y1, step=2)) != face,
                   timeout=10)
        s.wait_settled("paused TV now playing settles")
        s.screenshot("music-15-tv-paused")
    with s.step("Down to the utility row's Lyrics and Return show the first track's lyrics, read from the server"):
        since = len(fake.requests())
        s.key("Down")
        s.wait_settled("the lyrics action has the focus")
        s.key("Return")
        s.wait_request(fake, "the lyrics are read by their stream's key", "GET", r"^/library/streams/\d+$",
                       since=since, timeout=15)
        s.wait_settled("the lyrics show")
        s.screenshot("music-16-tv-lyrics")


SCENARIOS = {"music_walk": scenario_music_walk}
