"""Walks of a library's Browse grid larger than the screen."""

import json
import os
import time

from driver import StepFailed, starts_signed_in
from home_scenarios import write_library
from scenarios import AWAY, FIRST_CARD_INSIDE, open_library_by_keyboard, sign_in

GRID_MOVIES = 60
# The Browse grid at 1280x720: the titles of the first row's second to fifth
# cards (the walk keeps the focus in the first column), and the top edge of
# the first card's focus border.
FIRST_ROW_TITLES = (330, 458, 1270, 492)
FIRST_CARD_BORDER = (120, 103, 300, 105)

def library_with_many_movies(s):
    """The suite's library with GRID_MOVIES films in Movies, in the walk's folder."""
    with open(s.args.library) as f:
        library = json.load(f)
    movies = library["libraries"][0]
    movies["children"] = [{"Id": f"movie-grid-{i:02d}", "Type": "Movie", "Name": f"Grid Film {i:02d}",
                           "ProductionYear": 1990 + i % 30, "Overview": f"Film number {i} of the grid.",
                           "file": "e2e_movie_60s.mkv"} for i in range(GRID_MOVIES)]
    path = os.path.join(s.out, "library-grid.json")
    with open(path, "w") as f:
        json.dump(library, f)
    return path


def browse_pages(fake, library_id, since=0):
    """The (StartIndex, Limit) of each Browse page the fake was asked for."""
    return [(int(r["query"].get("StartIndex", "0")), int(r["query"]["Limit"])) for r in fake.requests()[since:]
            if r["path"].endswith("/Items") and r["query"].get("ParentId") == library_id
            and "Limit" in r["query"]]


def bright(image, box):
    """The share of the box's pixels drawn near white (a focus border, a title)."""
    pixels = list(image.region(*box, step=2))
    return sum(1 for p in pixels if min(p) > 200) / max(1, len(pixels))


def focus_border_rows(image):
    """The rows of the screen where a card's focus border runs across (140 px
    or more of near-white pixels right of the rail: the straight edge of the
    narrowest card, a collection's at 1280x720, between its rounded corners)."""
    rows = []
    for y in range(40, image.height):
        run = best = 0
        for x in range(90, image.width, 2):
            run = run + 1 if min(image.pixel(x, y)) > 225 else 0
            best = max(best, run)
        if best >= 70:
            rows.append(y)
    return rows


def focused_card_shows_whole(image):
    """The focused card's border shows its top and its bottom edge."""
    rows = focus_border_rows(image)
    return bool(rows) and rows[-1] - rows[0] > 300

