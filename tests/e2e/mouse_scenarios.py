"""Mouse walks at 1280x720: the side rail under a resting pointer, where the
keys go after a click, the home bar's actions beside the rail, and a home
row's header and its View All entry."""

import time

from driver import StepFailed, starts_signed_in
from home_scenarios import HERO_PAGER, HERO_PAGER_SCROLLED, write_home_library
from scenarios import AWAY, RAIL_MOVIES, rail_is_wide, sign_in, widen_rail

HOME_IGNORE = [HERO_PAGER, HERO_PAGER_SCROLLED]
# The collapsed rail's icons (x 40), top to bottom, with the tab each opens.
# The rail widens under the pointer but moves none of them up or down.
RAIL_ICONS = {"home": 40, "libraries": 92, "liveTv": 144, "search": 196, "downloads": 248, "settings": 300}
# The left end of a collapsed entry's pill, beside its icon: lighter while
# the entry shows the selection.
PILL_END = 18
# The home bar's companion-remote action, at the window's right edge.
REMOTE_ACTION = (1193, 30)
# A library page's "Browse" chip.
BROWSE_CHIP = (277, 29)
# With the focus on the first card of "Recently Added in Movies": the row
# header's title and its far end.
MOVIES_HEADER_TITLE = (180, 229)
MOVIES_HEADER_END = (1150, 229)
CONTENT = (100, 60, 1270, 710)


def selected_entry(s):
    """The rail entry whose collapsed pill shows the selection."""
    image = s.image()
    shades = {key: max(image.mean(PILL_END - 4, y - 8, PILL_END + 4, y + 8)) for key, y in RAIL_ICONS.items()}
    brightest = max(shades, key=shades.get)
    others = sorted(shades.values())[-2]
    return brightest if shades[brightest] > others + 8 else None


def rail_collapses(s):
    s.move_mouse(*AWAY)
    s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
    s.wait_settled("the rail settles", ignore=HOME_IGNORE)


def click_rested_icon(s, key):
    """The pointer comes to rest on a collapsed icon, the rail widens under
    it, and the click lands there."""
    s.move_mouse(40, RAIL_ICONS[key])
    s.wait_for("the rail widens under the pointer", lambda: rail_is_wide(s))
    time.sleep(0.5)
    s.screenshot(f"rail-{key}-rested")
    before = s.grab()
    s.click(40, RAIL_ICONS[key])
    s.wait_changed("the click opens a tab", before)
    rail_collapses(s)
    chosen = selected_entry(s)
    if chosen != key:
        raise StepFailed(f"a click on the {key} icon opened {chosen}")


def content_changes_on(s, what, *keys):
    before = s.image()
    s.key(*keys)
    s.wait_for(what, lambda: list(s.image().region(*CONTENT, step=8)) != list(before.region(*CONTENT, step=8)),
               timeout=5)
    s.wait_settled("the keys' move settles", ignore=HOME_IGNORE)


def white_share(image, box):
    pixels = list(image.region(*box, step=1))
    return sum(1 for p in pixels if min(p) > 200) / max(1, len(pixels))


def not_black(s, what):
    image = s.image()
    # Cards and text, on the Dark theme's black page: a blank page has none.
    lit = sum(1 for p in image.region(*CONTENT, step=8) if max(p) > 10)
    if lit < 1000:
        raise StepFailed(f"{what}: the window is black ({lit} lit samples)")


def remote_action_opens_its_dialog(s, fake, shot):
    """A click on the home bar's remote action opens the companion remote's
    dialog, never the page of the item drawn there before; Escape closes it."""
    since = len(fake.requests())
    before = s.grab()
    s.click(*REMOTE_ACTION)
    s.move_mouse(*AWAY)
    s.wait_changed("the companion remote's dialog opens", before)
    s.wait_settled("the dialog settles", ignore=HOME_IGNORE)
    s.screenshot(shot)
    if any("/Items/" in r["path"] for r in fake.requests()[since:]):
        raise StepFailed("the click aimed at the remote action opened an item's page")
    s.key("Escape")
    s.wait_settled("the dialog closes", ignore=HOME_IGNORE)


