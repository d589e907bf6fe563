"""Walks of the tracker accounts on the Services settings screen, over the
loopback device-code APIs and sign-in relay of the fake (--trackers)."""

import os
import stat
import time

from driver import StepFailed, starts_signed_in
from scenarios import AWAY, MOVIE_ID, play_from_detail, rail_is_wide, sign_in, wait_detail, wait_main_screen

# From Home along the rail: Libraries, its two rows, Live TV, Search,
# Downloads, then Settings.
RAIL_DOWNS_TO_SETTINGS = 7
# Back up from Settings once Trakt is connected: Explore sits after Live TV.
RAIL_UPS_TO_HOME_WITH_EXPLORE = RAIL_DOWNS_TO_SETTINGS + 1
# The settings tab opens on its Appearance row; Services is the fourth row
# while the server has libraries.
SERVICES_ROW_DOWNS = 3
# The services screen at 1280x720: its rows, 720 wide in the middle, and
# the MyAnimeList row (the second) where the pointer clicks.
SERVICES_ROWS = (280, 90, 1000, 460)
MAL_ROW = (640, 157)
# Trakt's status line (the first row's second line) and how wide "Connected
# as @e2e-trakt" draws there at least ("Not connected" and "Connected" stop
# well short of it).
TRAKT_STATUS = (352, 113, 940, 128)
CONNECTED_AS_MIN_WIDTH = 120
# MyAnimeList's status line, and the width "Connected" stays within there
# ("Not connected" is wider).
MAL_STATUS = (352, 158, 940, 173)
CONNECTED_MAX_WIDTH = 72
# How late the fake's Trakt code comes.
TRAKT_CODE_DELAY_S = 3
# Where snack bars show, at the bottom in the middle.
SNACK_BAR = (400, 600, 880, 716)


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def tracker_fakes(s, fake):
    """The fake's tracker sign-ins, which it announces after its own address."""
    return s.wait_for("the fake's tracker sign-ins listen",
                      lambda: next(iter(fake.events("listening-trackers")), None), timeout=30, check_app=False)


def recording_browser(s):
    """An xdg-open first on the program's PATH that only notes the pages it is asked to open."""
    folder = os.path.join(s.root, "browser")
    os.makedirs(folder, exist_ok=True)
    record = os.path.join(s.out, "browser-opened.txt")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{record}'\n")
    os.chmod(script, stat.S_IRWXU)
    s.app_env["PATH"] = folder + os.pathsep + os.environ.get("PATH", "")
    s.app_env["BROWSER"] = script
    s.app_env["DEFAULT_BROWSER"] = script
    return record


def opened_pages(record):
    if not os.path.exists(record):
        return []
    with open(record, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


def open_services(s):
    with s.step("Left moves the focus into the rail; Down reaches Settings; Return opens it"):
        s.move_mouse(*AWAY)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_SETTINGS)
        s.wait_settled("the rail settles")
        s.screenshot("trackers-01-rail")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the settings tab settles")
        s.screenshot("trackers-02-settings")
    with s.step("Down past Appearance, Video Playback and Manage Libraries to Services; Return opens the "
                "services screen: the five trackers, then Seerr"):
        s.key(*["Down"] * SERVICES_ROW_DOWNS)
        s.wait_settled("the Services row has the focus")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the services screen opens", before)
        s.screenshot("trackers-03-services")
        if light(s, SERVICES_ROWS) < 120:
            raise StepFailed("the services screen draws no rows")


