"""The main screens on a small and a large screen, in the Dark and the Light
theme, by keys and by mouse.

screen_small (1024x600) and screen_large (1920x1080): a new Jellyfin user's
window fills the screen. In the Dark theme, then again in the Light one
after a restart, the keys walk the home, Left into the rail and down to
Movies, the Browse tab's chips and its Filters sheet (down its rows to
Genre, Escape), the grid's first card and the film's page (down its
actions), then Settings from the rail and down its rows. At every stop the
item holding the focus, as the program reports it, is shown, lies inside the
window and draws something there (its text or icon on its fill). Then the
mouse goes the same way where the keys found things: the rail's Settings
icon, Libraries and Movies, the Browse chip, the Filters chip and the Genre
row in its sheet, and the first card, whose film's page opens.

With the rail wide, on the home and on the library's page, the header's
icons show whole inside the window; once the pointer has left them they draw
in the theme's text colour with no fill behind.
The Overview's focus frame leaves room before its first letter.
The film has a backdrop (a plain blue picture); its title reads at 4.5:1 or
better on what lies behind it, in both themes.
"""

from driver import StepFailed, log, on_screen, starts_signed_in
from home_scenarios import write_library
from library_browse_scenarios import FILTERS
from mouse_scenarios import RAIL_ICONS
from scenarios import path_of, sign_in
from settings_appearance_scenarios import RAIL_DOWNS_TO_SETTINGS
from settings_files_scenarios import luminance

# The film whose page the walks open, with a backdrop the fake serves as a
# plain blue picture.
FILM_ID = "movie-bars"
# The theme's text colour, which the header's icons take.
TEXT_COLOURS = {"dark": (0xED, 0xED, 0xED), "light": (0x11, 0x11, 0x11)}
# The header's band at the top of a tab's page.
HEADER_BAND = 64

# The rail's rows from Home: Libraries, then Movies.
RAIL_DOWNS_TO_MOVIES = 2
# The collapsed rail's icons are centred on this column, at RAIL_ICONS' rows.
RAIL_ICON_X = 40
# A film's page as the fake is asked for it.
FILM_PAGE = path_of(r"/Items/movie-[^/]+")
# Down on the film's page: its actions and what follows them.
DETAIL_DOWNS = 3
# Down on the settings tab, row by row.
SETTINGS_DOWNS = 10


def away(s):
    """A place near the window's bottom right where the pointer widens
    nothing."""
    return s.screen[0] - 24, s.screen[1] - 24


def focus_now(s, what):
    found = s.wait_for(f"{what}: an item holds the focus", s.focus, timeout=10)
    return found


def draws_inside(image, box):
    """How many pixels of `box` stand out from its commonest colour: a
    control's text or icon on its fill."""
    pixels = list(image.region(*box, step=2))
    if not pixels:
        return 0
    fill = luminance(max(set(pixels), key=pixels.count))
    return sum(1 for p in pixels if abs(luminance(p) - fill) > 0.2)


def focus_in_window(s, what, shot):
    """The focused item is shown, lies inside the window and draws there;
    returns its bounds."""
    (x, y, w, h), shown = focus_now(s, what)
    width, height = s.screen
    s.screenshot(shot)
    log(f"{what}: the focus is {w}x{h} at {x},{y}")
    if not shown:
        raise StepFailed(f"{what}: the item holding the focus is hidden ({shot}.png)")
    # A frame drawn around the item may reach 4 px past it.
    if x < -1 or y < -1 or x + w > width + 1 or y + h > height + 1:
        raise StepFailed(f"{what}: the focused item ({w}x{h} at {x},{y}) leaves the {width}x{height} window "
                         f"({shot}.png)")
    box = (max(0, x), max(0, y), min(width, x + w), min(height, y + h))
    if w * h < width * height // 2 and draws_inside(s.image(), box) < 6:
        raise StepFailed(f"{what}: nothing shows inside the focused item at {box} ({shot}.png)")
    return x, y, w, h


