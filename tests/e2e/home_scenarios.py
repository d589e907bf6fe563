"""The home screen: what a signed-in user sees first, and where Return leads."""

import copy
import json
import os
import re
import time

from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, MOVIE_ID, open_search, path_of, play_from_detail, rail_is_wide, sign_in, \
    wait_detail, widen_rail

RESUMED_ID = "movie-tone"
NEXT_UP_ID = "ep-1-2"
# The hero's page dots, whose current one fills over its 8 seconds.
HERO_PAGER = (600, 495, 760, 530)
HERO_PAGER_SCROLLED = (600, 170, 760, 205)  # the same once Down has scrolled to the first row
RAIL_HOME = (83, 36)  # the wide rail's Home entry


def write_library(s, name, edit):
    """The suite's library changed by `edit`, written as `name` for the fake."""
    with open(s.args.library) as source:
        library = json.load(source)
    edit(library)
    path = os.path.join(s.out, name)
    with open(path, "w") as target:
        json.dump(library, target)
    s.args.library = path


def write_home_library(s, resumed=None, more_movies=()):
    """The suite's library with a movie a third watched and the show's pilot
    played, so the home screen has a resumable movie and a next-up episode.
    `resumed` (runtime, position in ticks) gives the movie a length of its own;
    `more_movies` are added to the movie library."""
    def edit(library):
        for view in library["libraries"]:
            if view["CollectionType"] == "movies":
                view["children"].extend(more_movies)
            for entry in view.get("children", []):
                if entry.get("Id") == RESUMED_ID:
                    entry["UserData"] = {"PlaybackPositionTicks": resumed[1] if resumed else 20 * 10_000_000}
                    if resumed:
                        entry["RunTimeTicks"] = resumed[0]
                for season in entry.get("children", []):
                    for episode in season.get("children", []):
                        if episode.get("Id") == "ep-1-1":
                            episode["UserData"] = {"Played": True}
    write_library(s, "home-library.json", edit)


# What one sign-in asks once: the user's record, the live TV probe and the
# home tab's loads. Query values that name the moment of asking are left out.
SIGN_IN_ONCE = r"^(/Users/Me|/LiveTv/Channels|(/Users/[^/]+)?/Views|/UserViews|(/User)?Items/Resume" \
               r"|(/Users/[^/]+)?/Items/Latest|/Shows/NextUp)$"
MOMENT_PARAMS = ("NextUpDateCutoff",)


LIBRARY_LIST = r"^((/Users/[^/]+)?/Views|/UserViews)$"
LATEST = r"^(/Users/[^/]+)?/Items/Latest$"
RESUME = r"^(/User)?Items/Resume$|^/Users/[^/]+/Items/Resume$"


def other_screens_share(key, requests):
    """How many of the requests under `key` other screens send with the
    path and query of a home load: the library list (the side rail's and the
    libraries page's) reads the libraries once, and each load of a library's
    Recommended tab reads that library's resumable items (a resume read naming
    a ParentId, which the home's continue-watching row never sends) and its
    latest items, whose request is the home's own for that library."""
    path, query = key
    if re.search(LIBRARY_LIST, path):
        return 1
    parent = dict(query).get("ParentId")
    if parent and re.search(RESUME, path):
        return sum(1 for r in requests if r["method"] == "GET" and r["path"] == path and r["query"].get("ParentId") == parent)
    if parent and re.search(LATEST, path):
        return sum(1 for r in requests if r["method"] == "GET" and re.search(RESUME, r["path"])
                   and r["query"].get("ParentId") == parent)
    return 0


def asked_twice(requests):
    """The GETs of SIGN_IN_ONCE that the home sent more than once, with their
    counts (what other screens send alike left out)."""
    counts = {}
    for request in requests:
        if request["method"] != "GET" or not re.search(SIGN_IN_ONCE, request["path"]):
            continue
        query = tuple(sorted((k, v) for k, v in request["query"].items() if k not in MOMENT_PARAMS))
        key = (request["path"], query)
        counts[key] = counts.get(key, 0) + 1
    homes = {key: n - other_screens_share(key, requests) for key, n in counts.items()}
    return {f"{path}?{'&'.join(f'{k}={v}' for k, v in query)}": n for (path, query), n in homes.items() if n > 1}


