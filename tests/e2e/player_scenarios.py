"""Scenarios of a show's page and the player: the show found by search, its
second season, an episode played, the Audio & Subtitles sheet opened by keys
and the audio switched, as the server sees it in the playback reports."""

import time

from driver import StepFailed, log
from scenarios import open_search, path_of, sign_in, wait_detail

SHOW_ID = "show-signal"
# Season 2's episode plays the film's file: two audio tracks (eng, ger).
EPISODE_ID = "ep-2-1"
# Right presses from play/pause to "Audio & Subtitles".
TRACKS_BUTTON_STEPS = 6


def show_playback_reports(fake, since):
    return [r for r in fake.requests()[since:]
            if r["method"] == "POST" and r["path"] in ("/Sessions/Playing", "/Sessions/Playing/Progress",
                                                          "/Sessions/Playing/Stopped")]


def seen_request(fake, since, method, path_re):
    import re
    pattern = re.compile(path_re)
    return any(r["method"] == method and pattern.search(r["path"]) for r in fake.requests()[since:])


def press_until(s, what, keys, done, tries=6, settle=1.5):
    """Presses `keys` until `done()` holds, at most `tries` times."""
    for _ in range(tries):
        if done():
            return
        s.key(*keys)
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            if done():
                return
            time.sleep(0.1)
    if not done():
        raise StepFailed(f"{what}: nothing after {tries} presses of {' '.join(keys)}")


def scenario_show_playback(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_search(s, fake, "Night")
    with s.step("Down to the show, Return opens its page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, SHOW_ID, since, "show-detail")
        s.wait_request(fake, "the seasons load", "GET", r"^/Shows/show-signal/Seasons$", timeout=20)
        s.wait_settled("the season chips show")
        s.screenshot("show-seasons")
    with s.step("the keys reach the season chips; Right selects \"Season 2\""):
        since = len(fake.requests())

        def season_two():
            return any(r["method"] == "GET" and r["path"] == "/Shows/show-signal/Episodes"
                       and r["query"].get("SeasonId") == "season-2" for r in fake.requests()[since:])

        # Down from Play to the chips, Right to the second season, Return picks it.
        s.key("Down", "Right")
        s.screenshot("season-2-focused")
        s.key("Return")
        s.wait_for("Season 2's episodes load", season_two, timeout=15)
        s.wait_settled("Season 2's episodes show")
        s.screenshot("season-2")
    with s.step("Down to the episode, Return plays it"):
        since = len(fake.requests())
        press_until(s, "the episode's playback starts", ["Down", "Return"],
                    lambda: seen_request(fake, since, "POST", path_of(f"/Items/{EPISODE_ID}/PlaybackInfo")), tries=3,
                    settle=3)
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
    with s.step("the Audio & Subtitles sheet opens by keys"):
        s.key("Tab")  # the controls show with the focus on play/pause
        time.sleep(0.5)
        s.screenshot("controls-focused")
        # Along the row: skip forward, next chapter, next episode, the volume,
        # "Playback Settings", then "Audio & Subtitles".
        s.key(*["Right"] * TRACKS_BUTTON_STEPS)
        s.screenshot("tracks-button-focused")
        before = s.image()
        s.key("Return")
        s.wait_for("the sheet dims the picture", lambda: dimmed(before, s.image()), timeout=10)
        s.wait_settled("the sheet settles")
        s.screenshot("audio-subtitles-sheet")
    with s.step("the other audio track is chosen: the reports carry its index"):
        since = len(fake.requests())
        s.key("Down", "Return")
        s.key("space")  # a pause reports at once
        switched = s.wait_request(fake, "a report with the other audio track", "POST",
                                  r"^/Sessions/Playing/Progress$", since=since,
                                  body=lambda b: b.get("AudioStreamIndex") not in (None, first_audio), timeout=20)
        if not switched["body"].get("PlaySessionId"):
            raise StepFailed(f"the progress report has no PlaySessionId: {switched['body']}")
        s.screenshot("audio-switched")
    with s.step("leaving the player reports the stop with the play session"):
        since = len(fake.requests())
        s.key("Escape", "Escape", "Escape")
        stop = s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                              timeout=20)
        if not stop["body"].get("PlaySessionId"):
            raise StepFailed(f"the stop report has no PlaySessionId: {stop['body']}")


def dimmed(before, after):
    """The sheet's barrier darkens the top half of the window."""
    def brightness(image):
        return sum(image.mean(0, 40, image.width, image.height // 2)) / 3
    return brightness(after) < 0.75 * brightness(before)


SCENARIOS = {
    "show_playback": scenario_show_playback,
}
