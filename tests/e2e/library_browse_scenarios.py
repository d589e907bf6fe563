"""Walks of a library's Browse tab beyond its poster grid: the folder tree of
the "folders" grouping, the empty result of a filter with its "Reset
filters", and the list view and the music libraries' square cells.

library_folders: a home-videos library (its own view, added for this walk
only: other walks count the server's views) opens on its folders. The
tree's first row takes the focus; Return opens the folder in place, Down and
Return open its clip (the fake is asked for its playback); Escape comes back.
A click on the other folder opens it, a click on its clip opens that.

library_filters_reset: the server offers a genre no film has. The Filters
chip's sheet picks it by keys (Genre, then Down to the genre among its
values): "No items match the active filters" shows with "Reset filters"
focused; Return on it asks for the films again without the genre. The genre
again by clicks (the chip, Genre, the genre), and a click on "Reset
filters" does the same.

library_list_view: with "view_mode" list the Browse tab shows one film a
row, each row as tall as the first one's content; Down walks the rows, the
focused row's frame holding the row (its artwork and padding) inside the
window; Return and a click open films. The Collections and Playlists tabs
(a collection and a playlist in views of their own) show rows whose frame
holds them too."""

import time

from driver import StepFailed, log, starts_signed_in
from grid_scenarios import CARD_TAB_VIEWS, TAB_CHIPS
from home_scenarios import write_library
from scenarios import AWAY, open_library_by_keyboard, sign_in

# The home-videos view: two folders of one clip each.
HOME_VIDEOS = {"Id": "lib-home", "Name": "Home Videos", "CollectionType": "homevideos", "children": [
    {"Id": "folder-trips", "Type": "Folder", "Name": "Trips", "children": [
        {"Id": "clip-beach", "Type": "Video", "Name": "Beach Day", "file": "e2e_episode_12s.mkv"}]},
    {"Id": "folder-parties", "Type": "Folder", "Name": "Parties", "children": [
        {"Id": "clip-cake", "Type": "Video", "Name": "Birthday Cake", "file": "e2e_episode_12s.mkv"}]},
]}
# The rail's rows from Home to each library: Libraries, then its rows.
RAIL_DOWNS = {"lib-movies": 2, "lib-home": 4}
# The tree's rows at 1280x720, sorted by name: the folders are 48 high, the
# items 88, below the chips bar.
TREE_TOP = 102
FOLDER_ROW_HEIGHT = 48
TREE_ROW_X = 400