def connect_trakt_by_keys(s, fake, record):
    with s.step("Return on Trakt asks for its code; Simkl activated meanwhile fails at once"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the program asks Trakt for a device code", "POST", r"^/trakt/oauth/device/code$",
                       since=since, timeout=15)
        # Down past MyAnimeList and AniList to Simkl, while Trakt's code is on its way.
        before = s.image().region(*SNACK_BAR, step=2)
        s.key("Down", "Down", "Down", "Return")
        s.wait_for("the connect-failed snack bar for Simkl shows",
                   lambda: s.image().region(*SNACK_BAR, step=2) != before, timeout=3)
        s.screenshot("trackers-04-simkl-refused")
        if any(req["path"].startswith("/simkl/") for req in fake.requests()[since:]):
            raise StepFailed("Simkl's sign-in was asked for while Trakt connected")
    with s.step("the Trakt code dialog shows; with the keyboard no browser opens"):
        # The code comes 3 s after it was asked for; the dialog's waiting row
        # keeps moving, so the screen never settles while it shows.
        time.sleep(TRAKT_CODE_DELAY_S + 1.5)
        s.screenshot("trackers-05-trakt-dialog")
        if opened_pages(record):
            raise StepFailed(f"a browser was opened in keyboard use: {opened_pages(record)}")
    with s.step("the fake grants the code on its third poll: the dialog closes and Trakt reads connected"):
        s.wait_for("the third poll is answered", lambda: len(
            [r for r in fake.requests() if r["path"] == "/trakt/oauth/device/token"]) >= 3, timeout=40)
    trakt_connected_as_account(s, fake)


def trakt_connected_as_account(s, fake):
    with s.step("Trakt reads connected as the account the service names: \"Connected as @e2e-trakt\""):
        s.wait_request(fake, "the program asks Trakt for the account's settings", "GET", r"^/trakt/users/settings$",
                       timeout=20)
        s.wait_settled("the services screen settles", timeout=20)
        s.screenshot("trackers-06-trakt-connected")
        width = status_width(s.image(), TRAKT_STATUS)
        if width < CONNECTED_AS_MIN_WIDTH:
            raise StepFailed(f"Trakt's status line is {width} px wide: too short for \"Connected as @e2e-trakt\"")


def status_width(image, box):
    """How far the light text of a row's status line reaches, from the box's left."""
    x0, y0, x1, y1 = box
    right = x0
    for y in range(y0, y1):
        for x in range(x0, x1):
            if max(image.pixel(x, y)) > 110:
                right = max(right, x)
    return right - x0


def connect_mal_by_pointer(s, fake, record):
    with s.step("a click on MyAnimeList starts its relay sign-in and opens the relay's page in the browser"):
        since = len(fake.requests())
        s.click(*MAL_ROW)
        s.wait_request(fake, "the program opens MyAnimeList's relay sign-in", "POST", r"^/auth/start$",
                       since=since, body=lambda b: b.get("service") == "mal", timeout=15)
        s.wait_for("the browser is asked to open the sign-in page", lambda: opened_pages(record), timeout=10)
        pages = opened_pages(record)
        if not pages[0].startswith("https://127.0.0.1"):
            raise StepFailed(f"the browser opened {pages[0]}")
        s.wait_for("the relay's result is read", lambda: any(
            r["path"] == "/auth/result" for r in fake.requests()[since:]), timeout=15)
        s.move_mouse(*AWAY)
        s.wait_settled("the services screen settles", timeout=20)
        s.screenshot("trackers-07-mal-connected")
        width = status_width(s.image(), MAL_STATUS)
        if not 0 < width <= CONNECTED_MAX_WIDTH:
            raise StepFailed(f"MyAnimeList's status line is {width} px wide, not \"Connected\"")


@starts_signed_in
def scenario_tracker_services(s):
    """A new user with a Jellyfin server opens Settings, then Services: rows
    Trakt, MyAnimeList, AniList, Simkl, MDBList and Seerr. By keys, Trakt
    connects with a device code (no browser opens), and Simkl activated while
    Trakt's code is on its way says it could not connect; by pointer,
    MyAnimeList connects through the relay and its page opens in the browser."""
    ca = os.path.join(s.out, "trackers-ca.pem")
    fake = s.start_fake("jellyfin", extra=["--trackers", ca])
    trackers = tracker_fakes(s, fake)
    record = recording_browser(s)
    s.app_env.update({
        "ZORVAN_TEST_TRACKER_HOSTS": trackers["url"],
        "ZORVAN_TEST_TRACKER_RELAY": trackers["relay"],
        "ZORVAN_TEST_CA_FILE": ca,
    })
    s.start_app()
    sign_in(s, fake)
    open_services(s)
    connect_trakt_by_keys(s, fake, record)
    connect_mal_by_pointer(s, fake, record)


