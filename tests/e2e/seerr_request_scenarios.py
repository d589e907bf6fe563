"""The Seerr request sheet of a series, over the loopback Seerr server of the
fake (--seerr): its series 1399, "Northern Lights", has seasons 1 and 2
available and season 3 not yet. No screen offers Request yet, so the test
build opens the sheet of that series once the profile's Seerr account has a
client (ZORVAN_TEST_SEERR_REQUEST, app/main.cpp)."""

from driver import StepFailed, log, starts_signed_in
from seerr_scenarios import connect_seerr_by_keys, start_with_seerr
from tracker_scenarios import SNACK_BAR, light, open_services

SERIES = 1399
# Where the sheet draws at 1280x720: bottom centre, 560 wide.
SHEET_AREA = (360, 300, 920, 716)
EXPECTED_BODY = {"mediaType": "tv", "mediaId": SERIES, "seasons": [3], "is4k": False}
# The film of the second sheet (the fake's TMDB 603, not requested yet).
FILM = 603
EXPECTED_FILM_BODY = {"mediaType": "movie", "mediaId": FILM, "is4k": False}


@starts_signed_in
def scenario_seerr_request(s):
    """Connects Seerr by keys, then starts the program again with the
    request hook: the sheet of the series opens with "Available" chips on
    seasons 1 and 2 and the focus on "All seasons". Return ticks it (season 3
    alone), Down reaches season 3, Down again the Request button (the
    available seasons take no focus, and nothing stands between the last
    requestable season and the button), and Return posts the request for
    season 3 only; the sheet closes with "Request submitted". Started again
    with a film's hook, the film's sheet offers Request (not "Couldn't load
    request options") and Return posts the film."""
    fake, seerr = start_with_seerr(s)
    open_services(s)
    connect_seerr_by_keys(s, fake, seerr, prefix="seerr-request")
    with s.step("the program starts again with the request hook: the sheet of the series opens"):
        s.stop_app()
        s.app_env["ZORVAN_TEST_SEERR_REQUEST"] = f"tv:{SERIES}:Northern Lights"
        since = len(fake.requests())
        s.start_app()
        s.wait_request(fake, "the sheet reads the series", "GET", rf"^/api/v1/tv/{SERIES}$", since=since, timeout=30)
        s.wait_settled("the sheet settles")
        shot = s.screenshot("seerr-request-05-sheet")
        log(f"the sheet opened ({shot})")
        if light(s, SHEET_AREA) < 120:
            raise StepFailed("the sheet draws nothing")
    with s.step("Return ticks \"All seasons\": only season 3 is chosen"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the boxes tick", before)
        s.wait_settled("the sheet settles")
        s.screenshot("seerr-request-06-all-seasons")
    with s.step("Down reaches season 3, Down again the Request button"):
        before = s.grab()
        s.key("Down")
        s.wait_changed("the focus moves to season 3", before)
        s.wait_settled("the sheet settles")
        s.screenshot("seerr-request-07-season-3")
        before = s.grab()
        s.key("Down")
        s.wait_changed("the focus moves to Request", before)
        s.wait_settled("the sheet settles")
        s.screenshot("seerr-request-08-request-focused")
        if fake_requests(fake, since):
            raise StepFailed("a request was posted before Return")
    with s.step("Return on Request posts season 3 alone; the sheet closes with \"Request submitted\""):
        before = s.grab()
        s.key("Return")
        posted = s.wait_request(fake, "the request reaches the server", "POST", r"^/api/v1/request$", since=since,
                                timeout=15)
        body = posted.get("body")
        log(f"posted {body}")
        if body != EXPECTED_BODY or list(body) != list(EXPECTED_BODY):
            raise StepFailed(f"the request sent {body}, not {EXPECTED_BODY}")
        s.wait_for("the snack bar shows", lambda: light(s, SNACK_BAR) > 120, timeout=10)
        s.screenshot("seerr-request-09-submitted")
        s.wait_settled("the sheet has gone", ignore=(SNACK_BAR,))
        s.screenshot("seerr-request-10-closed")
        if len(fake_requests(fake, since)) != 1:
            raise StepFailed(f"{len(fake_requests(fake, since))} requests were posted")


    with s.step("the program starts again with the request hook of a film: its sheet offers Request"):
        s.stop_app()
        s.app_env["ZORVAN_TEST_SEERR_REQUEST"] = f"movie:{FILM}:Colour Bars"
        since = len(fake.requests())
        s.start_app()
        s.wait_request(fake, "the sheet reads the film", "GET", rf"^/api/v1/movie/{FILM}$", since=since, timeout=30)
        s.wait_settled("the sheet settles")
        s.screenshot("seerr-request-11-film-sheet")
        log(f"the film sheet's reads: {[r['path'] for r in fake.requests()[since:]]}")
        if light(s, SHEET_AREA) < 120:
            raise StepFailed("the film's sheet draws nothing")
    with s.step("Return on Request posts the film; the sheet closes with \"Request submitted\""):
        s.key("Return")
        posted = s.wait_request(fake, "the film's request reaches the server", "POST", r"^/api/v1/request$",
                                since=since, timeout=15)
        body = posted.get("body")
        log(f"posted {body}")
        if body != EXPECTED_FILM_BODY:
            raise StepFailed(f"the film's request sent {body}, not {EXPECTED_FILM_BODY} "
                             "(seerr-request-11-film-sheet.png)")
        s.wait_for("the snack bar shows", lambda: light(s, SNACK_BAR) > 120, timeout=10)
        s.screenshot("seerr-request-12-film-submitted")


def fake_requests(fake, since):
    return [r for r in fake.requests()[since:] if r["method"] == "POST" and r["path"] == "/api/v1/request"]


SCENARIOS = {
    "seerr_request": scenario_seerr_request,
}