def tree_row_y(index, items_above=0):
    """The middle of the tree's row `index` when `items_above` of the rows
    above it are items (88 high) rather than folders."""
    return TREE_TOP + FOLDER_ROW_HEIGHT * (index - items_above) + 88 * items_above + (FOLDER_ROW_HEIGHT // 2)


def row_focused(image, index, items_above=0):
    """The tree's row shows the focus fill: its empty middle is lighter than
    the page."""
    y = tree_row_y(index, items_above)
    return max(image.mean(600, y - 4, 1000, y + 4)) > 12


def open_browse_tab(s, fake, library_id, query):
    """From the library's page: Up to its tab chips, Right to Browse, which
    asks the fake for `query`."""
    since = len(fake.requests())
    s.key("Up", "Right")
    s.wait_request(fake, "the Browse tab asks for the library's items", "GET", r"/Items$",
                   query={"ParentId": library_id, **query}, since=since, timeout=20)
    s.move_mouse(*AWAY)
    s.wait_settled("the Browse tab settles")


def wait_opened(s, fake, item_id, since, shot, settle=True):
    """The fake is asked for the item's playback or its page. A clip plays:
    its player never settles, so it is only given a moment."""
    s.wait_for(f"{item_id} opens", lambda: any(item_id in r["path"] or r["query"].get("Ids") == item_id
                                              for r in fake.requests()[since:]), timeout=20)
    if settle:
        s.wait_settled(f"{item_id} settles")
    else:
        time.sleep(2)
    s.screenshot(shot)


def close_opened(s, reference, box, shot):
    """Escape until `box` of the screen looks as it did in `reference`
    again: the page or the player opened from the tab has closed."""
    def back():
        now = s.image().mean(*box)
        then = reference.mean(*box)
        return max(abs(a - b) for a, b in zip(now, then)) < 3

    for _ in range(3):
        s.key("Escape")
        s.wait_settled("the page closes")
        if back():
            break
    s.screenshot(shot)
    if not back():
        raise StepFailed("Escape did not come back to the tab")


# The tree's first rows and the chips bar above them.
TREE_BOX = (96, 70, 300, 100)


@starts_signed_in
def scenario_library_folders(s):
    write_library(s, "library-folders.json", lambda library: library["libraries"].append(HOME_VIDEOS))
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_library_by_keyboard(s, fake, "lib-home", RAIL_DOWNS["lib-home"])
    with s.step("the Browse tab of the home videos opens on their folders"):
        open_browse_tab(s, fake, "lib-home", {"IncludeItemTypes": "Folder,CollectionFolder"})
        s.screenshot("folders-tree")
    with s.step("Down from the tab chips reaches the grouping chip, Down again the tree's first row"):
        s.key("Down")
        s.wait_settled("the grouping chip has the focus")
        s.screenshot("folders-grouping-chip")
        chip = s.image()
        s.key("Down")
        s.wait_changed("the first row takes the focus", chip)
        s.wait_settled("the first row has the focus")
        s.screenshot("folders-first-row")
        if not row_focused(s.image(), 0):
            raise StepFailed("the tree's first row shows no focus")
    with s.step("Return opens the first folder (Parties) in place"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the folder's children are asked for", "GET", r"/Items$",
                       query={"ParentId": "folder-parties"}, since=since, timeout=20)
        s.wait_settled("the folder opens")
        s.screenshot("folders-parties-open")
    with s.step("Down and Return open the folder's clip"):
        since = len(fake.requests())
        tree = s.image()
        s.key("Down")
        s.wait_settled("the clip's row has the focus")
        s.screenshot("folders-clip-focused")
        s.key("Return")
        wait_opened(s, fake, "clip-cake", since, "folders-clip-opened", settle=False)
    with s.step("Escape comes back to the tree"):
        close_opened(s, tree, TREE_BOX, "folders-back")
    with s.step("a click on the Trips folder opens it; a click on its clip opens the clip"):
        since = len(fake.requests())
        s.click(TREE_ROW_X, tree_row_y(2, items_above=1))
        s.wait_request(fake, "the folder's children are asked for", "GET", r"/Items$",
                       query={"ParentId": "folder-trips"}, since=since, timeout=20)
        s.move_mouse(*AWAY)
        s.wait_settled("the folder opens")
        s.screenshot("folders-trips-open")
        since = len(fake.requests())
        s.click(TREE_ROW_X, tree_row_y(3, items_above=1) + 20)
        wait_opened(s, fake, "clip-beach", since, "folders-clip-by-click", settle=False)


# The server's filter values: a genre none of the films has.
FILTERS = {"Genres": ["Documentary"], "Years": [], "OfficialRatings": [], "Tags": []}


# The Filters chip at 1280x720 and, in its sheet at the window's bottom, the
# last row: "Genre" in the filter list (below the Unwatched and Favorites
# switches), "Documentary" in the genre's values (below "All").
FILTERS_CHIP = (198, 79)
GENRE_ROW = (458, 700)
GENRE_VALUE = (458, 700)
# A stretch of the sheet's header row at 1280x720, both where the sheet opens
# by keys (centred) and where a click opens it (by the chip).
SHEET_HEADER = (404, 590, 492, 625)


def sheet_open(image):
    """The sheet's header, a shade above the page's black, is drawn."""
    return max(image.mean(*SHEET_HEADER)) > 4


def pick_genre(s, shot, by_click=False):
    """From the grouping chip, by keys: Right to the Filters chip and Return
    open its sheet, Down past the switches and Return on Genre show its
    values with "All" focused, Down and Return pick "Documentary". By clicks:
    the chip, Genre and Documentary. The pick applies the filter and closes
    the sheet."""
    before = s.grab()
    if by_click:
        s.click(*FILTERS_CHIP)
    else:
        s.key("Right")
        s.wait_settled("the Filters chip has the focus")
        s.key("Return")
    s.wait_changed("the filters sheet opens", before)
    s.wait_settled("the filters sheet settles")
    s.screenshot(shot + "-sheet")
    if by_click:
        s.click(*GENRE_ROW)
        time.sleep(0.6)
    else:
        # Below the Unwatched and Favorites switches.
        s.key("Down", "Down", "Return")
    s.wait_settled("the genre's values show")
    s.screenshot(shot + "-values")
    if not sheet_open(s.image()):
        raise StepFailed(f"the sheet closed on Genre ({shot}-values.png)")
    if by_click:
        s.click(*GENRE_VALUE)
    else:
        # The values take the keys: "All" has the focus, Down moves to the
        # genre (not to the tab's chips behind the sheet).
        s.key("Down")
        s.wait_settled("the genre has the focus")
        s.screenshot(shot + "-value-focused")
        if not sheet_open(s.image()):
            raise StepFailed(f"Down in the values left the sheet ({shot}-value-focused.png)")
        s.key("Return")
    s.wait_for("the pick closes the sheet", lambda: not sheet_open(s.image()), timeout=10)
    s.move_mouse(*AWAY)
    s.wait_settled("the tab settles")
    s.screenshot(shot)


def wait_films_without_genre(s, fake, since):
    """The films are asked for again, the genre gone from the query."""
    r = s.wait_request(fake, "the films are asked for again", "GET", r"/Items$",
                       query={"ParentId": "lib-movies"}, since=since, timeout=20)
    if "Genres" in r["query"]:
        raise StepFailed(f"the films were asked for with the genre still set: {r['query']}")


@starts_signed_in
def scenario_library_filters_reset(s):
    write_library(s, "library-filters.json", lambda library: library.update({"filters": FILTERS}))
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_library_by_keyboard(s, fake, "lib-movies", RAIL_DOWNS["lib-movies"])
    with s.step("the Browse tab of the films opens; Down from the tab chips reaches the grouping chip"):
        open_browse_tab(s, fake, "lib-movies", {})
        s.key("Down")
        s.wait_settled("the grouping chip has the focus")
        s.screenshot("filters-grouping-chip")
    with s.step("the genre no film has, picked in the filters sheet, leaves no film"):
        since = len(fake.requests())
        pick_genre(s, "filters-no-match")
        s.wait_request(fake, "the films are asked for with the genre", "GET", r"/Items$",
                       query={"ParentId": "lib-movies", "Genres": "Documentary"}, since=since, timeout=20)
    with s.step("Down from the chips gives \"Reset filters\" the focus; Return asks for the films without the genre"):
        s.key("Down")
        s.wait_settled("the reset button has the focus")
        s.screenshot("filters-reset-focused")
        since = len(fake.requests())
        s.key("Return")
        wait_films_without_genre(s, fake, since)
        s.wait_settled("the films show again")
        s.screenshot("filters-reset-by-keys")
    with s.step("a click on the Filters chip and the genre again; a click on \"Reset filters\" asks for the films"):
        since = len(fake.requests())
        pick_genre(s, "filters-no-match-again", by_click=True)
        s.wait_request(fake, "the films are asked for with the genre", "GET", r"/Items$",
                       query={"ParentId": "lib-movies", "Genres": "Documentary"}, since=since, timeout=20)
        # The answer without films draws the empty state and its button
        # after the request: the click waits for the button.
        s.wait_for("the empty state shows \"Reset filters\" again",
                   lambda: min(s.image().mean(*RESET_FILTERS_EDGE)) > 180, timeout=20)
        s.wait_settled("the empty state settles")
        since = len(fake.requests())
        s.click(*RESET_FILTERS)
        wait_films_without_genre(s, fake, since)
        s.move_mouse(*AWAY)
        s.wait_settled("the films show again")
        s.screenshot("filters-reset-by-click")


# The "Reset filters" button at 1280x720, under the empty state's text.
RESET_FILTERS = (680, 470)
# A strip of the light button right of its label.
RESET_FILTERS_EDGE = (738, 468, 746, 488)


@starts_signed_in
def scenario_library_list_view(s):
    write_library(s, "library-list-view.json", lambda library: library["libraries"].extend(CARD_TAB_VIEWS))
    s.seed_preferences({"view_mode": "list"})
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    open_library_by_keyboard(s, fake, "lib-movies", RAIL_DOWNS["lib-movies"])
    with s.step("the Browse tab shows the films one a row"):
        open_browse_tab(s, fake, "lib-movies", {})
        s.screenshot("list-rows")
    with s.step("Down reaches the grouping chip, then the first row, whose frame holds it; then the second"):
        s.key("Down", "Down")
        s.wait_settled("the first row has the focus")
        frame_holds_row(s, "the Browse tab's first row", "list-first-row")
        s.key("Down")
        s.wait_settled("the second row has the focus")
        s.screenshot("list-second-row")
    with s.step("Return on the second row opens its film"):
        since = len(fake.requests())
        rows = s.image()
        s.key("Return")
        wait_opened(s, fake, "movie-tone", since, "list-film-by-keys")
        close_opened(s, rows, LIST_BOX, "list-back")
    with s.step("a click on the first row opens its film"):
        since = len(fake.requests())
        s.click(*LIST_FIRST_ROW)
        wait_opened(s, fake, "movie-bars", since, "list-film-by-click")
        close_opened(s, rows, LIST_BOX, "list-back-after-click")
    for item_type, what in (("BoxSet", "Collections"), ("Playlist", "Playlists")):
        with s.step(f"the {what} tab's rows: the focused row's frame holds it"):
            s.click(*TAB_CHIPS[item_type])
            s.wait_request(fake, f"the tab asks for the {item_type} items", "GET", r"/Items$",
                           query={"IncludeItemTypes": item_type}, timeout=20)
            s.move_mouse(*AWAY)
            s.wait_settled(f"the {what} tab settles")
            if not row_frame(s.image()):
                s.key("Down")
                s.wait_settled("the first row has the focus")
            frame_holds_row(s, f"the {what} tab's first row", f"list-{what.lower()}-row")


# The first list row at 1280x720, on its title; the rows' top.
LIST_FIRST_ROW = (400, 130)
LIST_BOX = (96, 70, 300, 100)
# A list row's artwork at the stored density (3): 95 x 142.5, with the row's
# 8 above and below it.
LIST_ROW_HEIGHT = 158


def row_frame(image):
    """The focused row's frame: (top, bottom, left, right) of the rows where
    its near-white border runs across right of the rail; None without one."""
    rows, left, right = [], image.width, 0
    for y in range(40, image.height):
        run = best = 0
        start = None
        for x in range(90, image.width):
            if min(image.pixel(x, y)) > 225:
                run += 1
                if run == 1:
                    start = x
                if run > best:
                    best, span = run, (start, x)
            else:
                run = 0
        if best >= 160:
            rows.append(y)
            left, right = min(left, span[0]), max(right, span[1])
    return (rows[0], rows[-1], left, right) if rows else None


def frame_holds_row(s, what, shot):
    """The focus frame of the focused list row holds the whole row (its
    artwork and the padding around it) and ends inside the window."""
    s.screenshot(shot)
    frame = row_frame(s.image())
    if not frame:
        raise StepFailed(f"{what}: no row shows a focus frame ({shot}.png)")
    top, bottom, left, right = frame
    log(f"{what}: frame {frame}")
    if bottom - top < LIST_ROW_HEIGHT - 4:
        raise StepFailed(f"{what}: the frame is {bottom - top} px high, the row {LIST_ROW_HEIGHT} ({shot}.png)")
    if right >= s.image().width - 2:
        raise StepFailed(f"{what}: the frame runs to the window's right edge ({right}) ({shot}.png)")


SCENARIOS = {"library_folders": scenario_library_folders, "library_filters_reset": scenario_library_filters_reset,
             "library_list_view": scenario_library_list_view}