def start_with_trackers(s, extra=()):
    """The fake with its tracker sign-ins (and `extra` arguments), and the
    program pointed at them."""
    ca = os.path.join(s.out, "trackers-ca.pem")
    fake = s.start_fake("jellyfin", extra=["--trackers", ca, *extra])
    trackers = tracker_fakes(s, fake)
    record = recording_browser(s)
    s.app_env.update({
        "ZORVAN_TEST_TRACKER_HOSTS": trackers["url"],
        "ZORVAN_TEST_TRACKER_RELAY": trackers["relay"],
        "ZORVAN_TEST_CA_FILE": ca,
    })
    s.start_app()
    return fake, record


def connect_trakt_alone(s, fake, record):
    with s.step("Return on Trakt asks for its code; the code dialog shows and no browser opens"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the program asks Trakt for a device code", "POST", r"^/trakt/oauth/device/code$",
                       since=since, timeout=15)
        time.sleep(TRAKT_CODE_DELAY_S + 1.5)
        s.screenshot("scrobble-01-trakt-dialog")
        if opened_pages(record):
            raise StepFailed(f"a browser was opened in keyboard use: {opened_pages(record)}")
    with s.step("the fake grants the code on its third poll: the dialog closes"):
        s.wait_for("the third poll is answered", lambda: len(
            [r for r in fake.requests() if r["path"] == "/trakt/oauth/device/token"]) >= 3, timeout=40)
    trakt_connected_as_account(s, fake)


