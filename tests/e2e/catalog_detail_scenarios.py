"""A catalogue entry's own page over a connected Trakt account: from the
explore tab's first row, Return on the focused film opens the film's page
(the poster's place, the title and the library section under the backdrop's
band); Escape closes it and the rows are back. The card's menu offers "View
details" first, which opens the same page."""

from driver import StepFailed, log, starts_signed_in
from scenarios import AWAY, rail_is_wide, sign_in
from tracker_scenarios import connect_trakt_alone, open_services, start_with_trackers

# From Settings up the rail: Downloads, Search, then Explore (after Live TV).
RAIL_UPS_SETTINGS_TO_EXPLORE = 3
# Where the explore tab's first row of cards draws at 1280x720.
FIRST_ROW = (100, 130, 1260, 420)
# The entry page's header at 1280x720: the poster's box (24 in, 120 down,
# 140 by 210) and the column beside it with the title and the meta line.
POSTER = (24, 120, 164, 330)
TITLE_COLUMN = (184, 120, 900, 200)
# The back button's circle at the top-left corner.
BACK_BUTTON = (8, 8, 56, 56)


def lit(s, box):
    """How many sampled pixels of `box` are light."""
    return sum(1 for p in s.image().region(*box, step=4) if max(p) > 120)


def drawn(s, box):
    """How many sampled pixels of `box` are not the page's black."""
    return sum(1 for p in s.image().region(*box, step=4) if max(p) > 24)


def open_explore(s, fake):
    with s.step("Escape leaves the services screen; Left, Up to Explore and Return open the explore tab"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the settings tab is back", before)
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Up"] * RAIL_UPS_SETTINGS_TO_EXPLORE)
        s.wait_settled("the rail settles")
        s.key("Return")
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_for("the first row's cards draw", lambda: lit(s, FIRST_ROW) > 40, timeout=20)
        s.wait_settled("the explore tab settles", timeout=20)
        s.screenshot("detail-01-explore")


def check_entry_page(s, shot):
    s.wait_settled("the entry's page settles", timeout=20)
    s.screenshot(shot)
    title, poster, back = lit(s, TITLE_COLUMN), drawn(s, POSTER), drawn(s, BACK_BUTTON)
    log(f"title column: {title} light samples, poster box: {poster}, back button: {back}, focus: {s.focus()}")
    if title < 20:
        raise StepFailed("no title beside the poster")
    if poster < 40:
        raise StepFailed("nothing where the poster (or its placeholder) stands")
    if back < 5:
        raise StepFailed("no back button at the top-left corner")


def close_entry_page(s, shot):
    before = s.grab()
    s.key("Escape")
    s.wait_changed("the entry's page closes", before)
    s.wait_for("the explore rows are back", lambda: lit(s, FIRST_ROW) > 40, timeout=15)
    s.wait_settled("the explore tab settles")
    s.screenshot(shot)


@starts_signed_in
def scenario_catalog_detail(s):
    """A new user with a Jellyfin server connects Trakt by keys and opens
    Explore: Return on the first trending film opens its own page, with the
    title beside the poster and the back button; the page asks Trakt for the
    film's detail; Escape goes back to the rows. Menu on the same card offers
    "View details" first: Return on it opens the page again, Escape closes it."""
    fake, record = start_with_trackers(s)
    sign_in(s, fake)
    open_services(s)
    connect_trakt_alone(s, fake, record)
    s.move_mouse(*AWAY)
    open_explore(s, fake)
    with s.step("Return on the focused film opens its page: poster, title, back button"):
        since = len(fake.requests())
        before = s.grab()
        s.key("Return")
        s.wait_changed("the entry's page shows", before)
        check_entry_page(s, "detail-02-page")
        log(f"requests since Return: {[r['path'] for r in fake.requests()[since:]]}")
        if not any(r["path"].startswith("/trakt/movies/") and r["path"] not in ("/trakt/movies/trending",
                                                                                 "/trakt/movies/popular")
                   for r in fake.requests()[since:]):
            raise StepFailed("the page did not ask Trakt for the film's detail")
    walk_page_bands(s)
    with s.step("Escape closes the page: the explore rows are back"):
        close_entry_page(s, "detail-03-closed")
    with s.step("Menu on the same card: \"View details\" first; Return opens the page again"):
        before = s.grab()
        s.key("Menu")
        s.wait_changed("the card's menu shows", before)
        s.wait_settled("the menu settles")
        s.screenshot("detail-04-menu")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the entry's page shows", before)
        check_entry_page(s, "detail-05-page-again")
    with s.step("Escape closes it again"):
        close_entry_page(s, "detail-06-closed-again")


# The page's header beside the poster: title, meta line and the action bar.
HEADER = (184, 120, 1260, 340)


def changed_pixels(a, b, box):
    """How many sampled pixels of `box` differ clearly between two images."""
    return sum(1 for p, q in zip(a.region(*box, step=4), b.region(*box, step=4))
               if max(abs(x - y) for x, y in zip(p, q)) > 40)


def walk_page_bands(s):
    """The first film's page holds its action bar, two people and three
    related films: Down goes from the bar to the cast strip and on to the
    related row, Up back to the strip and to the bar, with the page at its
    top again."""
    with s.step("Down from the action bar reaches the cast strip, then the related row"):
        at_bar = s.image()
        before = s.grab()
        s.key("Down")
        s.wait_changed("the focus moves to the cast strip", before)
        s.screenshot("detail-dpad-01-cast")
        before = s.grab()
        s.key("Down")
        s.wait_changed("the focus moves to the related row", before)
        s.screenshot("detail-dpad-02-related")
    with s.step("Up goes back to the cast strip, then to the action bar at the page's top"):
        before = s.grab()
        s.key("Up")
        s.wait_changed("the focus is back on the cast strip", before)
        s.screenshot("detail-dpad-03-cast-again")
        before = s.grab()
        s.key("Up")
        s.wait_changed("the focus is back on the action bar", before)
        s.wait_settled("the page settles at its top")
        s.screenshot("detail-dpad-04-bar")
        differ = changed_pixels(at_bar, s.image(), HEADER)
        log(f"header samples that differ from the first look: {differ}")
        if differ > 20:
            raise StepFailed("the header does not look as it did with the bar focused at the page's top")


SCENARIOS = {
    "catalog_detail": scenario_catalog_detail,
}