def ratio(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def ink(image, x, y, fill, threshold=0.2):
    return abs(luminance(image.pixel(x, y)) - luminance(fill)) > threshold


def header_actions(image):
    """The span (left, right) of the group of icons at the header's right
    end: ink columns from the window's right edge leftwards, until a gap
    wider than the gaps between the icons; None when nothing is drawn there."""
    rows = range(4, HEADER_BAND - 4, 2)
    pixels = list(image.region(image.width // 2, 4, image.width, HEADER_BAND - 4, step=2))
    fill = max(set(pixels), key=pixels.count)
    right = left = None
    for x in range(image.width - 1, image.width // 2, -1):
        if any(ink(image, x, y, fill) for y in rows):
            if right is None:
                right = x
            left = x
        elif left is not None and left - x > 60:
            break
    return None if right is None else (left, right)


def header_actions_inside(s, what, at_rest, shot):
    """With the rail wide, the header's icons show whole inside the window:
    as wide a group as with the rail at rest, clear of the right edge."""
    rested = header_actions(at_rest)
    wide = header_actions(s.image())
    log(f"{what}: the header's icons span {rested} with the rail at rest, {wide} with it wide")
    if rested is None:
        raise StepFailed(f"{what}: no icons at the header's right end with the rail at rest")
    width = s.screen[0]
    if wide is None or wide[1] >= width - 4 or abs((wide[1] - wide[0]) - (rested[1] - rested[0])) > 3:
        raise StepFailed(f"{what}: with the rail wide the header's icons span {wide}, not a whole group of "
                         f"{rested[1] - rested[0] + 1} px inside the {width} px window ({shot}.png)")


def header_icons_in_theme(s, theme, shot):
    """Once the pointer has left, the header's icons draw in the theme's text
    colour on the header's own fill: no hover fill or other colour stays."""
    image = s.image()
    span = header_actions(image)
    if span is None:
        raise StepFailed(f"{theme}: no icons at the header's right end ({shot}.png)")
    box = (span[0] - 8, 4, span[1] + 9, HEADER_BAND - 4)
    pixels = list(image.region(*box, step=1))
    fill = max(set(pixels), key=pixels.count)
    icon = max(pixels, key=lambda p: abs(luminance(p) - luminance(fill)))
    page = image.pixel(image.width - 2, HEADER_BAND // 2)
    log(f"{theme}: the header's icons draw {icon} on {fill} (the header at its edge: {page})")
    if max(abs(a - b) for a, b in zip(fill, page)) > 6:
        raise StepFailed(f"{theme}: a fill {fill} stays behind the header's icons on a header of {page} "
                         f"({shot}.png)")
    if max(abs(a - b) for a, b in zip(icon, TEXT_COLOURS[theme])) > 24:
        raise StepFailed(f"{theme}: the header's icons draw {icon}, not the theme's text colour "
                         f"{TEXT_COLOURS[theme]} ({shot}.png)")


def title_contrast(s, theme, play, shot):
    """The film's title, the topmost line drawn between the back button and
    the Play button, reads at 4.5:1 or better on what lies behind it (taken
    at the page's left margin, beside the title, row by row): the lightest or
    darkest pixel of its glyphs against that."""
    image = s.image()
    right = min(image.width, 440)
    top = bottom = None
    for y in range(64, play[1] - 8):
        behind = image.pixel(3, y)
        row = any(ink(image, x, y, behind) for x in range(12, right, 2))
        if row and top is None:
            top = y
        if top is not None:
            if not row:
                break
            bottom = y
    if top is None:
        raise StepFailed(f"{theme}: no title above the Play button ({shot}.png)")
    worst = None
    for y in range(top, bottom + 1):
        behind = image.pixel(3, y)
        text = max((image.pixel(x, y) for x in range(12, right)),
                   key=lambda p: abs(luminance(p) - luminance(behind)))
        # The glyphs' thin rows (their tops and feet) stand for no colour.
        if top + (bottom - top) // 4 <= y <= bottom - (bottom - top) // 4:
            found = ratio(text, behind)
            worst = found if worst is None else min(worst, found)
    log(f"{theme}: the film's title, rows {top}-{bottom}, reads {worst:.2f}:1 on what lies behind it")
    if worst < 4.5:
        raise StepFailed(f"{theme}: the film's title reads {worst:.2f}:1 on what lies behind it, under "
                         f"4.5:1 ({shot}.png)")


def frame_clear_of_text(s, theme, bounds, shot):
    """The focus frame around a block of text leaves room before its first
    letter: across the block's middle rows the frame's left side is a thin
    line, then a clean gap, then the text."""
    x, y, w, h = bounds
    image = s.image()
    rows = range(y + h // 4, y + h - h // 4 + 1)
    pixels = list(image.region(max(0, x - 30), y, x + 60, y + h, step=1))
    fill = max(set(pixels), key=pixels.count)
    columns = [sum(ink(image, c, r, fill) for r in rows) for c in range(max(0, x - 30), x + 60)]
    first = next((i for i, n in enumerate(columns) if n), None)
    if first is None:
        raise StepFailed(f"{theme}: nothing drawn at the focused text's left end ({shot}.png)")
    end = first
    while end < len(columns) and columns[end]:
        end += 1
    gap = end
    while gap < len(columns) and not columns[gap]:
        gap += 1
    line = max(columns[first:end]) >= len(rows) - 1 and end - first <= 5
    log(f"{theme}: the frame's left side {end - first} px wide, then {gap - end} px clear before the text")
    if not line or gap - end < 2:
        raise StepFailed(f"{theme}: the focus frame runs into the text's first letter ({shot}.png)")


def centre(bounds):
    x, y, w, h = bounds
    return x + w // 2, y + h // 2


def press(s, what, shot, *keys):
    s.key(*keys)
    s.wait_settled(what)
    return focus_in_window(s, what, shot)


def key_and_wait(s, what, key):
    """`key` changes what the window shows; returns once it has settled."""
    before = s.grab()
    s.key(key)
    s.wait_changed(what, before)
    s.wait_settled(what + " settles")


def click_and_wait(s, what, point, shot):
    before = s.grab()
    s.click(*point)
    s.move_mouse(*away(s))
    s.wait_changed(what, before)
    s.wait_settled(what + " settles")
    s.screenshot(shot)


def leave_rail(s, what, key):
    """`key` in the rail moves the focus out of it, into the page it opens."""
    rail = s.focus()
    s.key(key)
    s.wait_for(what, lambda: s.focus() and s.focus()[0] != (rail and rail[0]), timeout=20)


class Places(dict):
    """Where the keys found things; on the same screen a later pass finds
    them where the first one did, whatever the theme."""

    def __init__(self, theme, first):
        super().__init__()
        self.theme, self.first = theme, first

    def __setitem__(self, key, bounds):
        if self.first is not None and self.first.get(key) != bounds:
            raise StepFailed(f"{self.theme}: the focus is at {bounds} where the first pass found {key} at "
                             f"{self.first.get(key)}")
        super().__setitem__(key, bounds)


def walk_by_keys(s, fake, theme, seen):
    """The keys' walk; returns where the things the mouse goes for were.
    `seen` keeps what an earlier pass found."""
    places = Places(theme, seen.get("places"))
    with s.step(f"{theme}: the home's focused card shows inside the window"):
        s.move_mouse(*away(s))
        s.wait_settled("the home settles")
        focus_in_window(s, "the home", f"{theme}-01-home")
        press(s, "Down on the home", f"{theme}-02-home-down", "Down")
        home_at_rest = s.image()
    with s.step(f"{theme}: Left into the rail: the header's icons stay inside the window"):
        places["home"] = press(s, "the rail's current entry", f"{theme}-03-rail", "Left")
        header_actions_inside(s, f"{theme}: the home", home_at_rest, f"{theme}-03-rail")
    with s.step(f"{theme}: Down to Movies; Return opens the library"):
        places["movies"] = press(s, "the rail's Movies", f"{theme}-04-rail-movies", *["Down"] * RAIL_DOWNS_TO_MOVIES)
        leave_rail(s, "the library page opens", "Return")
        # The home may have loaded the library's rows already.
        s.wait_request(fake, "the library's rows load", "GET", r"/Items(/Latest)?$",
                       query={"ParentId": "lib-movies"}, timeout=20)
        s.wait_settled("the library page settles")
        focus_in_window(s, "the library's page", f"{theme}-05-library")
    with s.step(f"{theme}: Up and Right reach the Browse chip; its grid shows"):
        # A library opens on the tab it last showed: Recommended the first
        # time, its focus on a row just below the tab chips; Browse after the
        # first pass, its focus on the grid below the grouping chips, a row
        # further down.
        for _ in range(3):
            s.key("Up")
            s.wait_settled("Up towards the tab chips")
            chip = focus_now(s, "the tab chips")[0]
            if "first_chip" not in seen or chip[1] == seen["first_chip"][1]:
                break
        else:
            raise StepFailed(f"Up does not reach the tab chips: the focus stays at {chip} "
                             f"({theme}-05-library.png)")
        seen.setdefault("first_chip", chip)
        if chip == seen["first_chip"]:
            s.key("Right")
        s.wait_request(fake, "the Browse tab asks for the films", "GET", r"/Items$",
                       query={"ParentId": "lib-movies"}, timeout=20)
        s.wait_settled("the Browse tab settles")
        places["browse"] = focus_in_window(s, "the Browse chip", f"{theme}-06-browse")
        library_at_rest = s.image()
    with s.step(f"{theme}: Down to the grouping chip, Right to Filters; Return opens its sheet, Down to Genre"):
        press(s, "the grouping chip", f"{theme}-07-grouping", "Down")
        places["filters"] = press(s, "the Filters chip", f"{theme}-08-filters-chip", "Right")
        key_and_wait(s, "the filters sheet opens", "Return")
        places["first_row"] = focus_in_window(s, "the sheet's first row", f"{theme}-09-filters-sheet")
        press(s, "the sheet's second row", f"{theme}-10-filters-down", "Down")
        places["genre"] = press(s, "the sheet's Genre row", f"{theme}-11-filters-genre", "Down")
        key_and_wait(s, "the sheet closes", "Escape")
    with s.step(f"{theme}: Down reaches the grid's first card; Return opens the film's page"):
        places["card"] = press(s, "the grid's first card", f"{theme}-12-first-card", "Down")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the film's page asks for it", "GET", FILM_PAGE, since=since, timeout=20)
        # Asked once: the second pass draws it from the picture cache.
        s.wait_request(fake, "the film's backdrop loads", "GET", path_of(f"/Items/{FILM_ID}/Images/Backdrop/0"),
                       timeout=20)
        s.wait_settled("the film's page settles")
        play = focus_in_window(s, "the film's page", f"{theme}-13-detail")
    with s.step(f"{theme}: the film's title reads on its backdrop"):
        title_contrast(s, theme, play, f"{theme}-13-detail")
    with s.step(f"{theme}: Down on the film's page; the Overview's frame leaves its text clear"):
        for down in range(1, DETAIL_DOWNS + 1):
            shot = f"{theme}-14-detail-down-{down}"
            bounds = press(s, f"Down {down} on the film's page", shot, "Down")
            if down == 1:
                # The first Down from Play reaches the Overview's text.
                if bounds[2] < s.screen[0] // 2:
                    raise StepFailed(f"{theme}: Down from Play focuses a {bounds[2]} px wide item, not the "
                                     f"Overview ({shot}.png)")
                frame_clear_of_text(s, theme, bounds, shot)
        s.key("Escape")
        s.wait_settled("back on the grid")
    with s.step(f"{theme}: Left into the rail from the grid: the header's icons stay inside the window"):
        # Past the cards left of the focused one.
        s.key("Left", "Left", "Left")
        s.wait_settled("the rail has the focus")
        s.screenshot(f"{theme}-15-rail-from-grid")
        header_actions_inside(s, f"{theme}: the library's page", library_at_rest, f"{theme}-15-rail-from-grid")
    with s.step(f"{theme}: Down to Settings, Return; Down its rows"):
        s.key(*["Up"] * 12)
        s.wait_settled("the rail's first entry")
        places["settings"] = press(s, "the rail's Settings", f"{theme}-15-rail-settings",
                                   *["Down"] * RAIL_DOWNS_TO_SETTINGS)
        key_and_wait(s, "the settings tab opens", "Return")
        focus_in_window(s, "the settings tab", f"{theme}-16-settings")
        for down in range(1, SETTINGS_DOWNS + 1):
            press(s, f"Down {down} on the settings tab", f"{theme}-17-settings-down-{down:02d}", "Down")
    seen.setdefault("places", dict(places))
    return places


def rest_on_icon(s, key):
    """The pointer rests on the collapsed rail's icon; the rail widens under it."""
    before = s.grab()
    s.move_mouse(RAIL_ICON_X, RAIL_ICONS[key])
    s.wait_changed("the rail widens under the pointer", before)
    s.wait_settled("the wide rail settles")


def genre_in_sheet_by_click(s, places):
    """Where Genre is in the sheet a click opened: placed by its chip, not
    where the keys open it, with its first row focused as by the keys."""
    (x, y, w, h), _ = focus_now(s, "the sheet opened by a click")
    kx, ky, kw, kh = places["first_row"]
    gx, gy, gw, gh = places["genre"]
    if (w, h) == (kw, kh):
        return x + w // 2, y + (gy - ky) + gh // 2
    # No row has the focus: the sheet lies over its chip, as far as the
    # window lets it, at the height the keys found it.
    chip_x = centre(places["filters"])[0]
    left = min(max(16, chip_x - kw // 2), s.screen[0] - kw - 16)
    return left + kw // 2, gy + gh // 2


def walk_by_mouse(s, fake, theme, places):
    with s.step(f"{theme}: a click on the rail's Home icon, then on its Settings icon"):
        rest_on_icon(s, "home")
        click_and_wait(s, "the home opens", (RAIL_ICON_X, RAIL_ICONS["home"]), f"{theme}-20-home-by-click")
        rest_on_icon(s, "settings")
        click_and_wait(s, "the settings tab opens", (RAIL_ICON_X, RAIL_ICONS["settings"]),
                       f"{theme}-21-settings-by-click")
    with s.step(f"{theme}: the pointer on Libraries shows them; a click on Movies opens the library"):
        rest_on_icon(s, "libraries")
        s.screenshot(f"{theme}-22-libraries-rested")
        click_and_wait(s, "the library page opens", centre(places["movies"]), f"{theme}-23-library-by-click")
    with s.step(f"{theme}: a click on the Browse chip, then on the Filters chip and the sheet's Genre row"):
        # The library may open on Browse again, the tab it last showed.
        s.click(*centre(places["browse"]))
        s.move_mouse(*away(s))
        s.wait_request(fake, "the Browse tab has the films", "GET", r"/Items$", query={"ParentId": "lib-movies"},
                       timeout=20)
        s.wait_settled("the Browse tab settles")
        s.screenshot(f"{theme}-24-browse-by-click")
        header_icons_in_theme(s, theme, f"{theme}-24-browse-by-click")
        without_sheet = s.image()
        click_and_wait(s, "the filters sheet opens", centre(places["filters"]), f"{theme}-25-filters-by-click")
        genre = genre_in_sheet_by_click(s, places)
        click_and_wait(s, "the genre's values show", genre, f"{theme}-26-genre-by-click")
        # Where the sheet lies, from its Genre row to the window's bottom,
        # and a part of the page its scrim shades: in the Light theme the
        # sheet's fill is near the page's, in the Dark one the shaded page
        # near the bare one.
        sheet = (max(0, genre[0] - 100), max(0, genre[1] - 100), genre[0] + 100, s.screen[1])
        shaded = (s.screen[0] // 2, 0, s.screen[0], s.screen[1] // 4)

        def sheet_gone():
            image = s.image()
            return all(max(abs(a - b) for a, b in zip(image.mean(*box), without_sheet.mean(*box))) < 3
                       for box in (sheet, shaded))

        if sheet_gone():
            raise StepFailed(f"the click on Genre closed the sheet ({theme}-26-genre-by-click.png)")
        # The values step back to the sheet's list, which then closes.
        for _ in range(2):
            s.key("Escape")
            s.wait_settled("the sheet steps back")
            if sheet_gone():
                break
        s.screenshot(f"{theme}-27-sheet-closed")
        if not sheet_gone():
            raise StepFailed(f"Escape did not close the sheet ({theme}-27-sheet-closed.png)")
    with s.step(f"{theme}: a click on the card the keys reached opens the film's page"):
        since = len(fake.requests())
        s.click(*centre(places["card"]))
        s.move_mouse(*away(s))
        s.wait_request(fake, "the film's page asks for it", "GET", FILM_PAGE, since=since, timeout=20)
        s.wait_settled("the film's page settles")
        s.screenshot(f"{theme}-28-detail-by-click")


def walk_both_themes(s):
    # The server offers a genre, so the Filters sheet has its Genre row; the
    # film has a backdrop.
    def edit(library):
        library.update({"filters": FILTERS})
        for view in library["libraries"]:
            for entry in view.get("children", []):
                if entry.get("Id") == FILM_ID:
                    entry["BackdropImageTags"] = ["backdrop-0"]
    write_library(s, "library-filters.json", edit)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake)
    seen = {}
    for theme in ("dark", "light"):
        if theme == "light":
            with s.step("the program ends; it starts again in the Light theme"):
                s.stop_app()
                s.seed_preferences({"theme_mode": "light"})
                since = len(fake.requests())
                s.start_app()
                s.wait_request(fake, "the home asks for the libraries", "GET", r"Views$", since=since, timeout=30)
                s.wait_settled("the home settles", timeout=30)
        places = walk_by_keys(s, fake, theme, seen)
        walk_by_mouse(s, fake, theme, places)


@starts_signed_in
@on_screen(1024, 600)
def scenario_screen_small(s):
    walk_both_themes(s)


@starts_signed_in
@on_screen(1920, 1080)
def scenario_screen_large(s):
    walk_both_themes(s)


SCENARIOS = {"screen_small": scenario_screen_small, "screen_large": scenario_screen_large}
