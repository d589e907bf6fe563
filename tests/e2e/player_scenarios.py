"""Scenarios of a show's page and the player: the show found by search, its
second season, an episode played, the Audio & Subtitles sheet opened by keys
and the audio switched, as the server sees it in the playback reports, then
each sheet of the control row opened by a mouse click; and the film played in
a 4:3 window, where the controls follow the pointer over it and go when it
leaves the window, and where Ambient Lighting from the Playback
Settings sheet fills the black bands above and below the picture with its
glow; and the sleep timer's "End of current video" clicked a few seconds
before the film ends: the film stops on its last frame, never starting again
from the beginning; and a film that ends while that list is open waits for it
to close before it leaves, so the Return meant for the list never reaches
the film's page (where it would start the film again)."""

import json
import os
import re
import subprocess
import time

from driver import StepFailed, bars_seen, log, starts_signed_in
from scenarios import (AWAY, MOVIE_ID, film_page_by_search, open_search, path_of, play_from_detail, sign_in,
                       wait_detail)

SHOW_ID = "show-signal"
# Season 2's episode plays the film's file: two audio tracks (eng, ger).
EPISODE_ID = "ep-2-1"
# Where the picture shows around the sheet at the bottom centre.
AROUND_THE_SHEET = ((0, 0, 1280, 600), (0, 600, 330, 720), (950, 600, 1280, 720))
# Right presses from play/pause to "Audio & Subtitles".
TRACKS_BUTTON_STEPS = 6
# The buttons of the control row that open a sheet, at 1280x720: "Playback
# Settings", "Audio & Subtitles", then the episode's queue.
ROW_Y = 676
SHEET_BUTTONS = (("settings", 994), ("tracks", 1042), ("queue", 1090))


def show_playback_reports(fake, since):
    return [r for r in fake.requests()[since:]
            if r["method"] == "POST" and r["path"] in ("/Sessions/Playing", "/Sessions/Playing/Progress",
                                                          "/Sessions/Playing/Stopped")]


def seen_request(fake, since, method, path_re):
    import re
    pattern = re.compile(path_re)
    return any(r["method"] == method and pattern.search(r["path"]) for r in fake.requests()[since:])