@starts_signed_in
def scenario_browse_held_down(s):
    s.args.library = library_with_many_movies(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    # The pointer leaves the window, then keys only: the home screen's many
    # cards rebuild for the keyboard as the first key comes.
    open_library_by_keyboard(s, fake, "lib-movies", 2)
    with s.step("the first Recommended card shows"):
        s.wait_for("the first Recommended card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8)
    with s.step("Up and Right open the Browse tab; Down reaches its first card"):
        since = len(fake.requests())
        s.key("Up", "Right")
        s.wait_request(fake, "the Browse tab asks for the library's items", "GET", r"/Items$",
                       query={"ParentId": "lib-movies"}, since=since, timeout=20)
        s.wait_settled("the Browse tab settles")
        # The tab gives its first card the focus once its first page is in
        # when the keys were last used; else Down from the chips reaches it.
        for _ in range(2):
            if bright(s.image(), FIRST_CARD_BORDER) > 0.5:
                break
            s.key("Down")
            s.wait_settled("the focused card settles")
        s.screenshot("grid-first-card")
        if bright(s.image(), FIRST_CARD_BORDER) <= 0.5:
            raise StepFailed("the grid's first card shows no focus border")
    top = s.image()
    pages_before = browse_pages(fake, "lib-movies")
    with s.step("Down six times, one at a time, scrolls the grid: the first row leaves the screen"):
        for _ in range(6):
            s.key("Down", delay_ms=350)
        s.wait_settled("the grid settles")
        s.screenshot("grid-six-downs")
        after = s.image()
        if not focused_card_shows_whole(after):
            raise StepFailed("the focused card does not show whole on screen after Down")
        if list(after.region(*FIRST_ROW_TITLES, step=2)) == list(top.region(*FIRST_ROW_TITLES, step=2)):
            raise StepFailed("the first row's titles are still on screen: the grid did not scroll")
    with s.step("Down held for 1.5 s scrolls on to the last row, the focused card on screen"):
        s.xdotool("keydown", "Down")
        time.sleep(1.5)
        s.xdotool("keyup", "Down")
        time.sleep(0.5)
        s.screenshot("grid-held-down-500ms")
        s.wait_settled("the grid settles")
        s.screenshot("grid-held-down")
        held = s.image()
        if not focused_card_shows_whole(held):
            raise StepFailed("the focused card does not show whole on screen after Down was held")
        if held.rgb == after.rgb:
            raise StepFailed("holding Down did not move the grid")
    with s.step("the grid asked the server for the last films on its way down"):
        pages = browse_pages(fake, "lib-movies")
        print(f"[e2e] Browse pages asked: {pages_before} before Down, {pages} in all", flush=True)
        if not any(start <= GRID_MOVIES - 1 < start + limit for start, limit in pages):
            raise StepFailed(f"no page asked for the last film: {pages}")
    with s.step("the Menu key opens the focused card's item menu; Escape closes it"):
        before = s.grab()
        s.key("Menu")
        s.wait_changed("the item menu shows", before)
        s.wait_settled("the menu settles")
        s.screenshot("grid-item-menu")
        shown = s.grab()
        s.key("Escape")
        s.wait_changed("the item menu closes", shown)
        s.wait_settled("the grid settles")
        if not focused_card_shows_whole(s.image()):
            raise StepFailed("the focused card does not show after the menu closed")

# The first card of the Collections and Playlists tabs at 1280x720, where a
# click lands on its artwork.
CARD_GRID_FIRST_CARD = (200, 220)


# The Collections and Playlists chips of the library's tab bar at 1280x720.
TAB_CHIPS = {"BoxSet": (373, 29), "Playlist": (472, 29)}


def open_card_grid_tab(s, fake, item_type, shot):
    """A click on the Collections or Playlists chip opens its tab; Down from
    the chip gives its first card the focus."""
    s.click(*TAB_CHIPS[item_type])
    # The tabs may have loaded with the library.
    s.wait_request(fake, f"the tab asks for the {item_type} items", "GET", r"/Items$",
                   query={"IncludeItemTypes": item_type}, timeout=20)
    s.move_mouse(*AWAY)
    s.wait_settled(f"the {item_type} tab settles")
    if not focus_border_rows(s.image()):
        s.key("Down")
        s.wait_settled("the focused card settles")
    s.screenshot(shot)
    if not focus_border_rows(s.image()):
        raise StepFailed(f"the {item_type} tab's first card shows no focus border")


def back_by_click(s, shot):
    """A click on the page's back arrow closes it."""
    before = s.grab()
    s.click(38, 34)
    s.wait_changed("the page closes", before)
    s.move_mouse(*AWAY)
    s.wait_settled("the tab shows again")
    s.screenshot(shot)


def back_to_tab(s, shot):
    """Escape takes the focus from the page's content to its app bar, a second
    Escape closes the page."""
    s.key("Escape")
    s.wait_settled("the app bar has the focus")
    before = s.grab()
    s.key("Escape")
    s.wait_changed("the page closes", before)
    s.wait_settled("the tab shows again")
    s.screenshot(shot)


def open_first_card(s, fake, by_click, what, path, query, shot):
    """Return on the focused first card, or a click on it, opens its page,
    which asks the fake for `path` (with `query`)."""
    since = len(fake.requests())
    if by_click:
        s.click(*CARD_GRID_FIRST_CARD)
    else:
        s.key("Return")
    s.wait_request(fake, f"the {what} page asks for its entries", "GET", path, query=query, since=since, timeout=20)
    s.wait_settled(f"the {what} page settles")
    s.screenshot(shot)


COLLECTION_PAGE = ("collection", r"/Items$", {"ParentId": "boxset-patterns"})
PLAYLIST_PAGE = ("playlist", r"/Playlists/playlist-evening/Items$", None)


# A collection and a playlist, each in a view of its own, for the card tabs'
# walk only: the other walks count the server's views.
CARD_TAB_VIEWS = [
    {"Id": "lib-boxsets", "Name": "Collections", "CollectionType": "boxsets", "children": [
        {"Id": "boxset-patterns", "Type": "BoxSet", "Name": "Test Patterns", "Overview": "Both films of the pattern.",
         "members": ["movie-bars", "movie-tone"]}]},
    {"Id": "lib-playlists", "Name": "Playlists", "CollectionType": "playlists", "children": [
        {"Id": "playlist-evening", "Type": "Playlist", "Name": "Evening Mix", "MediaType": "Video",
         "members": ["movie-bars", "ep-1-1", "movie-tone"]}]},
]


@starts_signed_in
def scenario_library_card_tabs(s):
    write_library(s, "library-card-tabs.json", lambda library: library["libraries"].extend(CARD_TAB_VIEWS))
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_library_by_keyboard(s, fake, "lib-movies", 2)
    with s.step("the Collections chip opens its tab; Down focuses its collection's card"):
        open_card_grid_tab(s, fake, "BoxSet", "collections-tab")
    with s.step("Return on the card opens the collection's page with its films"):
        open_first_card(s, fake, False, *COLLECTION_PAGE, "collection-by-keys")
    with s.step("Escape comes back; a click on the card opens the collection again"):
        back_to_tab(s, "collections-back")
        open_first_card(s, fake, True, *COLLECTION_PAGE, "collection-by-click")
        back_by_click(s, "collections-back-after-click")
    with s.step("the Playlists chip opens its tab; Down focuses its playlist's card"):
        open_card_grid_tab(s, fake, "Playlist", "playlists-tab")
    with s.step("Return on the card opens the playlist's page with its entries"):
        open_first_card(s, fake, False, *PLAYLIST_PAGE, "playlist-by-keys")
    with s.step("the first entry's handle, Return, Down, Return moves it one row down on the server"):
        since = len(fake.requests())
        s.key("Left")
        s.wait_settled("the handle has the focus")
        s.screenshot("playlist-handle")
        s.key("Return")
        s.wait_settled("move mode")
        s.key("Down")
        s.wait_settled("the entry moved down")
        s.screenshot("playlist-moving")
        s.key("Return")
        s.wait_request(fake, "the move reaches the server", "POST",
                       r"/Playlists/playlist-evening/Items/entry-1/Move/1$", since=since, timeout=20)
        s.wait_settled("the move settles")
        s.screenshot("playlist-moved")
    with s.step("Right and Return on the moved entry's remove button remove it on the server"):
        since = len(fake.requests())
        s.key("Right")
        s.wait_settled("the remove button has the focus")
        s.screenshot("playlist-remove-focused")
        s.key("Return")
        s.wait_request(fake, "the removal reaches the server", "DELETE", r"/Playlists/playlist-evening/Items$",
                       query={"entryIds": "entry-1"}, since=since, timeout=20)
        s.wait_settled("the removal settles")
        s.screenshot("playlist-removed")
    with s.step("Escape comes back; a click on the card opens the playlist again"):
        back_to_tab(s, "playlists-back")
        open_first_card(s, fake, True, *PLAYLIST_PAGE, "playlist-by-click")


SCENARIOS = {"browse_held_down": scenario_browse_held_down, "library_card_tabs": scenario_library_card_tabs}
