"""Now playing leaves the way it came: over the album page of the Plex music
library (music_scenarios.py), opened by keys from the mini player's details,
Escape closes now playing through the entrance reversed (it fades out while it
slides down, ease-in-cubic over 350 ms), the album page drawn beneath it the
while: the frames grabbed during the close show a picture that is neither now
playing nor the album page, and the album page and the mini player are back at
the end. Then by mouse: a click on the mini player's details opens it again
and a click on its close chevron closes it the same way."""

import subprocess
import time

from driver import Image, StepFailed, log
from music_scenarios import (MINI_PLAYER, NOW_PLAYING_RIGHT, TRACK_NUMBERS, focus_mini_player, mini_player_in_place,
                             play_button, start_on_playing_album)
from scenarios import AWAY

# Now playing's close chevron, at the left end of its top bar.
CLOSE_BUTTON = (38, 27)
# The mini player's details (artwork, title and artist) at its left end.
MINI_PLAYER_DETAILS = (MINI_PLAYER[0] + 80, (MINI_PLAYER[1] + MINI_PLAYER[3]) // 2)


def distance(a, b, step=8):
    """The mean difference of the two pictures, per channel, over a grid."""
    total, n = 0, 0
    for y in range(0, min(a.height, b.height), step):
        for x in range(0, min(a.width, b.width), step):
            total += sum(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) / 3
            n += 1
    return total / max(n, 1)


def to_image(raw):
    ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=raw, capture_output=True, timeout=30)
    if ppm.returncode != 0:
        raise StepFailed("convert could not read a grab")
    return Image.from_ppm(ppm.stdout)


def close_with_transition(s, album_page, close, how, shot):
    """`close` closes now playing; the grabs of the next second hold a frame
    between now playing and the album page."""
    with s.step(f"{how} closes now playing through the reversed entrance, the album page beneath it"):
        s.wait_for("now playing shows its play button", lambda: play_button(s.image()), timeout=10)
        s.wait_settled("now playing settles", ignore=(NOW_PLAYING_RIGHT,), timeout=20)
        playing = s.image()
        grabs = []
        close()
        end = time.time() + 1.0
        while time.time() < end:
            grabs.append(s.grab())
        s.wait_for("the mini player shows again", lambda: mini_player_in_place(album_page, s.image()), timeout=15)
        s.wait_settled("the album page settles", ignore=(MINI_PLAYER, TRACK_NUMBERS))
        back = s.image()
        s.screenshot(f"{shot}-back")
        between = []
        for index, raw in enumerate(grabs):
            frame = to_image(raw)
            to_playing, to_back = distance(frame, playing), distance(frame, back)
            log(f"{how}: grab {index}: {to_playing:.1f} from now playing, {to_back:.1f} from the album page")
            if to_playing > 4 and to_back > 4:
                between.append((index, frame))
        log(f"{how}: {len(between)} of {len(grabs)} grabs lie between now playing and the album page")
        if between:
            index, frame = between[len(between) // 2]
            with open(f"{s.out}/{shot}-between.ppm", "wb") as out:
                out.write(b"P6\n%d %d\n255\n" % (frame.width, frame.height) + bytes(frame.rgb))
            subprocess.run(["convert", f"{s.out}/{shot}-between.ppm", f"{s.out}/{shot}-between.png"],
                           capture_output=True, timeout=30)
        else:
            raise StepFailed(f"{how} took now playing away at once: no frame between it and the album page")


def scenario_music_now_playing_close(s):
    fake, album_page = start_on_playing_album(s, "np-close")
    with s.step("the mini player shows at the bottom right"):
        s.wait_for("the mini player's card shows", lambda: mini_player_in_place(album_page, s.image()), timeout=15)
        s.wait_settled("the mini player settles", ignore=(MINI_PLAYER, TRACK_NUMBERS))
    focus_mini_player(s, "np-close-04-mini-player-focused")
    with s.step("Return on the mini player's details opens now playing"):
        s.key("Return")
        s.wait_for("now playing shows its play button", lambda: play_button(s.image()), timeout=10)
        s.screenshot("np-close-05-now-playing")
    with s.step("Space pauses, so that only the close changes the picture"):
        since = len(fake.requests())
        s.key("space")
        s.wait_request(fake, "the server hears the pause", None, r"^/:/timeline$", since=since,
                       query={"state": "paused"}, timeout=15)
    close_with_transition(s, album_page, lambda: s.key("Escape"), "Escape", "np-close-06-escape")
    with s.step("a click on the mini player's details opens now playing again"):
        s.click(*MINI_PLAYER_DETAILS)
        s.move_mouse(*AWAY)
        s.wait_for("now playing shows its play button", lambda: play_button(s.image()), timeout=10)
        s.screenshot("np-close-07-now-playing-again")

    def click_close():
        s.click(*CLOSE_BUTTON)
        s.move_mouse(*AWAY)

    close_with_transition(s, album_page, click_close, "A click on the close chevron", "np-close-08-click")


SCENARIOS = {"music_now_playing_close": scenario_music_now_playing_close}