@starts_signed_in
def scenario_show_playback(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    # The walk through the rail's Shows library waits for the rail to give up
    # the focus after sign-in (rail-focus-after-sign-in) and for the library's
    # first view; until then the search tab leads to the show.
    open_search(s, fake, "Night")
    with s.step("Down to the show, Return opens its page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, SHOW_ID, since, "show-detail")
        s.wait_request(fake, "the seasons load", "GET", r"^/Shows/show-signal/Seasons$", timeout=20)
        s.wait_settled("the season chips show")
        s.screenshot("show-seasons")
    with s.step("Down past the overview to the season chips; Right picks \"Season 2\""):
        since = len(fake.requests())

        def season_two():
            return any(r["method"] == "GET" and r["path"] == "/Shows/show-signal/Episodes"
                       and r["query"].get("SeasonId") == "season-2" for r in fake.requests()[since:])

        # Down from Play to the overview, Down to the selected season's chip;
        # Right moves to the next chip and picks it.
        s.key("Down", "Down")
        s.screenshot("season-1-focused")
        s.key("Right")
        s.wait_for("Season 2's episodes load", season_two, timeout=15)
        s.wait_settled("Season 2's episodes show")
        s.screenshot("season-2")
    with s.step("Down to the episode, Return plays it"):
        since = len(fake.requests())
        s.key("Down")
        s.screenshot("episode-focused")
        s.key("Return")
        s.wait_request(fake, "the program asks how to play the episode", "POST",
                       path_of(f"/Items/{EPISODE_ID}/PlaybackInfo"), since=since, timeout=20)
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       body=lambda b: b.get("ItemId") == EPISODE_ID, timeout=30)
        s.wait_bars("the episode's picture shows", timeout=10)
        s.screenshot("episode-playing")
    with s.step("every report of the play names the server's play session"):
        start = s.wait_request(fake, "the start report", "POST", r"^/Sessions/Playing$", since=since,
                               body=lambda b: b.get("ItemId") == EPISODE_ID)
        if not start["body"].get("PlaySessionId"):
            raise StepFailed(f"the start report has no PlaySessionId: {start['body']}")
        first_audio = start["body"].get("AudioStreamIndex")
        log(f"start report: {start['body']}")
    with s.step("the controls hide by themselves; Tab brings them back with the focus on play/pause"):
        s.wait_for("the control panel goes", lambda: not scrimmed(s.image()), timeout=15)
        s.key("Tab")
        s.wait_for("the control panel darkens the picture's bottom", lambda: scrimmed(s.image()), timeout=5)
        s.screenshot("controls-focused")
    with s.step("Right walks the row to \"Audio & Subtitles\"; Return opens the sheet"):
        # Along the row: skip forward, next chapter, next episode, the volume,
        # "Playback Settings", then "Audio & Subtitles".
        s.key(*["Right"] * TRACKS_BUTTON_STEPS)
        s.screenshot("tracks-button-focused")
        before = s.image()
        s.key("Return")
        s.wait_for("the sheet dims the picture", lambda: dimmed(before, s.image()), timeout=10)
        # The picture plays on around the sheet.
        s.wait_settled("the sheet settles", ignore=AROUND_THE_SHEET)
        s.screenshot("audio-subtitles-sheet")
    with s.step("the other audio track is chosen: the reports carry its index"):
        since = len(fake.requests())
        # From the playing track (the focus starts there) to the other one.
        s.key("Down", "Return")
        s.wait_for("a pick closes the sheet", lambda: not dimmed(before, s.image()), timeout=10)
        # Pressed while the sheet still slides out: the player takes it, and
        # a pause reports at once.
        s.key("space")
        switched = s.wait_request(fake, "a paused report with the other audio track", "POST",
                                  r"^/Sessions/Playing/Progress$", since=since,
                                  body=lambda b: b.get("AudioStreamIndex") not in (None, first_audio)
                                  and b.get("IsPaused") is True, timeout=20)
        if not switched["body"].get("PlaySessionId"):
            raise StepFailed(f"the progress report has no PlaySessionId: {switched['body']}")
        s.screenshot("audio-switched")
    with s.step("by mouse, a click on each sheet button of the row opens its sheet; Escape closes it"):
        for name, x in SHEET_BUTTONS:
            s.move_mouse(640, 400)
            s.move_mouse(660, 420)  # pointer movement brings the controls back
            s.wait_for("the control panel shows", lambda: scrimmed(s.image()), timeout=5)
            s.move_mouse(x, ROW_Y)
            s.wait_settled(f"the {name} button's tooltip shows")
            s.screenshot(f"mouse-{name}-hovered")
            # The controls hide a few seconds after the pointer last moved:
            # on a slow machine the screenshot may take that long, so the
            # pointer moves again and the click follows the controls' return.
            s.move_mouse(x + 1, ROW_Y)
            s.wait_for("the control panel still shows", lambda: scrimmed(s.image()), timeout=5)
            before = s.image()
            s.click(x + 1, ROW_Y)
            s.wait_for(f"the {name} sheet dims the picture", lambda: dimmed(before, s.image()), timeout=10)
            s.wait_settled(f"the {name} sheet settles", ignore=AROUND_THE_SHEET)
            s.screenshot(f"mouse-{name}-sheet")
            if not scrimmed_left_of_sheet(s.image()):
                raise StepFailed(f"the controls went behind the {name} sheet: the click reached the video too")
            s.key("Escape")
            s.wait_for(f"Escape closes the {name} sheet", lambda: not dimmed(before, s.image()), timeout=10)
    with s.step("leaving the player reports the stop with the play session"):
        since = len(fake.requests())
        s.key("Escape", "Escape", "Escape")
        stop = s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                              timeout=20)
        if not stop["body"].get("PlaySessionId"):
            raise StepFailed(f"the stop report has no PlaySessionId: {stop['body']}")