@starts_signed_in
def scenario_rail_mouse(s):
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    s.wait_settled("the home screen settles", timeout=30, ignore=HOME_IGNORE)
    for key in ("settings", "downloads", "liveTv", "search", "home"):
        with s.step(f"the pointer rests on the collapsed {key} icon; the click opens {key}"):
            click_rested_icon(s, key)
            s.screenshot(f"rail-{key}-opened")
    with s.step("after a click on the Settings icon Down and Tab move the focus in the settings page"):
        click_rested_icon(s, "settings")
        content_changes_on(s, "Down moves the focus in the settings page", "Down")
        s.screenshot("rail-settings-down")
        content_changes_on(s, "Tab moves the focus in the settings page", "Tab")
        s.screenshot("rail-settings-tab")
    with s.step("after a click on the Home icon the home bar's remote action is on screen and opens its dialog"):
        click_rested_icon(s, "home")
        s.screenshot("rail-home-bar")
        remote_action_opens_its_dialog(s, fake, "rail-remote-dialog")
    with s.step("Down, then Left from the first card widen the rail by keys; the pointer moving slides the "
                "content back, and the remote action is where the pointer aims"):
        s.key("Down")
        s.wait_settled("a card has the focus", ignore=HOME_IGNORE)
        s.key("Left")
        s.wait_for("the keys widen the rail", lambda: rail_is_wide(s))
        s.wait_settled("the rail has the focus", ignore=HOME_IGNORE)
        s.screenshot("rail-keys-wide")
        s.move_mouse(*REMOTE_ACTION)
        s.wait_for("the rail narrows", lambda: not rail_is_wide(s))
        s.wait_settled("the content is back at rest", ignore=HOME_IGNORE)
        s.screenshot("rail-pointer-back")
        remote_action_opens_its_dialog(s, fake, "rail-remote-dialog-again")


# Films enough that the home's movie row has more than it shows.
MORE_MOVIES = [{"Id": f"movie-more-{i:02d}", "Type": "Movie", "Name": f"More Film {i:02d}", "ProductionYear": 2000 + i,
                "file": "e2e_movie_60s.mkv"} for i in range(30)]


@starts_signed_in
def scenario_home_row_header(s):
    write_home_library(s, more_movies=MORE_MOVIES)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    s.wait_settled("the home screen settles", timeout=30, ignore=HOME_IGNORE)
    with s.step("Down twice: the focus is on the first card of the movie row"):
        s.key("Down")
        s.wait_settled("the focus is on the first row", ignore=HOME_IGNORE)
        s.key("Down")
        s.wait_settled("the focus is on the movie row", ignore=HOME_IGNORE)
        s.screenshot("header-01-row")
    for at, where in ((MOVIES_HEADER_TITLE, "title"), (MOVIES_HEADER_END, "right end")):
        with s.step(f"a click on the movie row's header {where} opens its hub page"):
            before = s.grab()
            s.click(*at)
            s.move_mouse(*AWAY)
            s.wait_changed("the hub page opens", before)
            s.wait_settled("the hub page settles")
            s.screenshot(f"header-{where}-02-hub-page")
            not_black(s, "the hub page")
        with s.step("Escape leaves the hub page for the home screen, the focus back in the row"):
            before = s.grab()
            s.key("Escape")
            s.wait_changed("the home screen is back", before, ignore=HOME_IGNORE)
            s.screenshot(f"header-{where}-03-home")
            not_black(s, "the home screen")
    with s.step("Right along the movie row reaches View All, which shows the focus; Return opens the hub page"):
        for _ in range(40):
            s.key("Right", delay_ms=60)
        s.wait_settled("the focus rests on View All", ignore=HOME_IGNORE)
        s.screenshot("view-all-01-focused")
        s.key("Left")
        s.wait_settled("the focus is back on the last card", ignore=HOME_IGNORE)
        unfocused = s.image()
        s.key("Right")
        s.wait_settled("the focus is on View All again", ignore=HOME_IGNORE)
        focused = s.image()
        box = focused.difference_box(unfocused, tolerance=40)
        if not box:
            raise StepFailed("the focus did not move from the last card to View All")
        # View All is the right end of what changed: its border is drawn white there.
        strip = (max(box[0], box[2] - 100), box[1], box[2], box[3])
        if white_share(focused, strip) < white_share(unfocused, strip) + 0.02:
            raise StepFailed(f"View All shows no focus in {strip}")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the hub page opens", before)
        s.wait_settled("the hub page settles")
        s.screenshot("view-all-02-hub-page")
        not_black(s, "the hub page")
        # Back from the page's grid goes to its bar first, then leaves it.
        for _ in range(2):
            s.key("Escape")
            s.wait_settled("Escape settles", ignore=HOME_IGNORE)
            if selected_entry(s) == "home":
                break
        else:
            raise StepFailed("two Escapes do not lead back to the home screen")
        not_black(s, "the home screen")
    with s.step("the rail's Movies, then a click on Browse; Down held moves the focus down the grid"):
        widen_rail(s, HOME_IGNORE)
        s.click(*RAIL_MOVIES)
        s.move_mouse(*AWAY)
        s.wait_settled("the library page settles")
        s.click(*BROWSE_CHIP)
        s.move_mouse(*AWAY)
        s.wait_settled("the Browse tab settles")
        s.screenshot("browse-01-clicked")
        before = s.image()
        s.xdotool("keydown", "Down")
        time.sleep(2)
        s.xdotool("keyup", "Down")
        s.wait_settled("the grid settles")
        s.screenshot("browse-02-down-held")
        if list(s.image().region(*CONTENT, step=8)) == list(before.region(*CONTENT, step=8)):
            raise StepFailed("Down held after the click on Browse moved nothing")


