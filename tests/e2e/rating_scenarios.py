"""The rating sheet on a Plex film: the user rated "Colour Bars" 7 on the
server (the library's UserData "Rating"), so the sheet opens with three and a
half stars on the server row; quick Right presses are saved as one rating
once the keys rest, and a change the sheet is closed on is still saved.

The walk goes by keys only: it signs in with the Plex account as the plex
walk does, opens the Browse tab of Movies, reaches the first card, opens the
film's page, opens the page's menu from its last action button and picks
"Rate".
"""

from driver import StepFailed, log
from plex_scenarios import MOVIE_ID, MOVIE_SECTION, sign_in_with_plex
from scenarios import FIRST_CARD_INSIDE, FIRST_CARD_TOP, rail_is_wide

# Where the sheet's rows are drawn at 1280x720, below the page (whose own
# rating chip has an amber star too): the server row is its first.
SHEET_AREA = (400, 520, 880, 720)
# Right from Play along the page's action buttons to the menu button:
# Download, Watched, then the menu.
RIGHTS_TO_PAGE_MENU = 3


def is_amber(pixel):
    r, g, b = pixel
    return r > 200 and 150 < g < 215 and b < 80


def amber_runs(image, box):
    """The star glyphs drawn in amber inside `box`, left to right: for each
    the amber pixel count of each of its columns."""
    x0, y0, x1, y1 = box
    counts = [sum(1 for y in range(y0, y1) if is_amber(image.pixel(x, y))) for x in range(x0, x1)]
    runs, current = [], None
    for n in counts:
        if n > 0:
            current = (current or []) + [n]
        elif current is not None:
            runs.append(current)
            current = None
    if current is not None:
        runs.append(current)
    # A glyph's anti-aliased rim can leave a stray column or two.
    return [r for r in runs if sum(r) > 12]


def stars_shown(image):
    """(full stars, half stars) of the star row the sheet draws in amber: a
    half star is filled on its left and only outlined on its right."""
    full = half = 0
    for columns in amber_runs(image, SHEET_AREA):
        middle = len(columns) // 2
        left, right = sum(columns[:middle]), sum(columns[middle + len(columns) % 2:])
        if right > left * 0.88:
            full += 1
        else:
            half += 1
    return full, half


def rate_requests(fake, since=0):
    return [r for r in fake.requests()[since:] if r["method"] == "PUT" and r["path"] == "/:/rate"]


def scenario_plex_rating(s):
    fake = s.start_fake("plex")
    listening = fake.listening()
    s.app_env = {"ZORVAN_TEST_PLEX_HOSTS": listening["account"], "ZORVAN_TEST_CA_FILE": listening["ca"]}
    s.start_app()
    sign_in_with_plex(s, fake)
    with s.step("Left, Down twice and Return open the Movies library"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key("Down", "Down", "Return")
        s.wait_request(fake, "the library's hubs load", "GET", rf"^/hubs/sections/{MOVIE_SECTION}$", timeout=20)
        s.wait_settled("the library page settles")
    with s.step("Up, Right and Down twice reach the Browse grid's first card"):
        since = len(fake.requests())
        s.key("Up", "Right")
        s.wait_request(fake, "the Browse tab asks for the library's items", "GET",
                       rf"^/library/sections/{MOVIE_SECTION}/all$", since=since, timeout=20)
        s.wait_for("the Browse grid's first card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8,
                   timeout=10)
        s.wait_settled("the Browse grid settles")
        s.key("Down")
        s.wait_settled("the Browse tab settles")
        before = s.image()
        s.key("Down")
        s.wait_for("the first card shows the focus",
                   lambda: s.image().mean(*FIRST_CARD_TOP) != before.mean(*FIRST_CARD_TOP), timeout=10)
        s.wait_settled("the focused card settles")
    with s.step("Return opens the film's page; Right three times and Return open its menu"):
        before = s.image()
        s.key("Return")
        s.wait_request(fake, "the film's page loads the film", "GET", rf"^/library/metadata/{MOVIE_ID}$", timeout=15)
        s.wait_settled("the film's page settles")
        s.key(*["Right"] * RIGHTS_TO_PAGE_MENU)
        s.wait_settled("the menu button has the focus")
        before = s.image()
        s.key("Return")
        s.wait_changed("the menu shows", before)
        s.wait_settled("the menu settles")
        s.screenshot("rating-01-menu")
    with s.step("Down twice to \"Rate\" and Return open the rating sheet with three and a half stars"):
        # The film is unwatched: "Mark as Watched" comes first, then "Rate".
        s.key("Down", "Down")
        s.wait_settled("the menu's focus settles")
        s.screenshot("rating-02-rate-focused")
        s.key("Return")
        s.wait_for("the server row shows 3.5 stars", lambda: stars_shown(s.image()) == (3, 1), timeout=10)
        s.wait_settled("the sheet settles")
        shot = s.screenshot("rating-03-sheet")
        log(f"stars on opening: {stars_shown(s.image())} ({shot})")
        if rate_requests(fake):
            raise StepFailed("opening the sheet sent a rating")
    with s.step("three Right presses within 600 ms save once, with five stars"):
        since = len(fake.requests())
        s.key("Right", "Right", "Right", delay_ms=100)
        s.wait_for("the server row shows 5 stars", lambda: stars_shown(s.image()) == (5, 0), timeout=5)
        rated = s.wait_request(fake, "the rating reaches the server", "PUT", r"^/:/rate$", since=since, timeout=10)
        s.wait_settled("the saved row settles")
        s.screenshot("rating-04-five-stars-saved")
        sent = rate_requests(fake, since)
        log(f"rate requests: {[r['query'] for r in sent]}")
        if len(sent) != 1:
            raise StepFailed(f"{len(sent)} rate requests for three quick presses: {[r['query'] for r in sent]}")
        if rated["query"].get("key") != MOVIE_ID or float(rated["query"].get("rating", "nan")) != 10:
            raise StepFailed(f"the rating sent is not the final value 10: {rated['query']}")
    with s.step("Left, then Escape 200 ms later: the change is still saved"):
        since = len(fake.requests())
        before = s.image()
        s.key("Left", delay_ms=200)
        s.key("Escape")
        rated = s.wait_request(fake, "the change reaches the server after the sheet closed", "PUT", r"^/:/rate$",
                               since=since, timeout=10)
        if float(rated["query"].get("rating", "nan")) != 9:
            raise StepFailed(f"the rating sent is not 9 (four and a half stars): {rated['query']}")
        s.wait_settled("the sheet has gone")
        s.screenshot("rating-05-closed")
        if len(rate_requests(fake, since)) != 1:
            raise StepFailed(f"the closed sheet's change was sent {len(rate_requests(fake, since))} times")
        if before.rgb == s.image().rgb:
            raise StepFailed("Escape did not close the sheet")
    with s.step("the sheet opened again shows the saved four and a half stars"):
        s.key("Return")
        s.wait_settled("the menu settles")
        s.key("Down", "Down", "Return")
        s.wait_for("the server row shows 4.5 stars", lambda: stars_shown(s.image()) == (4, 1), timeout=10)
        s.screenshot("rating-06-reopened")
        s.key("Escape")


SCENARIOS = {
    "plex_rating": scenario_plex_rating,
}
