"""The explore tab over a connected Trakt account: once Trakt is connected
the side navigation offers Explore after Live TV; Return on it opens the tab,
which reads Trakt's rows and draws the two that have films (Trending Movies,
Popular Movies; the fake answers the others with 404, so they are left out).
The keys walk a row and the next one, and the Menu key opens the focused
card's menu."""

from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, rail_is_wide, sign_in
from tracker_scenarios import connect_trakt_alone, open_services, start_with_trackers

# From Settings up the rail: Downloads, Search, then Explore (after Live TV).
RAIL_UPS_SETTINGS_TO_EXPLORE = 3
# The band of the page where the first row's cards draw at 1280x720, and the
# app bar's band with the source's name.
FIRST_ROW = (100, 130, 1260, 420)
APP_BAR = (100, 0, 700, 56)
# Where the first search results draw, under the field; the failed or empty
# message draws in the middle of the page instead.
RESULT_TITLES = (100, 120, 700, 300)


def lit(s, box):
    """How many sampled pixels of `box` are light."""
    return sum(1 for p in s.image().region(*box, step=4) if max(p) > 120)


@starts_signed_in
def scenario_explore(s):
    """A new user with a Jellyfin server connects Trakt by keys, then opens
    Explore from the side navigation by keys: Trakt's trending and popular
    films show as rows under the app bar and the search field, the first row
    taking the focus; Right moves along it, Down into the second, and the Menu key opens the
    focused card's menu, Escape closes it; Up twice reaches the search field,
    where typing searches Trakt and its three finds replace the rows."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    s.move_mouse(*AWAY)
    with s.step("Escape leaves the services screen; Left, Up to Explore and Return open the explore tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Up"] * RAIL_UPS_SETTINGS_TO_EXPLORE)
        s.wait_settled("the rail settles")
        s.screenshot("explore-01-rail")
        since = len(fake.requests())
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_request(fake, "the tab reads Trakt's trending films", "GET", r"^/trakt/movies/trending$",
                       timeout=20)
        s.wait_request(fake, "and the popular ones", "GET", r"^/trakt/movies/popular$", timeout=20)
        log(f"requests since Return: {[r['path'] for r in fake.requests()[since:]]}")
    with s.step("The rows draw: cards under the search field, the source's name in the app bar"):
        s.wait_for("the first row's cards draw", lambda: lit(s, FIRST_ROW) > 40, timeout=20)
        s.wait_settled("the explore tab settles", timeout=20)
        s.screenshot("explore-02-rows")
        log(f"first row: {lit(s, FIRST_ROW)} light samples, app bar: {lit(s, APP_BAR)}")
        if lit(s, APP_BAR) < 5:
            raise StepFailed("the app bar draws no title")
    with s.step("The first row holds the focus: Right twice moves along it"):
        before = s.grab()
        s.key("Right", "Right")
        s.wait_changed("the focus moves along the row", before)
        s.wait_settled("the row settles")
        s.screenshot("explore-03-right")
    with s.step("Down moves into the second row"):
        before = s.grab()
        s.key("Down")
        s.wait_changed("the focus moves to the second row", before)
        s.wait_settled("the page settles")
        s.screenshot("explore-04-down")
    with s.step("Menu opens the focused card's menu; Escape closes it"):
        before = s.grab()
        s.key("Menu")
        s.wait_changed("the card's menu shows", before)
        s.wait_settled("the menu settles")
        s.screenshot("explore-05-menu")
        shown = s.grab()
        s.key("Escape")
        s.wait_changed("the menu closes", shown)
        s.wait_settled("the page settles")
        s.screenshot("explore-06-closed")
    with s.step("Up twice reaches the search field; typing searches Trakt after the pause"):
        s.key("Up", "Up")
        s.wait_settled("the search field has the focus")
        since = len(fake.requests())
        s.type_text("film")
        s.wait_request(fake, "the program searches Trakt for the typed text", "GET",
                       r"^/trakt/search/movie(,|%2C)show$", since=since, timeout=20)
        s.wait_settled("the answer shows", timeout=20)
        s.screenshot("explore-07-search")
        if lit(s, RESULT_TITLES) < 20:
            raise StepFailed("no search results show under the field")


# The collapsed rail's Explore icon once Trakt is connected (Home, Libraries,
# Live TV, then Explore), and the band of the page's first column of cards.
RAIL_EXPLORE_ICON = (40, 196)
FIRST_COLUMN_EDGE = (78, 92)


def frame_in_first_column(s):
    """A focus frame's left edge in the first column of cards: a run of light
    pixels taller than any line of text (an unfocused card draws none)."""
    image = s.image()
    longest = 0
    for x in range(*FIRST_COLUMN_EDGE):
        run = 0
        for y in range(60, 715):
            run = run + 1 if min(image.pixel(x, y)) > 200 else 0
            longest = max(longest, run)
    return longest > 100


@starts_signed_in
def scenario_explore_mouse(s):
    """Explore opened by a click on the rail, then the keys: the pointer shows
    no focus, the first key shows it on a row's first card (the tab's focus
    sits on the first row's first card, the key moves it on), and Right moves
    it along the row."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    with s.step("Escape leaves the services screen; a click on the rail's Explore icon opens the tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.move_mouse(*RAIL_EXPLORE_ICON)
        s.wait_for("the rail widens under the pointer", lambda: rail_is_wide(s))
        s.click(*RAIL_EXPLORE_ICON)
        s.move_mouse(*AWAY)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_for("the first row's cards draw", lambda: lit(s, FIRST_ROW) > 40, timeout=20)
        s.wait_settled("the explore tab settles", timeout=20)
        s.screenshot("explore-mouse-01-clicked")
    with s.step("the pointer shows no focus; Down, the first key, shows it on a row's first card"):
        if frame_in_first_column(s):
            raise StepFailed("a focus frame shows while the pointer is in use (explore-mouse-01-clicked.png)")
        s.key("Down")
        s.wait_settled("the focus shows")
        s.screenshot("explore-mouse-02-first-key")
        if not frame_in_first_column(s):
            raise StepFailed("after the click on Explore the first key shows no focus on a first card "
                             "(explore-mouse-02-first-key.png)")
    with s.step("Right moves the focus along the row"):
        before = s.grab()
        s.key("Right")
        s.wait_changed("the focus moves along the row", before)
        s.wait_settled("the row settles")
        s.screenshot("explore-mouse-03-right")
        if frame_in_first_column(s):
            raise StepFailed("Right left the focus on the row's first card (explore-mouse-03-right.png)")


