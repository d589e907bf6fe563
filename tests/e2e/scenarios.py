"""The scenarios: each walks the program as a user would.

A step may name a fault of the program that is known to stop it (the fault
list in tests/e2e/CMakeLists.txt decides whether that fault ends the scenario
as skipped or as failed).
"""

import json
import os
import random
import re
import time

from driver import StepFailed, bars_seen, log, starts_signed_in

USER, PASSWORD = "alice", "wonderland"
MOVIE_ID, MOVIE_TITLE = "movie-bars", "Colour Bars"


def path_of(item_path):
    """A path the fake sees for an item, with or without the user prefix."""
    return r"^(/Users/[^/]+)?" + item_path + "$"


# --- steps shared by scenarios ----------------------------------------------


def sign_in(s, fake, dialect="jellyfin", settle_ignore=()):
    if s.signed_in_pending and dialect == "jellyfin" and s.fakes and fake is s.fakes[0]:
        # The walk started from the run's signed-in home (driver.starts_signed_in).
        s.signed_in_pending = False
        wait_main_screen(s, fake, "signin-05-main-screen", settle_ignore)
        return
    product = "Jellyfin" if dialect == "jellyfin" else "Emby"
    with s.step(f"first start shows the sign-in screen; Down moves to \"Connect to {product}\""):
        # Down from nothing focuses "Sign in with Plex"; two more reach the
        # server buttons, a third Emby's.
        s.key("Down", "Down", "Down", *(["Down"] if dialect == "emby" else []))
        s.screenshot(f"signin-01-connect-{dialect}-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the server screen opens", before)
        # Typed keys go to the address field once it has the focus: after
        # the page has come in.
        s.wait_settled("the server screen settles")
        s.screenshot("signin-02-server-screen")
    with s.step("type the server's address; Return looks it up"):
        s.type_text(fake.url())
        s.key("Return")
        s.wait_request(fake, "the program asks the server who it is", "GET", r"^/System/Info/Public$")
        s.wait_settled("the user form shows")
        s.screenshot("signin-03-resolved")
    with s.step("type the user name and password; Return signs in"):
        s.type_text(USER)
        s.key("Tab")
        s.type_text(PASSWORD)
        s.screenshot("signin-04-credentials")
        s.key("Return")
        s.wait_request(fake, "the program signs in", "POST", r"^/Users/AuthenticateByName$", timeout=20)
    wait_main_screen(s, fake, "signin-05-main-screen", settle_ignore)


def wait_main_screen(s, fake, shot, settle_ignore=()):
    with s.step("the main screen loads the libraries"):
        s.wait_request(fake, "the main screen asks for the libraries", "GET", r"Views$", timeout=30)
        s.wait_settled("the main screen settles", timeout=30, ignore=settle_ignore)
        s.screenshot(shot)


# --- scenarios ------------------------------------------------------------


def scenario_sign_in(s):
    fake = s.start_fake()
    s.start_app()
    s.screenshot("01-first-start")
    sign_in(s, fake)
    with s.step("the program ends without a sanitizer report"):
        s.stop_app()
    with s.step("a second start opens signed in"):
        since = len(fake.requests())
        s.start_app()
        s.wait_request(fake, "the second start asks for the libraries", "GET", r"Views$", since=since, timeout=30)
        auth = [r for r in fake.requests()[since:] if r["path"].endswith("AuthenticateByName")]
        if auth:
            raise StepFailed("the second start signed in again")
        s.wait_settled("the main screen settles")
        s.screenshot("02-second-start")