def back_home(s):
    with s.step("Escape leaves the services screen; Left, Up past Explore to Home and Return go back Home"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Up"] * RAIL_UPS_TO_HOME_WITH_EXPLORE)
        s.wait_settled("the rail settles")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("Home settles", timeout=20)
    with s.step("without a hero the app bar's first action has the focus; Down reaches the first card"):
        s.key("Down")
        s.wait_settled("the first card has the focus", timeout=20)
        s.screenshot("scrobble-02-home")


def is_movie_scrobble(body, tmdb):
    movie = body.get("movie") or {}
    return (movie.get("ids") or {}).get("tmdb") == tmdb and isinstance(body.get("progress"), (int, float))


@starts_signed_in
def scenario_tracker_scrobble(s):
    """A new user with a Jellyfin server connects Trakt by keys (its row then
    names the account), goes back Home and plays the film Colour Bars, the
    first card there: Trakt
    is told the playback started, by the film's TMDB id; leaving the player
    tells it the playback ended."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    back_home(s)
    with s.step("Return on Home's focused first card, Colour Bars, opens its detail page"):
        since = len(fake.requests())
        s.key("Return")
        wait_detail(s, fake, MOVIE_ID, since, "scrobble-03-detail")
    since = len(fake.requests())
    play_from_detail(s, fake, MOVIE_ID, "scrobble-04-playing")
    with s.step("Trakt hears the start: POST /scrobble/start of the movie by its TMDB id 603"):
        start = s.wait_request(fake, "the Trakt scrobble start", "POST", r"^/trakt/scrobble/start$", since=since,
                               body=lambda b: is_movie_scrobble(b, 603), timeout=30)
        if not 0 <= start["body"]["progress"] < 100:
            raise StepFailed(f"the start's progress is {start['body']['progress']}")
        if start["body"]["movie"]["ids"] != {"tmdb": 603}:
            raise StepFailed(f"the start names the movie by {start['body']['movie']['ids']}")
    with s.step("Escape hides the controls, a second Escape leaves the player: Trakt hears the end"):
        since = len(fake.requests())
        s.key("Escape")
        s.wait_bars("the controls hide: the colour bars show top to bottom", minimum=6, timeout=10,
                    rows=(0.08, 0.5, 0.93))
        s.screenshot("scrobble-05-controls-hidden")
        s.key("Escape")
        s.wait_request(fake, "the Jellyfin stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since,
                       timeout=20)
        end = s.wait_request(fake, "the Trakt scrobble stop (or pause)", "POST", r"^/trakt/scrobble/(stop|pause)$",
                             since=since, body=lambda b: is_movie_scrobble(b, 603), timeout=30)
        s.wait_settled("the detail page settles", timeout=20)
        s.screenshot("scrobble-06-after-stop")
        if not end["body"]["progress"] < 80:
            raise StepFailed(f"a stop after a few seconds reports {end['body']['progress']} %")


@starts_signed_in
def scenario_tracker_session_refused(s):
    """MyAnimeList connects through the relay, but its user has revoked the
    app there: the fake (--mal-revoked) answers 401 to every call of its API
    and to the token refresh. The first calls the program makes of the new
    account (its name, the rows Explore reads at once) are refused, and so is
    the refresh that follows; the refusal ends the session under the very
    call that learnt of it, and the program lives on: the Services row reads
    "Not connected" again, also after the program starts again, which asks
    MyAnimeList nothing (the stored session is gone)."""
    fake, _ = start_with_trackers(s, extra=["--mal-revoked"])
    sign_in(s, fake)
    open_services(s)
    with s.step("a click on MyAnimeList signs in through the relay; the account's first calls are refused, and "
                "so is the token refresh that follows"):
        since = len(fake.requests())
        s.click(*MAL_ROW)
        s.wait_request(fake, "the program opens MyAnimeList's relay sign-in", "POST", r"^/auth/start$",
                       since=since, body=lambda b: b.get("service") == "mal", timeout=15)
        s.wait_for("the relay's result is read", lambda: any(
            r["path"] == "/auth/result" for r in fake.requests()[since:]), timeout=15)
        s.wait_request(fake, "a call of the new account's API", "GET", r"^/mal/v2/", since=since, timeout=20)
        s.wait_request(fake, "the refused call is followed by a token refresh", "POST",
                       r"^/mal-oauth/v1/oauth2/token$", since=since, timeout=20)
    with s.step("the refusal ends the session and the program lives on: the MyAnimeList row reads "
                "\"Not connected\""):
        time.sleep(3)
        s.assert_alive()
        s.move_mouse(*AWAY)
        s.wait_settled("the services screen settles", timeout=20)
        s.screenshot("refused-01-session-ended")
        width = status_width(s.image(), MAL_STATUS)
        if width <= CONNECTED_MAX_WIDTH:
            raise StepFailed(f"MyAnimeList's status line is {width} px wide: it still reads \"Connected\"")
    with s.step("the program starts again and lives; it asks MyAnimeList nothing"):
        s.stop_app()
        since = len(fake.requests())
        s.start_app()
        wait_main_screen(s, fake, "refused-02-restarted")
        time.sleep(3)
        asked = [r["path"] for r in fake.requests()[since:] if r["path"].startswith("/mal")]
        if asked:
            raise StepFailed(f"the stored session was kept: the program asked MyAnimeList {asked}")
    open_services(s)
    with s.step("the Services row of MyAnimeList still reads \"Not connected\""):
        s.move_mouse(*AWAY)
        s.wait_settled("the services screen settles")
        s.screenshot("refused-03-services")
        width = status_width(s.image(), MAL_STATUS)
        if width <= CONNECTED_MAX_WIDTH:
            raise StepFailed(f"MyAnimeList's status line is {width} px wide: it reads \"Connected\"")


SCENARIOS = {
    "tracker_session_refused": scenario_tracker_session_refused,
    "tracker_services": scenario_tracker_services,
    "tracker_scrobble": scenario_tracker_scrobble,
}