def check_sign_in_asked_once(s, fake, since):
    with s.step("the sign-in asked for the user's record and for live TV once"):
        s.wait_settled("the home screen stays settled", timeout=30, quiet=3, ignore=[HERO_PAGER])
        requests = fake.requests()[since:]
        for path in ("/Users/Me", "/LiveTv/Channels"):
            count = sum(1 for r in requests if r["method"] == "GET" and r["path"] == path)
            if count != 1:
                raise StepFailed(f"GET {path} was sent {count} times")
    return len(fake.requests())


def check_home_loads_asked_once(s, fake, since, until):
    with s.step("the sign-in asked for each home load once"):
        twice = asked_twice(fake.requests()[since:until])
        if twice:
            raise StepFailed(f"requests sent more than once: {twice}")


def scenario_home(s):
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("the home tab asks for continue watching and the hubs"):
        s.wait_request(fake, "the home tab asks for the resumable items", "GET", r"Items/Resume$", timeout=30)
        s.wait_request(fake, "the home tab asks for the next episodes", "GET", r"^/Shows/NextUp$", timeout=30)
        s.wait_request(fake, "the home tab asks for the latest items", "GET", r"/Items/Latest$", timeout=30)
        s.wait_settled("the home screen settles", timeout=30, ignore=[HERO_PAGER])
        s.screenshot("home-01-hero-and-rows")
    signed_in = check_sign_in_asked_once(s, fake, 0)
    with s.step("Down from the hero focuses Continue Watching; Return opens its card's detail page"):
        since = len(fake.requests())
        s.key("Down")
        s.wait_settled("the focus moves to the first row", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
        s.screenshot("home-02-row-focused")
        s.key("Return")
        wait_detail_of_any(s, fake, since, "home-03-detail")
    check_home_loads_asked_once(s, fake, 0, signed_in)


def wait_detail_of_any(s, fake, since, shot):
    """The detail page of one of the home items opens."""
    ids = (RESUMED_ID, NEXT_UP_ID, MOVIE_ID)

    def opened():
        for request in fake.requests()[since:]:
            for item_id in ids:
                if request["method"] == "GET" and re.search(path_of(f"/Items/{item_id}"), request["path"]):
                    return True
        return False

    s.wait_for("a detail page asks for its item", opened, timeout=20)
    s.wait_settled("the detail page settles")
    s.screenshot(shot)


# Two copies of one film (same title and IMDb id): the server's data says the
# first was played last, the second is played on this device, and the server
# keeps no progress of that play.
SERVER_COPY_ID, LOCAL_COPY_ID = "movie-tone", "movie-tone-copy"


def write_two_copies_library(s):
    def edit(library):
        movies = next(view for view in library["libraries"] if view["Id"] == "lib-movies")
        tone = next(entry for entry in movies["children"] if entry["Id"] == SERVER_COPY_ID)
        tone["ProviderIds"] = {"Imdb": "tt0000042"}
        tone["UserData"] = {"PlaybackPositionTicks": 20 * 10_000_000,
                            "LastPlayedDate": "2025-06-01T10:00:00.0000000Z"}
        local = copy.deepcopy(tone)
        local["Id"] = LOCAL_COPY_ID
        local["UserData"] = {"PlaybackPositionTicks": 10 * 10_000_000,
                             "LastPlayedDate": "2025-01-01T10:00:00.0000000Z"}
        local["keepsNoProgress"] = True
        movies["children"].insert(0, local)
    write_library(s, "two-copies-library.json", edit)


def continue_watching_opens(s, fake, item_id, shot):
    """Down from the hero focuses Continue Watching; Return opens its first
    card, whose detail page asks for `item_id`."""
    since = len(fake.requests())
    s.key("Down")
    s.wait_settled("the focus moves to the first row", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
    s.screenshot(shot + "-row")
    s.key("Return")
    wait_detail(s, fake, item_id, since, shot + "-detail")


@starts_signed_in
def scenario_continue_watching_local(s):
    write_two_copies_library(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("Continue Watching shows the copy the server played last"):
        s.wait_request(fake, "the home tab asks for the resumable items", "GET", r"Items/Resume$", timeout=30)
        s.wait_settled("the home screen settles", timeout=30, ignore=[HERO_PAGER])
        s.screenshot("local-01-home")
        continue_watching_opens(s, fake, SERVER_COPY_ID, "local-02")
    with s.step("Escape goes back home"):
        before = s.grab()
        s.key("Escape")
        s.wait_for("the home tab is back", lambda: s.grab() != before)
        s.wait_settled("the home tab settles", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
    open_search(s, fake, "Tone", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
    with s.step("Down to the other copy, Return opens its detail page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, LOCAL_COPY_ID, since, "local-03-copy-detail")
    play_from_detail(s, fake, LOCAL_COPY_ID, "local-04-playing")
    with s.step("leaving the player: the server keeps no progress of the play"):
        since = len(fake.requests())
        s.key("Escape")
        s.key("Escape")
        s.wait_request(fake, "the stop report", "POST", r"^/Sessions/Playing/Stopped$", since=since, timeout=20)
        s.wait_settled("the detail page settles")
    with s.step("Escape leaves the detail page; the rail's Home opens the home tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the search tab is back", before)
        widen_rail(s)
        s.screenshot("local-05-rail")
        before = s.grab()
        s.click(*RAIL_HOME)
        s.move_mouse(*AWAY)
        s.wait_for("the home tab opens", lambda: s.grab() != before)
        s.wait_settled("the home tab settles", ignore=[HERO_PAGER])
        s.screenshot("local-06-home-again")
    with s.step("Continue Watching now shows the copy played on this device"):
        continue_watching_opens(s, fake, LOCAL_COPY_ID, "local-07")


# --- the home screen with TMDB: the Top 10 rows, the hero's logo and pill ---

TICKS_PER_MINUTE = 60 * 10_000_000
# The resumed movie: 42 of 100 minutes watched.
RESUMED_RUNTIME, RESUMED_POSITION = 100 * TICKS_PER_MINUTE, 42 * TICKS_PER_MINUTE
# Two more movies, so that four of the library's movies are trending; the
# fake lists them in the reverse of the library's order, so rank 1 is the last.
MORE_MOVIES = [
    {"Id": "movie-static", "Type": "Movie", "Name": "Static Hour", "ProductionYear": 2018,
     "Overview": "Noise, then more noise.", "ProviderIds": {"Tmdb": "680"}, "file": "e2e_movie_60s.mkv"},
    {"Id": "movie-card", "Type": "Movie", "Name": "Test Card", "ProductionYear": 2017,
     "Overview": "A girl, a clown and a blackboard.", "ProviderIds": {"Tmdb": "13"}, "file": "e2e_movie_60s.mkv"},
]
TOP_RANKED_ID = "movie-card"
RESUMED_TMDB_ID = "550"
# Where the hero's lower part shows its logo, metadata and play pill.
HERO_TEXT = (60, 100, 760, 520)


def is_logo_orange(p):
    r, g, b = p
    return r > 200 and 100 < g < 180 and b < 80


def logo_share(image):
    pixels = list(image.region(*HERO_TEXT, step=4))
    return sum(1 for p in pixels if is_logo_orange(p)) / max(len(pixels), 1)


def play_pill_track(image):
    """The play pill's progress track: (x, y, length, filled share) of the
    longest row of pixels in the hero's text block that runs from black (the
    fill) into grey (the rest of the track), or None."""
    best = None
    x0, y0, x1, y1 = HERO_TEXT
    for y in range(y0, y1):
        x = x0
        while x < x1:
            if max(image.pixel(x, y)) >= 70:
                x += 1
                continue
            start = x
            while x < x1 and max(image.pixel(x, y)) < 70:
                x += 1
            black = x - start
            while x < x1 and 150 <= min(image.pixel(x, y)) and max(image.pixel(x, y)) <= 215:
                x += 1
            length = x - start
            # The track sits on the white pill: white on both sides.
            on_white = min(image.pixel(start - 1, y)) > 230 and x < x1 and min(image.pixel(x, y)) > 230
            if on_white and black >= 2 and length - black >= 8 and 34 <= length <= 46 \
                    and (best is None or length > best[2]):
                best = (start, y, length, black / length)
    return best


def pill_box(track):
    """Where to click the play pill whose track is `track`."""
    x, y, length, _ = track
    return x + length // 2, y


def current_dot(image):
    """Where the hero's current page dot (a pill three dots wide) starts: the
    left end of the widest run of light pixels along the dots' row."""
    x0, y0, x1, y1 = HERO_PAGER
    best = (0, None)
    for y in range(y0, y1):
        x = x0
        while x < x1:
            if max(image.pixel(x, y)) < 60:
                x += 1
                continue
            start = x
            while x < x1 and max(image.pixel(x, y)) >= 60:
                x += 1
            if x - start > best[0]:
                best = (x - start, start)
    return best[1] if best[0] >= 14 else None


@starts_signed_in
def scenario_home_trending(s):
    write_home_library(s, resumed=(RESUMED_RUNTIME, RESUMED_POSITION), more_movies=MORE_MOVIES)
    fake = s.start_fake(extra=["--tmdb", os.path.join(s.out, "fake-0-tmdb-ca.pem")])
    s.wait_for("the fake's TMDB listens", lambda: fake.events("listening-tmdb"), timeout=30, check_app=False)
    tmdb = fake.events("listening-tmdb")[0]
    s.app_env = {"ZORVAN_TEST_TMDB_HOST": tmdb["url"], "ZORVAN_TEST_TMDB_KEY": tmdb["key"],
                 "ZORVAN_TEST_CA_FILE": tmdb["ca"]}
    s.start_app()
    with s.step("the test build's hooks point the program at the fake TMDB"):
        port = tmdb["url"].rsplit(":", 1)[1]
        s.wait_log("the program names the fake's TMDB", rf"TMDB API and images are at https://127\.\S*:{port}",
                   timeout=5)
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("the home tab reads both weekly trending lists, each page with the key"):
        s.wait_request(fake, "the first page of the trending movies", "GET", r"^/3/trending/movie/week$",
                       query={"api_key": tmdb["key"], "page": "1"}, timeout=30)
        s.wait_request(fake, "the first page of the trending shows", "GET", r"^/3/trending/tv/week$",
                       query={"api_key": tmdb["key"], "page": "1"}, timeout=30)
        trending = [r for r in fake.requests() if r["path"].startswith("/3/trending/")]
        wrong = [r for r in trending if r["query"].get("api_key") != tmdb["key"] or not r["query"].get("page")]
        if wrong:
            raise StepFailed(f"trending requests without the key or a page: {wrong}")
        pages = sorted(int(r["query"]["page"]) for r in trending if "/movie/" in r["path"])
        log(f"trending movie pages read: {pages}")
        # Three pages of ids, then an empty fourth ends the matching.
        if pages != [1, 2, 3, 4]:
            raise StepFailed(f"the movie pages read were {pages}, not 1 to 4")
    with s.step("the hero shows the resumed movie's TMDB logo"):
        s.wait_request(fake, "the logo lookup of the resumed movie", "GET", rf"^/3/movie/{RESUMED_TMDB_ID}/images$",
                       query={"api_key": tmdb["key"], "include_image_language": "en,null"}, timeout=30)
        s.wait_request(fake, "the English logo's picture", "GET",
                       rf"^/t/p/original/logo-movie-{RESUMED_TMDB_ID}\.png$", timeout=30)
        s.wait_for("the orange logo shows in the hero", lambda: logo_share(s.image()) > 0.02, timeout=20)
        s.wait_settled("the home screen settles", timeout=30, ignore=[HERO_PAGER])
        s.screenshot("trending-01-hero")
    with s.step("the resumed movie's play pill has a track 42 % filled (58 of 100 minutes left)"):
        track = s.wait_for("the play pill shows a progress track", lambda: play_pill_track(s.image()), timeout=10)
        log(f"the play pill's track: {track}")
        if abs(track[3] - 0.42) > 0.06:
            raise StepFailed(f"the track is {track[3]:.0%} filled, not 42 %")
    with s.step("8 seconds later the hero turns the page: the current dot moves"):
        first = s.wait_for("the hero's current dot shows", lambda: current_dot(s.image()), timeout=10)
        started = time.monotonic()
        s.wait_for("the current dot moves", lambda: (current_dot(s.image()) or first) != first, timeout=14,
                   interval=0.25)
        log(f"the current dot moved from x={first} to x={current_dot(s.image())} "
            f"after {time.monotonic() - started:.1f} s")
        s.screenshot("trending-02-hero-page-2")
    with s.step("Left turns back to page 0; Left again reaches the side navigation"):
        # The hero holds the focus; where the focus was not shown yet, the
        # first key only shows where it is. Once the program has taken the key
        # and the hero holds still, the dot says which it was.
        s.key("Left")
        s.wait_settled("the hero settles", ignore=[HERO_PAGER])
        if current_dot(s.image()) != first:
            s.screenshot("trending-03a-hero-focused")
            s.key("Left")
            s.wait_for("the current dot is back on page 0", lambda: current_dot(s.image()) == first)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.screenshot("trending-03b-side-navigation")
        s.key("Right")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
    with s.step("Down walks Continue Watching, the first Recently Added row, then Top 10 Trending Movies"):
        for shot in ("trending-04-continue-watching", "trending-05-recently-added", "trending-06-top-10"):
            s.key("Down")
            s.wait_settled("the focus moves a row down", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
            s.screenshot(shot)
    with s.step("Return on the first Top 10 card opens the rank-1 movie's detail page"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the detail page asks for the rank-1 movie", "GET", path_of(f"/Items/{TOP_RANKED_ID}"),
                       timeout=20, since=since)
        s.wait_settled("the detail page settles")
        s.screenshot("trending-07-detail")
    with s.step("back home, Up returns to the hero; Play on it starts the resumed movie"):
        s.key("Escape")
        s.wait_settled("the home screen shows again", ignore=[HERO_PAGER, HERO_PAGER_SCROLLED])
        s.key("Up", "Up", "Up")
        track = s.wait_for("the hero's play pill shows again", lambda: play_pill_track(s.image()), timeout=15)
        since = len(fake.requests())
        s.click(*pill_box(track))
        s.wait_request(fake, "the player asks for the playback information", "POST",
                       path_of(f"/Items/{RESUMED_ID}/PlaybackInfo"), timeout=30, since=since)
        s.wait_request(fake, "the player reads the stream", "GET", rf"^/Videos/{RESUMED_ID}/stream", timeout=30,
                       since=since)
        s.screenshot("trending-08-playing")


# The home screen's app bar: its first action, at 1280x720 with the hero
# hidden, and a box of the rows below it.
APP_BAR_FIRST_ACTION = (1078, 10, 1118, 50)


def start_home_without_hero(s, shot):
    """Signs in with the hero hidden by its setting; the home rows load."""
    write_home_library(s)
    s.seed_preferences({"show_hero_section": False})
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    with s.step("the home rows load, the hero hidden"):
        s.wait_request(fake, "the home tab asks for the latest items", "GET", r"/Items/Latest$", timeout=30)
        s.move_mouse(*AWAY)
        s.wait_settled("the home screen settles", timeout=30)
        s.screenshot(shot)


@starts_signed_in
def scenario_home_hero_hidden_focus(s):
    """With the hero hidden by its setting, coming back to the home tab
    gives the app bar's first action the focus (walked by keys)."""
    start_home_without_hero(s, "hero-hidden-01-home")
    with s.step("a key gives the content the focus; Left into the rail, Down to Movies and Return open it"):
        s.key("Down")
        s.wait_settled("the content has the focus")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key("Down", "Down", "Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the libraries tab settles")
        s.screenshot("hero-hidden-02-libraries")
    with s.step("Left into the rail, Up to Home and Return come back: the app bar's first action has the focus"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key("Up", "Up")
        bar = s.image()
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the home tab settles")
        s.screenshot("hero-hidden-03-home-again")
        if s.image().mean(*APP_BAR_FIRST_ACTION) == bar.mean(*APP_BAR_FIRST_ACTION):
            raise StepFailed("the app bar's first action shows no focus")


# The fake draws an item's backdrops in one colour per position: a blue
# first, an orange second.
HERO_ART = (820, 120, 1240, 240)  # a stretch of the band that the text, the gradient and the bar leave clear


def backdrop_shown(image):
    """0 while the hero shows the first backdrop (blue), 1 the second
    (orange), None when it shows neither."""
    r, g, b = image.mean(*HERO_ART)
    if b > r + 40:
        return 0
    if r > b + 40:
        return 1
    return None


@starts_signed_in
def scenario_home_backdrop(s):
    """The hero of the one resumed movie shows its two backdrops in turn, a
    new one every 10 seconds; the auto-advance turns back to the same page."""
    def edit(library):
        for view in library["libraries"]:
            for entry in view.get("children", []):
                if entry.get("Id") == RESUMED_ID:
                    entry["UserData"] = {"PlaybackPositionTicks": 20 * 10_000_000}
                    entry["BackdropImageTags"] = ["backdrop-0", "backdrop-1"]
    write_library(s, "backdrop-library.json", edit)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER, HERO_ART])
    with s.step("the hero shows the movie's first backdrop"):
        s.wait_request(fake, "the hero asks for the first backdrop", "GET",
                       path_of(f"/Items/{RESUMED_ID}/Images/Backdrop/0"), timeout=30)
        s.move_mouse(*AWAY)
        s.wait_for("the first backdrop fades in", lambda: backdrop_shown(s.image()) == 0, timeout=15)
        s.screenshot("backdrop-01-first")
    with s.step("the second backdrop fades in, and ten seconds later the first again"):
        s.wait_for("the second backdrop shows", lambda: backdrop_shown(s.image()) == 1, timeout=20)
        second = time.monotonic()
        s.screenshot("backdrop-02-second")
        s.wait_for("the first backdrop shows again", lambda: backdrop_shown(s.image()) == 0, timeout=20)
        waited = time.monotonic() - second
        log(f"the first backdrop came back after {waited:.1f} s")
        if not 8 <= waited <= 13:
            raise StepFailed(f"the backdrop changed after {waited:.1f} s, not 10")
        s.screenshot("backdrop-03-first-again")


# The Appearance page's rows above Library Density's slider: Theme,
# Language, Localized Plex Metadata.
DOWNS_TO_DENSITY = 3


@starts_signed_in
def scenario_home_rows_density(s):
    """"Library Density" set to its most compact in Settings: back on the
    home tab, the rows show smaller cards (walked by keys)."""
    from settings_appearance_scenarios import RAIL_DOWNS_TO_SETTINGS, open_appearance, open_settings, wait_stored
    start_home_without_hero(s, "density-01-home")
    before = s.image()
    with s.step("a key gives the content the focus"):
        s.key("Down")
        s.wait_settled("the content has the focus")
    open_settings(s, "density-02-settings")
    open_appearance(s, "density-03-appearance")
    with s.step("Down to Library Density's slider; Left to its most compact"):
        s.key(*["Down"] * DOWNS_TO_DENSITY)
        s.wait_settled("the slider has the focus")
        s.key("Left", "Left", "Left", "Left")
        wait_stored(s, "the store holds library_density 1", "library_density", 1)
        s.wait_settled("the slider settles")
        s.screenshot("density-04-compact")
    with s.step("Escape, Left into the rail, Up to Home and Return: the rows show smaller cards"):
        s.key("Escape")
        s.wait_settled("the settings root is back")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Up"] * RAIL_DOWNS_TO_SETTINGS)
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.move_mouse(*AWAY)
        s.wait_settled("the home tab settles")
        s.screenshot("density-05-home-compact")
        after = s.image()
        box = after.difference_box(before)
        if box is None or box[2] - box[0] < 200:
            raise StepFailed(f"the home rows did not change with the density (changed box {box})")


# The TV Appearance page's rows above "Full TV Cards": Theme, Language,
# Localized Plex Metadata, Library Density, View Mode, Episode Poster Style.
DOWNS_TO_FULL_TV_CARDS = 6
# Where the TV home's rail begins, below the spotlight's information.
TV_RAIL_TOP = 360


@starts_signed_in
def scenario_home_tv_full_cards(s):
    """In TV mode "Full TV Cards" turned on in Settings: back on the home
    tab, the rail's cards lose their title lines (walked by keys)."""
    from settings_appearance_scenarios import RAIL_DOWNS_TO_SETTINGS, open_appearance, open_settings, wait_stored
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    start_in_tv_mode(s, fake)
    s.screenshot("tv-cards-01-home")
    before = s.image()
    open_settings(s, "tv-cards-02-settings")
    open_appearance(s, "tv-cards-03-appearance")
    with s.step("Down to Full TV Cards; Return turns it on"):
        s.key(*["Down"] * DOWNS_TO_FULL_TV_CARDS)
        s.wait_settled("Full TV Cards has the focus")
        s.key("Return")
        wait_stored(s, "the store holds tv_full_card_layout", "tv_full_card_layout", True)
        s.wait_settled("the switch settles")
        s.screenshot("tv-cards-04-on")
    with s.step("Escape, Left into the rail, Up to Home and Return: the rail shows full cards"):
        s.key("Escape")
        s.wait_settled("the settings root is back")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Up"] * RAIL_DOWNS_TO_SETTINGS)
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.move_mouse(*AWAY)
        s.wait_settled("the TV home settles")
        s.screenshot("tv-cards-05-home-full")
        box = s.image().difference_box(before)
        if box is None or box[3] < TV_RAIL_TOP:
            raise StepFailed(f"the TV rail's cards did not change with Full TV Cards (changed box {box})")


def start_in_tv_mode(s, fake):
    """Signs in, then starts the program again in TV mode, still signed in."""
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("the program starts again in TV mode, still signed in"):
        s.stop_app()
        s.seed_preferences({"force_tv_mode": True})
        s.start_app()
        s.wait_request(fake, "the home tab asks for the latest items", "GET", r"/Items/Latest$", timeout=40)
        s.move_mouse(*AWAY)
        s.wait_settled("the TV home settles", timeout=30)


@starts_signed_in
def scenario_library_tv_recommended(s):
    """In TV mode a library opens on its Recommended tab as a spotlight page:
    the focused card's information above a rail of the library's hubs, which
    has the focus; Down and Right walk it and the spotlight follows (by keys)."""
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    start_in_tv_mode(s, fake)
    with s.step("Left into the rail, Down to Movies and Return open its Recommended tab"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key("Down", "Down", "Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the Recommended tab settles", timeout=30)
        s.screenshot("tv-recommended-01-page")
        before = s.image()
    with s.step("Down to the next hub and Right move the spotlight to its next card"):
        s.key("Down")
        s.wait_settled("the next hub is active")
        s.screenshot("tv-recommended-02-rail")
        focused = s.image()
        s.key("Right")
        s.wait_settled("the next card has the focus")
        s.screenshot("tv-recommended-03-next")
        if s.image().difference_box(focused) is None or focused.difference_box(before) is None:
            raise StepFailed("the Recommended tab's rail does not move")


# Right of the TV spotlight's information (which ends at 0.43 of the width)
# and above the rail's window at 1280x720: the page's darkened backdrop only.
TV_ABOVE_THE_RAIL = (560, 120, 760, 300)


@starts_signed_in
def scenario_home_tv_spotlight(s):
    """In TV mode the home's rail moves down a row (Down): the row it leaves
    is cut off at the top of the rail's window, so no card of it draws over
    the spotlight above (by keys)."""
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    start_in_tv_mode(s, fake)
    with s.step("Down moves the rail to its second row; the first row's cards draw nowhere above the rail"):
        s.screenshot("tv-spotlight-01-first-row")
        resting = max(s.image().mean(*TV_ABOVE_THE_RAIL))
        s.key("Down")
        s.wait_settled("the rail and the spotlight settle", timeout=30)
        s.screenshot("tv-spotlight-02-second-row")
        above = max(s.image().mean(*TV_ABOVE_THE_RAIL))
        log(f"above the rail: {resting:.1f} on the first row, {above:.1f} on the second")
        if above > resting + 6:
            raise StepFailed(f"something draws above the rail after Down ({above:.1f} against {resting:.1f}; "
                             "tv-spotlight-02-second-row.png)")


# What the lying server (the fake's "lie-lists") adds to every list it answers.
LIES = 100_000


def memory_kib(pid, field):
    """A figure of the program's memory from /proc, in KiB: "VmRSS" (now),
    "VmHWM" (the most it has held since it started)."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise StepFailed(f"the program's {field} cannot be read")


def home_rows_loaded(s, fake, since, shot):
    """Waits for the home's rows to be asked for and answered after the
    request `since` (the libraries, their latest items and Continue
    Watching) and for the home to hold still with them shown: a row still
    loading shimmers, so a settled screen has its rows. Then no list the
    home asked for may have run out of its time or failed (it would show
    empty, not loading)."""
    out = len(s.app_output())
    s.wait_request(fake, "the main screen asks for the libraries", "GET", r"Views$", since=since, timeout=30)
    s.wait_request(fake, "the home tab asks for the latest items", "GET", LATEST, since=since, timeout=30)
    s.wait_request(fake, "the home tab asks for what to resume", "GET", RESUME, since=since, timeout=30)
    s.wait_settled("the home shows its rows and holds still", timeout=60, ignore=[HERO_PAGER])
    s.screenshot(shot)
    late = [line for line in s.app_output()[out:].splitlines()
            if "exceeded its" in line or "(treating as empty)" in line]
    if late:
        raise StepFailed(f"a list of the home was not answered in time: {late[0]}")


def home_done_asking(s, fake, quiet=5, timeout=180):
    """Waits until the program has asked the server nothing for `quiet`
    seconds: the home has loaded every row it loads by itself (a library's
    latest items too, each library its row)."""
    last = [len(fake.requests()), time.monotonic()]

    def rested():
        count = len(fake.requests())
        if count != last[0]:
            last[:] = [count, time.monotonic()]
            return False
        return time.monotonic() - last[1] >= quiet

    s.wait_for("the home has asked for all its rows", rested, timeout=timeout, interval=0.5)


def start_again_on_home(s):
    """Ends the program and starts it again on its home, whose hero pages
    on by itself (the start does not wait for the screen to hold still)."""
    s.stop_app()
    s.signed_in_pending = True
    s.start_app()
    s.signed_in_pending = False


def scenario_home_lying_server(s):
    """A Jellyfin server that answers every list with a hundred thousand
    items more than it was asked for: the home takes what it asked for and
    drops the rest (the log says so once an answer), its memory at its height
    stays within 1.5 times that of the same start against the honest server,
    and it answers keys."""
    from wiring_scenarios import command, start_fake as start_fake_with_control
    fake = start_fake_with_control(s)
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("started again against the honest server, the home loads its rows"):
        since = len(fake.requests())
        start_again_on_home(s)
        home_rows_loaded(s, fake, since, "lying-01-honest-home")
        home_done_asking(s, fake)
        honest = memory_kib(s.app.pid, "VmHWM")
        log(f"memory at its height against the honest server: {honest} KiB")
    with s.step(f"the server starts lying ({LIES} items more in every list); started again, the program takes "
                "what it asked for of each list and says once an answer that it dropped the rest"):
        command(s, fake, f"lie-lists {LIES}", "lying")
        since = len(fake.requests())
        start_again_on_home(s)
        home_rows_loaded(s, fake, since, "lying-02-home")
        home_done_asking(s, fake)
        s.wait_log("the program cuts a lying answer", r"the rest is dropped", timeout=30)
        dropped = [line for line in s.app_output().splitlines() if "the rest is dropped" in line]
        log(f"{len(dropped)} answers cut, the first: {dropped[0]}")
        answers = len([r for r in fake.requests()[since:] if r["method"] == "GET"])
        latest = len([r for r in fake.requests()[since:] if re.match(LATEST, r["path"])])
        log(f"{answers} lists asked for, {latest} of them a library's latest items")
        if len(dropped) > answers:
            raise StepFailed(f"{len(dropped)} lines for {answers} answers: the log is told more than once an answer")
    with s.step("its memory at its height stays within 1.5 times the honest start's"):
        lied_to = memory_kib(s.app.pid, "VmHWM")
        log(f"memory at its height against the lying server: {lied_to} KiB ({lied_to / honest:.2f} times); "
            f"now {memory_kib(s.app.pid, 'VmRSS')} KiB")
        if lied_to > 1.5 * honest:
            raise StepFailed(f"the home took {lied_to} KiB against the lying server, {lied_to / honest:.2f} times "
                             f"the {honest} KiB against the honest one")
    with s.step("the home answers keys: Down moves the focus into the rows, Right along the first one"):
        before = s.grab()
        s.key("Down")
        s.wait_for("the focus moves down", lambda: s.grab() != before, timeout=10)
        s.screenshot("lying-03-down")
        before = s.grab()
        s.key("Right")
        s.wait_for("the focus moves right", lambda: s.grab() != before, timeout=10)
        s.screenshot("lying-04-right")


SCENARIOS = {
    "home_lying_server": scenario_home_lying_server,
    "home_tv_spotlight": scenario_home_tv_spotlight,
    "library_tv_recommended": scenario_library_tv_recommended,
    "home_tv_full_cards": scenario_home_tv_full_cards,
    "home_rows_density": scenario_home_rows_density,
    "home_backdrop": scenario_home_backdrop,
    "home": scenario_home,
    "home_hero_hidden_focus": scenario_home_hero_hidden_focus,
    "continue_watching_local": scenario_continue_watching_local,
    "home_trending": scenario_home_trending,
}
