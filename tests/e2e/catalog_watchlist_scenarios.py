"""The item menu's watchlist entry over a connected Trakt account: the menu of
a library film offers "Add to Watchlist", choosing it adds the film to the
account's watchlist by the film's outside ids, and the menu opened again
offers "Remove from Watchlist". Then the film's detail page: its watchlist
button shows the film on the watchlist, Return on it removes the film and
the button turns to "add"; Return again adds it back."""

from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, sign_in
from tracker_scenarios import back_home, connect_trakt_alone, open_services, start_with_trackers, status_width

# Down from the menu's first entry to the watchlist entry of an unwatched
# Jellyfin film on Home: Mark as Watched, Rate, Edit Metadata, Play Version,
# File Info, Play in External Player, Download, then the watchlist entry.
DOWNS_TO_WATCHLIST = 7
# The watchlist entry's label at 1280x720, the eighth row of the menu opened
# from the first card, and how wide its two texts draw there: "Add to
# Watchlist" about 100 px, "Remove from Watchlist" about 145 px.
WATCHLIST_LABEL = (128, 438, 335, 455)
ADD_LABEL_MAX_WIDTH = 125
REMOVE_LABEL_MIN_EXTRA = 25


# Right from Play along the detail page's buttons to the watchlist button:
# Download, Watched, then the watchlist.
RIGHTS_TO_WATCHLIST = 3
# The watchlist button's icon on the film's detail page at 1280x720.
WATCHLIST_ICON = (334, 376, 362, 404)
# The two bookmark glyphs differ in a small mark (a check or a plus): about 13
# of the box's pixels change brightness by more than GLYPH_STEP between them;
# two drawings of the same glyph differ in none.
GLYPH_STEP = 60
GLYPH_CHANGE_MIN = 8
GLYPH_SAME_MAX = 2


