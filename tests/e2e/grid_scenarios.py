"""Walks of a library's Browse grid larger than the screen."""

import json
import os
import time

from driver import StepFailed
from scenarios import FIRST_CARD_INSIDE, open_library_by_keyboard, sign_in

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
    """The rows of the screen where a card's focus border runs across (160 px
    or more of near-white pixels right of the rail)."""
    rows = []
    for y in range(40, image.height):
        run = best = 0
        for x in range(90, image.width, 2):
            run = run + 1 if min(image.pixel(x, y)) > 225 else 0
            best = max(best, run)
        if best >= 80:
            rows.append(y)
    return rows


def focused_card_shows_whole(image):
    """The focused card's border shows its top and its bottom edge."""
    rows = focus_border_rows(image)
    return bool(rows) and rows[-1] - rows[0] > 300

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

SCENARIOS = {"browse_held_down": scenario_browse_held_down}