# The TV explore page's spotlight information, left of the middle above the
# rail (at 1280x720 the rail's area is the lower 346 pixels), and the colours
# of the fake's clear logos of the first two trending films.
TV_SPOTLIGHT_INFO = (0, 40, 640, 374)
FIRST_FILM_LOGO = (40, 200, 90)
SECOND_FILM_LOGO = (60, 110, 230)
# The TV side rail from Home to Explore: Libraries, its Movies and Shows,
# Live TV, then Explore.
RAIL_DOWNS_HOME_TO_EXPLORE = 5
# On the TV explore page: a place over the spotlight where the pointer
# focuses nothing, and the middle of the trending row's first card.
TV_POINTER_AWAY = (1200, 250)
FIRST_CARD = (157, 515)


def logo_samples(s, colour, box=TV_SPOTLIGHT_INFO):
    """How many sampled pixels of `box` are near `colour`."""
    return sum(1 for p in s.image().region(*box, step=4) if all(abs(a - b) < 40 for a, b in zip(p, colour)))


@starts_signed_in
def scenario_explore_tv(s):
    """In TV mode, the explore page is a spotlight page over Trakt's rows: the
    focused card's catalogue entry lends the spotlight its clear logo (the
    fake gives the first two trending films one each, green then blue). By
    keys: Right moves the spotlight to the next film's logo, Right again to a
    film without one (its title instead). By pointer: over the first card
    the spotlight shows its logo again."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    with s.step("the program starts again in TV mode, still signed in and connected to Trakt"):
        s.stop_app()
        s.seed_preferences({"force_tv_mode": True})
        s.start_app()
        s.move_mouse(*TV_POINTER_AWAY)
        s.wait_settled("the TV home settles", timeout=40)
    with s.step("Left into the rail, Down to Explore and Return open the spotlight page"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_HOME_TO_EXPLORE)
        s.wait_settled("the rail settles")
        s.screenshot("explore-tv-01-rail")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
    with s.step("the first trending film's spotlight shows its clear logo from the catalogue"):
        s.wait_for("the first film's logo draws in the spotlight",
                   lambda: logo_samples(s, FIRST_FILM_LOGO) > 300, timeout=20)
        s.wait_settled("the explore page settles", timeout=20)
        s.screenshot("explore-tv-02-logo")
    with s.step("Right moves the spotlight to the second film: its own logo replaces the first"):
        s.key("Right")
        s.wait_for("the second film's logo draws", lambda: logo_samples(s, SECOND_FILM_LOGO) > 300, timeout=10)
        s.wait_settled("the spotlight settles")
        s.screenshot("explore-tv-03-next-logo")
        if logo_samples(s, FIRST_FILM_LOGO) > 30:
            raise StepFailed("the first film's logo still shows in the second film's spotlight")
    with s.step("Right again: a film without a logo shows its title instead"):
        s.key("Right")
        s.wait_for("the second film's logo leaves", lambda: logo_samples(s, SECOND_FILM_LOGO) < 30, timeout=10)
        s.wait_settled("the spotlight settles")
        s.screenshot("explore-tv-04-title")
        if lit(s, TV_SPOTLIGHT_INFO) < 20:
            raise StepFailed("the spotlight shows no title for a film without a logo")
    with s.step("the pointer over the first card moves the spotlight back to its logo"):
        s.move_mouse(*FIRST_CARD)
        s.wait_for("the first film's logo draws again", lambda: logo_samples(s, FIRST_FILM_LOGO) > 300, timeout=10)
        s.wait_settled("the spotlight settles")
        s.screenshot("explore-tv-05-pointer")


SCENARIOS = {
    "explore": scenario_explore,
    "explore_mouse": scenario_explore_mouse,
    "explore_tv": scenario_explore_tv,
}