def glyph_pixels(image, box):
    """The brightness of every pixel inside `box`, row by row."""
    x0, y0, x1, y1 = box
    return [sum(image.pixel(x, y)) // 3 for y in range(y0, y1) for x in range(x0, x1)]


def glyph_change(a, b):
    """How many pixels differ clearly in brightness between two drawings."""
    return sum(1 for p, q in zip(a, b) if abs(p - q) > GLYPH_STEP)


def lit(pixels):
    return sum(1 for p in pixels if p > 150)


def is_movie_by_tmdb(body, tmdb):
    movies = body.get("movies") or []
    return len(movies) == 1 and (movies[0].get("ids") or {}).get("tmdb") == tmdb and not body.get("shows")


def label_width(s):
    return status_width(s.image(), WATCHLIST_LABEL)


def open_menu(s, shot):
    before = s.grab()
    s.key("Menu")
    s.wait_changed("the item menu shows", before)
    s.wait_settled("the menu settles")
    s.screenshot(shot)


@starts_signed_in
def scenario_catalog_watchlist(s):
    """A new user with a Jellyfin server connects Trakt by keys, goes back
    Home and opens the item menu of the film Colour Bars, the first card
    there, with the Menu key: the menu offers "Add to Watchlist"; choosing
    it posts the film by its TMDB id 603 to Trakt's watchlist and says so;
    the menu opened again offers "Remove from Watchlist"."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    back_home(s)
    s.move_mouse(*AWAY)
    with s.step("Menu on Home's focused first card opens the film's item menu; Trakt's watchlist is read"):
        since = len(fake.requests())
        open_menu(s, "watchlist-01-menu")
        s.wait_request(fake, "the program reads Trakt's watchlist", "GET", r"^/trakt/sync/watchlist$", since=since,
                       timeout=20)
    with s.step("Down to the watchlist entry: \"Add to Watchlist\""):
        s.key(*["Down"] * DOWNS_TO_WATCHLIST)
        s.wait_settled("the menu's focus settles")
        s.screenshot("watchlist-02-add-focused")
        add_width = label_width(s)
        log(f"\"Add to Watchlist\" draws {add_width} px wide")
        if not 0 < add_width <= ADD_LABEL_MAX_WIDTH:
            raise StepFailed(f"the eighth row's label is {add_width} px wide, not \"Add to Watchlist\"")
    with s.step("Return adds the film: Trakt receives POST /sync/watchlist with its TMDB id"):
        since = len(fake.requests())
        s.key("Return")
        added = s.wait_request(fake, "the watchlist add", "POST", r"^/trakt/sync/watchlist$", since=since,
                               body=lambda b: is_movie_by_tmdb(b, 603), timeout=20)
        log(f"watchlist add body: {added['body']}")
        s.wait_settled("the snack bar settles", timeout=10)
        s.screenshot("watchlist-03-added")
        if any(r["path"] == "/trakt/sync/watchlist/remove" for r in fake.requests()[since:]):
            raise StepFailed("the add also removed")
    with s.step("Menu again on the same card: the entry now reads \"Remove from Watchlist\""):
        open_menu(s, "watchlist-04-menu-again")
        s.key(*["Down"] * DOWNS_TO_WATCHLIST)
        s.wait_settled("the menu's focus settles")
        s.screenshot("watchlist-05-remove-focused")
        remove_width = label_width(s)
        log(f"the entry now draws {remove_width} px wide")
        if remove_width < add_width + REMOVE_LABEL_MIN_EXTRA:
            raise StepFailed(f"the entry is {remove_width} px wide, not \"Remove from Watchlist\"")
    with s.step("Escape closes the menu without a change"):
        since = len(fake.requests())
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the menu closes", before)
        s.wait_settled("Home settles")
        s.screenshot("watchlist-06-closed")
        if any(r["path"].startswith("/trakt/sync/watchlist") and r["method"] == "POST"
               for r in fake.requests()[since:]):
            raise StepFailed("closing the menu changed the watchlist")
    detail_watchlist_button(s, fake)


def detail_watchlist_button(s, fake):
    with s.step("Return on the card opens the film's detail page"):
        since = len(fake.requests())
        before = s.grab()
        s.key("Return")
        s.wait_changed("the detail page shows", before)
        s.wait_request(fake, "the detail page loads the film", "GET", r"^/Items/", since=since, timeout=20)
        s.wait_settled("the detail page settles")
        s.screenshot("watchlist-07-detail")
    with s.step("Right to the watchlist button: it shows the film on the watchlist"):
        s.key(*["Right"] * RIGHTS_TO_WATCHLIST)
        s.wait_settled("the watchlist button has the focus")
        s.screenshot("watchlist-08-button-on")
        on = glyph_pixels(s.image(), WATCHLIST_ICON)
        log(f"the watchlist icon draws {lit(on)} light pixels")
        if lit(on) < 40:
            raise StepFailed("no icon where the watchlist button stands")
    with s.step("Return removes the film: Trakt receives POST /sync/watchlist/remove; the button turns to add"):
        since = len(fake.requests())
        s.key("Return")
        removed = s.wait_request(fake, "the watchlist removal", "POST", r"^/trakt/sync/watchlist/remove$",
                                 since=since, body=lambda b: is_movie_by_tmdb(b, 603), timeout=20)
        log(f"watchlist removal body: {removed['body']}")
        s.wait_for("the icon changes", lambda: glyph_change(glyph_pixels(s.image(), WATCHLIST_ICON), on)
                   >= GLYPH_CHANGE_MIN, timeout=10)
        s.wait_settled("the page settles", timeout=10)
        s.screenshot("watchlist-09-button-off")
        off = glyph_pixels(s.image(), WATCHLIST_ICON)
        log(f"the icon now draws {lit(off)} light pixels, {glyph_change(on, off)} changed")
        if any(r["path"] == "/trakt/sync/watchlist" and r["method"] == "POST" for r in fake.requests()[since:]):
            raise StepFailed("the removal also added")
    with s.step("Return again adds the film back; the button shows it on the watchlist again"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the watchlist add", "POST", r"^/trakt/sync/watchlist$", since=since,
                       body=lambda b: is_movie_by_tmdb(b, 603), timeout=20)
        s.wait_for("the icon is back", lambda: glyph_change(glyph_pixels(s.image(), WATCHLIST_ICON), on)
                   <= GLYPH_SAME_MAX, timeout=10)
        s.wait_settled("the page settles", timeout=10)
        s.screenshot("watchlist-10-button-on-again")
        log(f"the icon differs from the first drawing in {glyph_change(on, glyph_pixels(s.image(), WATCHLIST_ICON))}"
            " pixels")


SCENARIOS = {
    "catalog_watchlist": scenario_catalog_watchlist,
}