def scrimmed(image):
    """The control panel's scrim darkens the bottom of the picture (the test
    clip's bars are as bright there as in the middle)."""
    def brightness(y0, y1):
        return sum(image.mean(0, y0, image.width, y1)) / 3
    return brightness(image.height - 40, image.height - 8) < 0.7 * brightness(image.height // 2 - 20,
                                                                              image.height // 2 + 20)


def scrimmed_left_of_sheet(image):
    """The control panel's scrim still darkens the bottom of the picture left
    of a sheet at the bottom centre."""
    def brightness(y0, y1):
        return sum(image.mean(0, y0, 600, y1)) / 3
    return brightness(image.height - 40, image.height - 8) < 0.7 * brightness(image.height // 2 - 20,
                                                                              image.height // 2 + 20)


def dimmed(before, after):
    """The sheet's barrier darkens the top half of the window."""
    def brightness(image):
        return sum(image.mean(0, 40, image.width, image.height // 2)) / 3
    return brightness(after) < 0.75 * brightness(before)

# A 4:3 window around the 16:9 clip: 960x540 of picture between two 90 px bands.
NARROW = (960, 720)
BANDS = ((40, 10, 920, 80), (40, 640, 920, 710))
PICTURE_EDGES = ((40, 100, 920, 140), (40, 580, 920, 620))
# The playback settings sheet's rows above Ambient Lighting.
AMBIENT_ROW_DOWNS = 12


def band_brightness(image):
    return [sum(image.mean(*box)) / 3 for box in BANDS]


def narrow_scrimmed(image):
    """The control panel shows in the 4:3 window: the title's white text in the top band."""
    return any(min(pixel) > 200 for pixel in image.region(80, 25, 180, 45, step=2))


# A stand-in for an external player: it writes its arguments, each ended by
# a NUL, and the text of each argument that names a file, then ends.
STAND_IN_PLAYER = """#!/bin/sh
out="$0.seen"
printf '%s\\0' "$@" > "$out.args.tmp"
for argument in "$@"; do [ -f "$argument" ] && cat "$argument" >> "$out.files.tmp"; done
mv "$out.args.tmp" "$out.args"
[ -f "$out.files.tmp" ] && mv "$out.files.tmp" "$out.files"
exit 0
"""


@starts_signed_in
def scenario_player_external_stand_in(s):
    """"Use External Player" on, the selected player a command of the user's
    own (a stand-in that records what it is handed): Play on the film's page
    hands the stream over without the server's token on the stand-in's
    command line: its one argument is a playlist file of the user's own that
    holds the stream's address; the program stays on the film's page and
    takes keys. The playlist goes when the program ends, and one an earlier
    run left goes at the next start."""
    stand_in = os.path.join(s.home, "stand-in-player")
    with open(stand_in, "w", encoding="utf-8") as f:
        f.write(STAND_IN_PLAYER)
    os.chmod(stand_in, 0o700)
    s.seed_preferences({"use_external_player": True,
                        "selected_external_player": json.dumps({"id": "custom_1", "name": "Stand-in",
                                                                 "isCustom": True, "customValue": stand_in,
                                                                 "customType": "command"})})
    film_page_by_search(s, "external-01-film-detail")
    with s.step("Play hands the film to the stand-in: no argument holds the token, a private playlist does"):
        s.key("Return")
        s.wait_for("the stand-in is launched", lambda: os.path.exists(stand_in + ".seen.args"), timeout=20)
        with open(stand_in + ".seen.args", "rb") as f:
            arguments = [a.decode() for a in f.read().split(b"\0")[:-1]]
        log(f"the stand-in's arguments: {arguments}")
        if len(arguments) != 1 or not os.path.isabs(arguments[0]):
            raise StepFailed(f"the stand-in got {arguments}, not one playlist path")
        with open(stand_in + ".seen.files", encoding="utf-8") as f:
            playlist = f.read()
        match = re.search(r"^(http://\S+[?&]api_key=([^&\s]+)\S*)$", playlist, re.M)
        if not match:
            raise StepFailed(f"the playlist holds no stream with its token: {playlist!r}")
        token = match.group(2)
        if any(token in argument for argument in arguments):
            raise StepFailed("the server's token is on the stand-in's command line")
        mode = os.stat(arguments[0]).st_mode & 0o777 if os.path.exists(arguments[0]) else 0o600
        if mode != 0o600:
            raise StepFailed(f"the playlist's mode is {oct(mode)}, not 0600")
        s.wait_settled("the film's page settles")
        s.screenshot("external-02-handed-over")
    with s.step("the program stays on the film's page and takes keys"):
        before = s.image()
        s.key("Down")
        s.wait_settled("the focus moves")
        s.screenshot("external-03-page-takes-keys")
        if before.difference_box(s.image(), tolerance=24) is None:
            raise StepFailed("the page does not answer keys after the hand-over (external-03-page-takes-keys.png)")
    with s.step("the playlist, which holds the token, goes with the program"):
        playlist_path = arguments[0]
        folder = os.path.dirname(playlist_path)
        s.stop_app()
        if os.path.exists(playlist_path):
            raise StepFailed("the playlist outlives the program")
    with s.step("a playlist an earlier run left goes at the next start"):
        leftover = os.path.join(folder, "play-0123456789abcdef.m3u")
        fd = os.open(leftover, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("#EXTM3U\nhttp://127.0.0.1/stream?api_key=left-behind\n")
        s.start_app()
        s.wait_for("the leftover playlist is removed", lambda: not os.path.exists(leftover), timeout=30)


@starts_signed_in
def scenario_player_ambient(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page; the window is made 4:3"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, "film-detail")
        s.xdotool("windowsize", s.window, str(NARROW[0]), str(NARROW[1]), check=False)
        s.wait_settled("the page settles at its new size")
    with s.step("Play starts the film between black bands above and below"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
        s.wait_bars("the clip's bars show between the bands", x1=NARROW[0], y0=90, y1=630, timeout=10)
        s.wait_for("the control panel goes", lambda: not narrow_scrimmed(s.image()), timeout=15)
        s.screenshot("ambient-01-bands-off")
        bands = band_brightness(s.image())
        log(f"bands off: {bands}")
        if max(bands) > 10:
            raise StepFailed(f"the bands are not black: {bands}")
    with s.step("the pointer moving over the film shows the controls; leaving the window hides them at once"):
        s.move_mouse(400, 300)
        s.move_mouse(420, 320)
        s.wait_for("the control panel shows", lambda: narrow_scrimmed(s.image()), timeout=5)
        s.screenshot("ambient-01a-pointer-over")
        # Right of the 960-wide window: well before the 3 s auto-hide.
        s.move_mouse(1100, 360)
        s.wait_for("the control panel goes at once", lambda: not narrow_scrimmed(s.image()), timeout=1.5)
        s.screenshot("ambient-01b-pointer-left")
    with s.step("back over the film the controls show, and with the pointer at rest they hide by themselves"):
        s.move_mouse(400, 300)
        s.move_mouse(420, 320)
        s.wait_for("the control panel shows", lambda: narrow_scrimmed(s.image()), timeout=5)
        s.wait_for("the control panel goes", lambda: not narrow_scrimmed(s.image()), timeout=8)
        time.sleep(0.5)  # the panel's fade-out
        s.screenshot("ambient-01c-pointer-at-rest")
    with s.step("Tab, Right to Playback Settings, Return opens the sheet"):
        s.key("Tab")
        s.wait_for("the control panel shows", lambda: narrow_scrimmed(s.image()), timeout=5)
        s.key(*["Right"] * (TRACKS_BUTTON_STEPS - 1))
        s.screenshot("ambient-02-settings-focused")
        before = s.image()
        s.key("Return")
        s.wait_for("the sheet dims the picture", lambda: dimmed(before, s.image()), timeout=10)
        s.screenshot("ambient-03-sheet")
    with s.step("Down to Ambient Lighting, Return turns it on"):
        s.key(*["Down"] * AMBIENT_ROW_DOWNS)
        # The picture plays on around the sheet and in its rounded corners.
        s.wait_settled("the sheet settles", ignore=((0, 0, 1280, 200), (0, 0, 176, 720), (784, 0, 1280, 720)))
        s.screenshot("ambient-04-row-focused")
        s.key("Return")
        s.wait_for("the sheet closes", lambda: not dimmed(before, s.image()), timeout=10)
        s.screenshot("ambient-05-on")
    with s.step("the bands glow with the picture's edge colours, about half as bright"):
        s.wait_for("the control panel goes", lambda: not narrow_scrimmed(s.image()), timeout=20)
        time.sleep(1.0)  # the panel's fade-out
        s.screenshot("ambient-06-bands-on")
        image = s.image()
        bands = band_brightness(image)
        edges = [sum(image.mean(*box)) / 3 for box in PICTURE_EDGES]
        log(f"bands on: {bands}, picture edges {edges}")
        for band, edge in zip(bands, edges):
            if not 0.3 * edge < band < 0.8 * edge:
                raise StepFailed(f"the bands ({bands}) do not glow at about half the picture's brightness ({edges})")


# The Playback Settings sheet's rows above "Sleep Timer" for the film:
# Playback Speed, Zoom and Quality.
SLEEP_ROW_DOWNS = 3
# The film's length in seconds (e2e_movie_60s.mkv).
MOVIE_SECONDS = 60


def progress_positions(fake, since):
    """The positions, in seconds, of the playback reports after `since`."""
    return [r["body"].get("PositionTicks", 0) / 10_000_000 for r in show_playback_reports(fake, since)
            if "PositionTicks" in r["body"]]


def paused_position(s, fake):
    """Pauses (a pause reports at once) and answers the reported position."""
    since = len(fake.requests())
    s.key("space")
    report = s.wait_request(fake, "the pause is reported", "POST", r"^/Sessions/Playing/Progress$", since=since,
                            body=lambda b: b.get("IsPaused") is True, timeout=15)
    return report["body"].get("PositionTicks", 0) / 10_000_000


def open_sleep_timer(s, before_sheet):
    """From the playing film: Tab, Right to Playback Settings, Return opens
    the sheet; Down to Sleep Timer, Return opens its list."""
    s.key("Tab")
    s.wait_for("the control panel shows", lambda: scrimmed(s.image()), timeout=5)
    s.key(*["Right"] * (TRACKS_BUTTON_STEPS - 1))
    s.key("Return")
    s.wait_for("the sheet dims the picture", lambda: dimmed(before_sheet, s.image()), timeout=10)
    s.key(*["Down"] * SLEEP_ROW_DOWNS)
    s.key("Return")
    s.wait_settled("the sleep timer's list shows", ignore=AROUND_THE_SHEET)


def stops_on_the_last_frame(s, fake, since, shot):
    """After the film's end: a stopped report, no report of a position back
    near the start, and the picture still on screen."""
    s.wait_request(fake, "the end of the film is reported", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                   timeout=30)
    time.sleep(4)  # long enough for a restarted film to report itself
    s.screenshot(shot)
    positions = progress_positions(fake, since)
    log(f"positions reported since the choice: {positions}")
    restarted = [p for p in positions if p < MOVIE_SECONDS - 20]
    if restarted:
        raise StepFailed(f"the film started again after its end: a report at {restarted[0]:.1f} s")
    if seen_request(fake, since, "POST", r"^/Sessions/Playing$"):
        raise StepFailed("a new playback started after the film's end")
    s.wait_bars("the last frame stays on screen", timeout=5)


def film_near_its_end(s, shot):
    """Signs in, plays the film from its page (found by search) and takes it,
    paused, to about fourteen seconds before its end; it plays on from there.
    Answers the fake server and the position it was taken to."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page; Play starts it"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, shot)
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
        s.wait_bars("the film's picture shows", timeout=10)
        s.wait_for("the control panel goes", lambda: not scrimmed(s.image()), timeout=15)
    with s.step("the film is taken to about fourteen seconds before its end"):
        at = paused_position(s, fake)
        while at < MOVIE_SECONDS - 14:
            s.key("Right")
            time.sleep(1.5)
            at = paused_position_after_seek(s, fake)
        log(f"paused at {at:.1f} s")
        s.key("space")
    return fake, at


@starts_signed_in
def scenario_player_sleep_end_of_video(s):
    fake, at = film_near_its_end(s, "sleep-01-film-detail")
    # Opening the sheet by keys takes a few seconds of its own: the click
    # comes about seven seconds before the end.
    time.sleep(max(0.0, MOVIE_SECONDS - 16 - at))
    with s.step("the sleep timer's list by keys; a click on \"End of current video\""):
        before = s.image()
        open_sleep_timer(s, before)
        s.screenshot("sleep-02-list")
        since = len(fake.requests())
        s.click(*END_OF_VIDEO_ROW)
        s.move_mouse(*AWAY)
        s.wait_for("the sheet closes", lambda: not dimmed(before, s.image()), timeout=10)
    with s.step("the film ends and stays on its last frame"):
        stops_on_the_last_frame(s, fake, since, "sleep-03-after-the-end")


@starts_signed_in
def scenario_player_end_under_sheet(s):
    fake, _ = film_near_its_end(s, "under-sheet-01-film-detail")
    with s.step("the sleep timer's list is open by keys when the film ends; the player stays"):
        before = s.image()
        since = len(fake.requests())
        open_sleep_timer(s, before)
        s.wait_request(fake, "the end of the film is reported", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                       timeout=30)
        time.sleep(3)  # long enough for the player to have left
        s.screenshot("under-sheet-02-ended-under-the-list")
        if not dimmed(before, s.image()):
            raise StepFailed("the list closed when the film ended")
    with s.step("Return on \"End of current video\" closes the list; the player then leaves for the film's page"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_for("the film's page shows", lambda: bars_seen(s.image()) == 0, timeout=15)
        s.wait_settled("the film's page settles")
        time.sleep(3)  # long enough for a film started again to report itself
        s.screenshot("under-sheet-03-film-page")
        if seen_request(fake, since, "POST", r"^/Sessions/Playing$"):
            raise StepFailed("the film started again from the Return meant for the list")


def paused_position_after_seek(s, fake):
    """The position a pause reports after a seek while paused."""
    s.key("space")
    time.sleep(0.5)
    return paused_position(s, fake)


@starts_signed_in
def scenario_movie_media_keys(s):
    """The desktop's media controls over a film: playerctl reads the film's
    title and its playing state; its pause and MPRIS SetPosition and Seek
    reach the player, as the server's playback reports show; a thousand
    PlayPause calls, then Pause and Play, leave the program answering and
    the player where the last call put it."""
    fake = film_page_by_search(s, "media-keys-01-film-page")
    play_from_detail(s, fake, MOVIE_ID, "media-keys-02-playing")
    bus_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=s.bus_address)

    def playerctl(*args):
        return subprocess.run(["playerctl", "--player=zorvan", *args], capture_output=True, text=True, timeout=10,
                              env=bus_env)

    def bus_call(method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.zorvan",
                               "/org/mpris/MediaPlayer2", f"org.mpris.MediaPlayer2.Player.{method}", *args],
                              capture_output=True, text=True, timeout=10, env=bus_env)

    def position():
        text = playerctl("position").stdout.strip()
        return float(text) if text else -1.0

    def last_report_paused():
        reports = [r for r in fake.requests() if r["method"] == "POST"
                   and re.match(r"^/Sessions/Playing/Progress$", r["path"])]
        return reports[-1]["body"].get("IsPaused") if reports else None

    def report(what, since, **expected):
        paused = expected.get("paused")
        least = expected.get("at_least_s", 0) * 10_000_000
        return s.wait_request(fake, what, "POST", r"^/Sessions/Playing/Progress$", since=since,
                              body=lambda b: (paused is None or b.get("IsPaused") is paused)
                              and b.get("PositionTicks", 0) >= least, timeout=20)

    with s.step("the desktop's media controls show the film: playerctl reads its title and Playing"):
        s.wait_for("playerctl reads the film's title",
                   lambda: playerctl("metadata", "xesam:title").stdout.strip() == "Colour Bars", timeout=15)
        s.wait_for("playerctl reads Playing", lambda: playerctl("status").stdout.strip() == "Playing", timeout=10)
    with s.step("playerctl pause pauses the film: the server hears the pause, playerctl reads Paused"):
        since = len(fake.requests())
        playerctl("pause")
        report("a paused report", since, paused=True)
        s.wait_for("playerctl reads Paused", lambda: playerctl("status").stdout.strip() == "Paused", timeout=10)
        s.screenshot("media-keys-03-paused")
    with s.step("SetPosition to 20 s moves the paused film there: playerctl reads 20 s"):
        track = playerctl("metadata", "mpris:trackid").stdout.strip().strip("'")
        answer = bus_call("SetPosition", f"objpath:{track}", "int64:20000000")
        if answer.returncode != 0:
            raise StepFailed(f"SetPosition gets no answer: {answer.stderr.strip()}")
        s.wait_for("playerctl reads 20 s", lambda: abs(position() - 20) < 1.5, timeout=10)
    with s.step("Seek by +5 s moves it on to 25 s; Play plays on from there, as the server hears"):
        answer = bus_call("Seek", "int64:5000000")
        if answer.returncode != 0:
            raise StepFailed(f"Seek gets no answer: {answer.stderr.strip()}")
        s.wait_for("playerctl reads 25 s", lambda: abs(position() - 25) < 1.5, timeout=10)
        since = len(fake.requests())
        playerctl("play")
        report("a playing report from 24 s on", since, paused=False, at_least_s=24)
        s.wait_for("playerctl reads Playing", lambda: playerctl("status").stdout.strip() == "Playing", timeout=10)
        s.screenshot("media-keys-04-played-on")
    with s.step("a thousand PlayPause calls, then Pause: the program answers and the film is paused"):
        flood = subprocess.run(
                ["sh", "-c", "for i in $(seq 1000); do dbus-send --session --type=method_call "
                 "--dest=org.mpris.MediaPlayer2.zorvan /org/mpris/MediaPlayer2 "
                 "org.mpris.MediaPlayer2.Player.PlayPause; done"], env=bus_env, timeout=300)
        if flood.returncode != 0:
            raise StepFailed("the PlayPause calls could not all be sent")
        s.assert_alive()
        bus_call("Pause")
        s.wait_for("playerctl reads Paused", lambda: playerctl("status").stdout.strip() == "Paused", timeout=20)
        s.wait_for("the server's last report is a paused one", lambda: last_report_paused() is True, timeout=20)
    with s.step("Play: the film plays on, playerctl reads Playing and the server hears it"):
        bus_call("Play")
        s.wait_for("playerctl reads Playing", lambda: playerctl("status").stdout.strip() == "Playing", timeout=10)
        s.wait_for("the server's last report is a playing one", lambda: last_report_paused() is False, timeout=20)
        s.screenshot("media-keys-05-playing")
    with s.step("Escape twice leaves the player: the server hears the stop"):
        since = len(fake.requests())
        s.key("Escape")
        s.key("Escape")
        s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since, timeout=20)


# "End of current video", the first row of the sleep timer's "Stop at" column,
# in the sheet at the bottom centre of the 1280x720 window.
END_OF_VIDEO_ROW = (480, 420)

SCENARIOS = {
    "show_playback": scenario_show_playback,
    "player_sleep_end_of_video": scenario_player_sleep_end_of_video,
    "player_end_under_sheet": scenario_player_end_under_sheet,
    "player_ambient": scenario_player_ambient,
    "player_external_stand_in": scenario_player_external_stand_in,
    "movie_media_keys": scenario_movie_media_keys,
}

