"""Walks of the tracker accounts on the Services settings screen, over the
loopback device-code APIs and sign-in relay of the fake (--trackers)."""

import os
import stat
import time

from driver import StepFailed, log
from scenarios import AWAY, rail_is_wide, sign_in

# From Home along the rail: Libraries, its two rows, Live TV, Search,
# Downloads, then Settings.
RAIL_DOWNS_TO_SETTINGS = 7
# The services screen at 1280x720: its rows, 720 wide in the middle, 45
# apart from y 90; the MyAnimeList row (the second) where the pointer
# clicks, and the status lines under the MyAnimeList and AniList names.
SERVICES_ROWS = (280, 90, 1000, 460)
MAL_ROW = (640, 156)
MAL_STATUS = (350, 158, 480, 174)
ANILIST_STATUS = (350, 203, 480, 219)
# How late the fake's Trakt code comes.
TRAKT_CODE_DELAY_S = 3
# Where snack bars show, at the bottom in the middle.
SNACK_BAR = (400, 600, 880, 716)


def text_ink(s, box):
    """How many pixels of a status line are drawn as text: "Connected" and
    "Not connected" differ by a word, whatever the row's highlight."""
    return sum(1 for p in s.image().region(*box, step=1) if max(p) > 110)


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
    with s.step("Return on the Services tile opens the services screen: the five trackers, then Seerr"):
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
        s.wait_settled("the services screen settles", timeout=20)
        s.screenshot("trackers-06-trakt-connected")


def connect_mal_by_pointer(s, fake, record):
    with s.step("a click on MyAnimeList starts its relay sign-in and opens the relay's page in the browser"):
        since = len(fake.requests())
        mal_before = text_ink(s, MAL_STATUS)
        anilist_before = text_ink(s, ANILIST_STATUS)
        s.click(*MAL_ROW)
        s.wait_request(fake, "the program opens a relay sign-in", "POST", r"^/auth/start$", since=since,
                       timeout=15)
        s.wait_for("the browser is asked to open the sign-in page", lambda: opened_pages(record), timeout=10)
        pages = opened_pages(record)
        if not pages[0].startswith("https://127.0.0.1"):
            raise StepFailed(f"the browser opened {pages[0]}")
        s.wait_for("the relay's result is read", lambda: any(
            r["path"] == "/auth/result" for r in fake.requests()[since:]), timeout=15)
        s.move_mouse(*AWAY)
        s.wait_settled("the services screen settles", timeout=20)
        s.screenshot("trackers-07-mal-connected")
        mal_after, anilist_after = text_ink(s, MAL_STATUS), text_ink(s, ANILIST_STATUS)
        log(f"status ink: MyAnimeList {mal_before} -> {mal_after}, AniList {anilist_before} -> {anilist_after}")
        if mal_before - mal_after < 20:
            raise StepFailed("MyAnimeList's row does not read connected")
        if abs(anilist_after - anilist_before) >= 20:
            raise StepFailed("AniList's row changed instead of MyAnimeList's")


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


SCENARIOS = {
    "tracker_services": scenario_tracker_services,
}