def scenario_signed_in_home(s):
    """Signs in once for the whole run and keeps the home the program leaves
    behind, for the walks that start signed in (Session.use_signed_in_home)."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step("the program ends; its home is kept for the walks that start signed in"):
        s.stop_app()
        s.keep_signed_in_home()


# Where the main screen's side rail puts things at 1280x720 once the pointer
# over it or the focus in it has widened it (its libraries unfolded under
# "Libraries"). The pointer unfolds them from "Libraries" (RAIL_HOVER) or an
# entry above it, so nothing below the pointer moves.
RAIL_HOVER = (39, 92)
# Where the wide rail writes "Fullscreen" beside its bottom entry's icon:
# left of x 72, where a TV page's content (its title and rail start at 68, a
# card's caption at 74) leaves the bottom row dark.
RAIL_WIDE_PROBE = (60, 676, 72, 694)
RAIL_MOVIES = (78, 143)
RAIL_SHOWS = (78, 183)
RAIL_SEARCH = (83, 284)  # below Live TV, which the rail always offers
RAIL_COLLAPSED_LABELS = (58, 60, 79, 240)  # right of the icons: rail colour only while collapsed
AWAY = (900, 650)  # a place where the pointer widens nothing
FIRST_CARD = (204, 282)
# The Browse grid's first card's top edge, where its focus border shows.
FIRST_CARD_TOP = (120, 100, 300, 112)
FIRST_CARD_INSIDE = (120, 140, 300, 420)  # a card's surface, lighter than the page


def rail_is_wide(s):
    return any(max(p) > 100 for p in s.image().region(*RAIL_WIDE_PROBE, step=1))


def widen_rail(s, ignore=()):
    s.move_mouse(*RAIL_HOVER)
    s.wait_for("the side rail widens under the pointer", lambda: rail_is_wide(s))
    s.wait_settled("the wide rail settles", ignore=ignore)


def open_library(s, fake, library_id, rail_item):
    """Opens a library with the mouse: the pointer widens the rail, a click
    on the library's row."""
    with s.step(f"the side rail's Libraries opens library {library_id}"):
        widen_rail(s)
        before = s.grab()
        s.click(*rail_item)
        s.move_mouse(*AWAY)
        s.wait_changed("the library page opens", before)
        # The main screen may have loaded the first library's rows already.
        s.wait_request(fake, "the library's rows load", "GET", r"/Items(/Latest)?$", query={"ParentId": library_id},
                       timeout=20)
        s.wait_settled("the library page settles")
        s.screenshot(f"library-{library_id}")


def collapsed_rail_shows_no_words(s):
    """Collapsed, the rail holds icons only: no clipped library names."""
    image = s.image()
    x0, y0, x1, y1 = RAIL_COLLAPSED_LABELS
    return all(max(p) < 60 for p in image.region(x0, y0, x1, y1, step=2))