# In the wide rail, right of the icons, the band where the second library's
# label ("Shows") lies while the libraries show under "Libraries"; with them
# hidden it falls between the "Live TV" and "Search" labels.
RAIL_SHOWS_LABEL = (58, 176, 120, 187)


def libraries_shown(s):
    """The wide rail lists the libraries under "Libraries"."""
    return any(max(p) > 100 for p in s.image().region(*RAIL_SHOWS_LABEL, step=1))


def film_opened(fake, since):
    """The fake was asked for one film's page after the `since`-th request."""
    return any("movie-" in r["path"] or r["query"].get("Ids", "").startswith("movie-")
               for r in fake.requests()[since:])


@starts_signed_in
def scenario_rail_click_focus(s):
    """Where the keys go after a click on the rail: a click on Settings while
    a film's card of the home has the focus, then Return, opens no film over
    Settings; Left then moves the focus into the rail on the tab shown, so
    Return there keeps Settings (the rail's last entry, "Fullscreen", would
    fill the screen). Each of three clicks on "Libraries", the pointer coming
    from elsewhere each time, turns what the rail shows under it: libraries
    shown are hidden, hidden ones show."""
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    s.wait_settled("the home screen settles", timeout=30, ignore=HOME_IGNORE)
    with s.step("Down twice: a film's card of the home rows has the focus"):
        s.key("Down")
        s.wait_settled("the focus is on the first row", ignore=HOME_IGNORE)
        s.key("Down")
        s.wait_settled("the focus is on the film row", ignore=HOME_IGNORE)
        s.screenshot("rail-click-01-card-focused")
    with s.step("a click on Settings opens it; Return then opens no film over it"):
        click_rested_icon(s, "settings")
        since = len(fake.requests())
        s.key("Return")
        time.sleep(1.5)
        s.wait_settled("Return settles")
        s.screenshot("rail-click-02-return-on-settings")
        if film_opened(fake, since):
            raise StepFailed("Return after the click on Settings opened the film whose card had the focus")
        if selected_entry(s) != "settings":
            raise StepFailed(f"Settings is no longer shown after Return: {selected_entry(s)}")
    with s.step("Left moves the focus into the rail on Settings: Return there keeps Settings"):
        s.key("Left")
        s.wait_for("the keys widen the rail", lambda: rail_is_wide(s))
        s.wait_settled("the rail has the focus")
        s.screenshot("rail-click-03-left-into-rail")
        s.key("Return")
        time.sleep(1.0)
        s.wait_settled("Return in the rail settles")
        s.screenshot("rail-click-04-return-in-rail")
        width = int(dict(line.split("=", 1) for line in
                         s.xdotool("getwindowgeometry", "--shell", s.window).split())["WIDTH"])
        if width != 1280:
            raise StepFailed(f"Return in the rail changed the window ({width} wide): the focus was on Fullscreen")
        rail_collapses(s)
        if selected_entry(s) != "settings":
            raise StepFailed(f"Return in the rail opened {selected_entry(s)}, not Settings again")
    with s.step("clicks on Libraries, the pointer coming from elsewhere: each turns what shows under it"):
        for turn in range(3):
            s.move_mouse(*AWAY)
            s.wait_for("the rail narrows", lambda: not rail_is_wide(s))
            s.move_mouse(40, RAIL_ICONS["libraries"])
            s.wait_for("the rail widens under the pointer", lambda: rail_is_wide(s))
            s.wait_settled("the wide rail settles")
            s.screenshot(f"rail-click-05-libraries-{turn + 1}-before")
            before = libraries_shown(s)
            s.click(40, RAIL_ICONS["libraries"])
            s.wait_for("the libraries' list turns", lambda: libraries_shown(s) != before, timeout=5)
            s.wait_settled("the rail settles")
            s.screenshot(f"rail-click-05-libraries-{turn + 1}")
            if libraries_shown(s) == before:
                raise StepFailed(f"click {turn + 1} on Libraries left the libraries "
                                 f"{'shown' if before else 'hidden'} (rail-click-05-libraries-{turn + 1}.png)")


SCENARIOS = {
    "rail_mouse": scenario_rail_mouse,
    "home_row_header": scenario_home_row_header,
    "rail_click_focus": scenario_rail_click_focus,
}