def open_library_by_keyboard(s, fake, library_id, downs):
    """Opens a library with the keys only: Left from the content into the
    rail (which widens and focuses the current tab's entry), Down along
    Libraries to the library's row, Return."""
    with s.step("the rail is collapsed, the focus in the content; the rail shows icons only"):
        s.move_mouse(*AWAY)
        s.wait_settled("the rail settles once the pointer leaves it")
        if rail_is_wide(s):
            raise StepFailed("the rail is wide: it holds the focus instead of the content")
        if not collapsed_rail_shows_no_words(s):
            raise StepFailed("words show beside the collapsed rail's icons")
    with s.step("Left moves the focus into the rail, which widens"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.wait_settled("the wide rail settles")
        s.screenshot("rail-focused")
    with s.step(f"Down {downs} times and Return open library {library_id}"):
        s.key(*["Down"] * downs)
        s.screenshot(f"rail-{library_id}-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the library page opens", before)
        # The main screen may have loaded the first library's rows already.
        s.wait_request(fake, "the library's rows load", "GET", r"/Items(/Latest)?$", query={"ParentId": library_id},
                       timeout=20)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the library page settles")
        s.screenshot(f"library-{library_id}")


def browse_first_card_by_keyboard(s, fake, library_id, cards):
    """From the library's first Recommended card: Up to the tab chips, Right
    to Browse, Down to its chips and Down again to the grid's first card."""
    focus_browse_first_card(s, fake, library_id)
    with s.step("Down past the last row and Right past the last card stay in the grid"):
        s.key("Down", "Down", *["Right"] * (cards + 1))
        s.wait_settled("the grid settles")
        if rail_is_wide(s):
            raise StepFailed("a key inside the grid moved the focus into the side rail")
        # Back to the first card.
        s.key(*["Left"] * (cards - 1))
        s.wait_settled("the grid settles")
        s.screenshot(f"browse-{library_id}-walked")


def focus_browse_first_card(s, fake, library_id):
    """The Browse grid's first card gains the focus by keys, from the library's first Recommended card."""
    with s.step("the first Recommended card shows"):
        s.wait_for("the first card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8, timeout=10)
    with s.step("Up, Right and Down open the Browse tab and reach its chips"):
        since = len(fake.requests())
        s.key("Up", "Right")
        s.wait_request(fake, "the Browse tab asks for the library's items", "GET", r"/Items$",
                       query={"ParentId": library_id}, since=since, timeout=20)
        # The chips are reached once the grid is up: a Down pressed while the
        # tab still loads lands wherever the loaded tab puts the focus.
        s.wait_for("the Browse grid's first card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8,
                   timeout=10)
        s.wait_settled("the Browse grid settles")
        s.key("Down")
        s.wait_settled("the Browse tab settles")
        s.screenshot(f"browse-{library_id}")
    with s.step("Down reaches the grid's first card: its focus border shows"):
        before = s.image()
        s.key("Down")
        s.wait_for("the first card shows the focus", lambda: s.image().mean(*FIRST_CARD_TOP) != before.mean(
            *FIRST_CARD_TOP), timeout=10)
        s.wait_settled("the focused card settles")
        s.screenshot(f"browse-{library_id}-first-card")


def open_search(s, fake, text, ignore=()):
    """`ignore`: boxes of the screen it starts from that animate on their own."""
    with s.step(f"the search tab finds \"{text}\" as it is typed"):
        widen_rail(s, ignore)
        s.click(*RAIL_SEARCH)
        s.move_mouse(*AWAY)
        s.wait_settled("the search screen settles")
        since = len(fake.requests())
        s.type_text(text)
        s.wait_request(fake, "the program searches", "GET", r"/Items$", since=since, timeout=20)
        s.wait_settled("the results settle")
        s.screenshot("search-results")


def wait_detail(s, fake, item_id, since, shot):
    s.wait_request(fake, f"the detail page asks for {item_id}", "GET", path_of(f"/Items/{item_id}"), since=since,
                   timeout=20)
    s.wait_settled("the detail page settles")
    s.screenshot(shot)


def play_from_detail(s, fake, item_id, shot):
    """Return on the detail page's focused Play button; the picture shows."""
    with s.step("Play starts playback"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the program asks how to play", "POST", path_of(f"/Items/{item_id}/PlaybackInfo"),
                       since=since, timeout=20)
        s.wait_request(fake, "the player reports the start", "POST", r"^/Sessions/Playing$", since=since,
                       timeout=30)
    with s.step("the picture is visible within 5 s"):
        try:
            s.wait_bars("the test clip's colour bars show", timeout=5)
        finally:
            s.screenshot(shot)


def first_card_by_keyboard(s, library_id, downs, cards, item_id, shot):
    """A new user signs in, then with the keys only opens a library from the
    rail, its Browse grid and the grid's first card; returns the fake."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_library_by_keyboard(s, fake, library_id, downs)
    browse_first_card_by_keyboard(s, fake, library_id, cards)
    with s.step("Return opens the focused card's detail page"):
        since = len(fake.requests())
        s.key("Return")
        wait_detail(s, fake, item_id, since, shot)
    return fake


@starts_signed_in
def scenario_movie_playback(s):
    # Home, Libraries, Movies.
    fake = first_card_by_keyboard(s, "lib-movies", 2, 2, MOVIE_ID, "detail-by-keyboard")
    play_from_detail(s, fake, MOVIE_ID, "playing")
    with s.step("Space pauses: the fake sees a paused progress report"):
        since = len(fake.requests())
        s.key("space")
        paused = s.wait_request(fake, "a paused report", "POST", r"^/Sessions/Playing/Progress$", since=since,
                                body=lambda b: b.get("IsPaused") is True)
    with s.step("Right seeks forward"):
        since = len(fake.requests())
        before = paused["body"].get("PositionTicks", 0)
        s.key("Right")
        s.key("space")  # playing again, which reports the position
        s.wait_request(fake, "a report past the seek", "POST", r"^/Sessions/Playing/Progress$", since=since,
                       body=lambda b: b.get("PositionTicks", 0) >= before + 50_000_000, timeout=20)
    with s.step("Escape hides the controls: the bars fill the window"):
        s.key("Escape")
        s.wait_bars("the colour bars show top to bottom", minimum=6, timeout=10, rows=(0.08, 0.5, 0.93))
        s.screenshot("controls-hidden")
    with s.step("a second Escape leaves the player: the fake sees the stop"):
        since = len(fake.requests())
        s.key("Escape")
        stop = s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since)
        if stop["body"].get("PositionTicks", 0) <= 0:
            raise StepFailed(f"the stop report has no position: {stop['body']}")
    with s.step("the detail page shows the resume point"):
        since = len(fake.requests())
        s.wait_request(fake, "the detail page reloads the film", "GET", path_of(f"/Items/{MOVIE_ID}"),
                       since=since - 5, timeout=20)
        s.wait_settled("the detail page settles")
        s.screenshot("detail-resume")
    with s.step("Escape leaves the detail page"):
        before = s.image()
        s.key("Escape")
        s.wait_for("the libraries page is back", lambda: s.image().rgb != before.rgb, timeout=10)
        s.wait_settled("the libraries page settles")
        s.screenshot("after-detail-escape")
    with s.step("a card opens by mouse"):
        since = len(fake.requests())
        s.click(*FIRST_CARD)
        wait_detail(s, fake, MOVIE_ID, since, "detail-by-mouse")
    with s.step("Escape, then the rail's Shows: the Shows library shows at once"):
        before = s.image()
        s.key("Escape")
        s.wait_for("the libraries page is back", lambda: s.image().rgb != before.rgb, timeout=10)
        open_library(s, fake, "lib-shows", RAIL_SHOWS)
        s.wait_for("the show's card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8, timeout=10)
        errors = [line for line in s.app_output().splitlines()
                  if "LibraryBrowseTabContent.qml" in line or "TypeError" in line]
        if errors:
            raise StepFailed(f"the switch logged {len(errors)} QML errors, the first: {errors[0]}")


@starts_signed_in
def scenario_episodes(s):
    # Home, Libraries, Movies, Shows.
    fake = first_card_by_keyboard(s, "lib-shows", 3, 1, "show-signal", "show-detail")
    with s.step("the first season's episodes list"):
        s.wait_request(fake, "the seasons load", "GET", r"^/Shows/show-signal/(Seasons|Episodes)$", timeout=20)
        s.screenshot("show-seasons")
    play_from_detail(s, fake, "ep-1-1", "episode-playing")
    with s.step("the episode plays to its end; the next-episode prompt shows"):
        s.wait_request(fake, "the first episode's stop report", "POST", r"^/Sessions/Playing/Stopped$",
                       body=lambda b: b.get("ItemId") == "ep-1-1", timeout=40)
        s.screenshot("next-episode-prompt")
    with s.step("the next episode plays; the fake marked the first played"):
        s.wait_request(fake, "the second episode starts", "POST", r"^/Sessions/Playing$",
                       body=lambda b: b.get("ItemId") == "ep-1-2", timeout=40)
        if not any(e["id"] == "ep-1-1" for e in fake.events("played")):
            raise StepFailed("the fake did not mark the first episode played")
        s.wait_bars("the second episode's picture shows", timeout=5)
        s.screenshot("second-episode")


def film_page_by_search(s, shot):
    """A new Jellyfin user finds the film by search and opens its page; the fake server."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_search(s, fake, "Colour")
    with s.step("Down to the result, Return opens its detail page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, shot)
    return fake


@starts_signed_in
def scenario_search(s):
    film_page_by_search(s, "search-detail")


def scenario_emby(s):
    fake = s.start_fake("emby")
    s.start_app()
    sign_in(s, fake, "emby")
    open_search(s, fake, "Colour")
    with s.step("the result opens its detail page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, "emby-detail")
    play_from_detail(s, fake, MOVIE_ID, "emby-playing")
    with s.step("Escape twice leaves the player: the fake sees the stop"):
        since = len(fake.requests())
        s.key("Escape", "Escape")
        s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since)


QML_WARNING = re.compile(r"\[W\].*(qrc:/|\.qml:|Binding loop|QML )")
BASELINE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qml_warnings_baseline.json")


def qml_warnings(text):
    return [line for line in text.splitlines() if QML_WARNING.search(line)]


@starts_signed_in
def scenario_soak(s):
    """Seeded random keyboard navigation and playback for
    ZORVAN_E2E_SOAK_MINUTES minutes: the program stays up, no sanitizer
    report, and QML warnings per minute stay within the baseline. Half a
    minute by default, as in `make test`; `make e2e` soaks for two."""
    minutes = float(os.environ.get("ZORVAN_E2E_SOAK_MINUTES", "0.5"))
    rng = random.Random(s.args.seed)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    start_warnings = len(qml_warnings(s.app_output()))
    keys = ["Up", "Down", "Left", "Right", "Return", "Escape", "space", "Tab"]
    weights = [14, 14, 14, 14, 10, 6, 3, 2]
    deadline = time.monotonic() + minutes * 60
    pressed = []
    with s.step(f"{minutes:g} minutes of random keys (seed {s.args.seed})", fault=None):
        while time.monotonic() < deadline:
            key = rng.choices(keys, weights)[0]
            pressed.append(key)
            if s.app.poll() is not None:
                if s.app.returncode != 0 or s.sanitizer_report():
                    raise StepFailed(f"the program ended with {s.app.returncode} after keys "
                                     f"{' '.join(pressed[-30:])}")
                # A key sequence that closes the window ends the program
                # normally: start it again, signed in.
                log("the program closed itself; starting it again")
                s.start_app()
                continue
            s.key(key, delay_ms=rng.choice([80, 150, 300, 600]))
        with open(os.path.join(s.out, "keys.txt"), "w") as f:
            f.write(" ".join(pressed) + "\n")
        s.screenshot("soak-end")
        s.assert_alive()
    per_minute = (len(qml_warnings(s.app_output())) - start_warnings) / max(minutes, 0.1)
    with s.step("QML warnings stay within the recorded baseline"):
        baseline = json.load(open(BASELINE_FILE)) if os.path.exists(BASELINE_FILE) else {}
        allowed = baseline.get("soak_warnings_per_minute")
        log(f"QML warnings per minute of soak: {per_minute:.1f} (baseline {allowed})")
        if os.environ.get("ZORVAN_E2E_RECORD_BASELINE") == "1":
            with open(BASELINE_FILE, "w") as f:
                json.dump({"soak_warnings_per_minute": round(per_minute * 1.25 + 5)}, f)
                f.write("\n")
        elif allowed is not None and per_minute > allowed:
            raise StepFailed(f"{per_minute:.1f} QML warnings a minute, more than the baseline's {allowed}")


SCENARIOS = {
    "sign_in": scenario_sign_in,
    "signed_in_home": scenario_signed_in_home,
    "movie_playback": scenario_movie_playback,
    "episodes": scenario_episodes,
    "search": scenario_search,
    "emby": scenario_emby,
    "soak": scenario_soak,
}
