"""Small screens: a window left on a larger screen comes back inside the
smaller one it opens on, and the home screen's rows keep their cards'
titles clear when the window is made smaller.

small_screen_window: the signed-in home with a film half watched (Continue
Watching) opens on the suite's 1280x720 screen, where its window is put at
1280x720 and the program ends, keeping that placement. The display is then
a 1024x600 one: the program opens by itself (the walk moves and sizes
nothing), its window lies inside the screen with the home bar's actions at
its right end on it. The window made 800x500 shows Continue Watching's
cards with their placeholder icons above their titles, not over them."""

import time

from driver import StepFailed, starts_signed_in
from home_scenarios import HERO_PAGER, write_home_library
from scenarios import sign_in

SMALL_SCREEN = (1024, 600)
SMALLER_WINDOW = (800, 500)


def restart_display(s, size):
    """The program's display goes; one of `size` comes in its place."""
    s.xvfb.terminate()
    s.xvfb.wait(10)
    s.screen = size
    s.start_display()


def window_geometry(s):
    """The program's window: x, y, width, height on the screen."""
    fields = dict(line.split("=", 1) for line in s.xdotool("getwindowgeometry", "--shell", s.window).split())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def lit_share(image, box):
    """The share of pixels in `box` brighter than the Dark theme's page."""
    pixels = list(image.region(*box, step=2))
    return sum(1 for p in pixels if max(p) > 60) / max(1, len(pixels))


def wait_home(s, fake, since, what):
    s.wait_request(fake, f"{what}: the home asks for the libraries", "GET", r"Views$", since=since, timeout=60)
    # The hero's pager moves by itself; the rest settles.
    time.sleep(2)


@starts_signed_in
def scenario_small_screen_window(s):
    write_home_library(s)
    fake = s.start_fake()
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    with s.step("on the 1280x720 screen the window is 1280x720; the program ends and keeps that placement"):
        s.screenshot("small-01-large-screen")
        x, y, width, height = window_geometry(s)
        if (width, height) != (1280, 720):
            raise StepFailed(f"the window is {width}x{height} at {x},{y}, not 1280x720")
        # The placement is written 500 ms after the last move.
        time.sleep(1)
        s.stop_app()
    with s.step("on a 1024x600 screen the window opens inside the screen"):
        restart_display(s, SMALL_SCREEN)
        since = len(fake.requests())
        s.signed_in_pending = True
        s.start_app(place_window=False)
        wait_home(s, fake, since, "the second start")
        s.screenshot("small-02-small-screen")
        x, y, width, height = window_geometry(s)
        if x < 0 or y < 0 or x + width > SMALL_SCREEN[0] or y + height > SMALL_SCREEN[1]:
            raise StepFailed(f"the window is {width}x{height} at {x},{y}: it leaves the 1024x600 screen")
    with s.step("the home bar's actions show at the window's right end"):
        image = s.image()
        # The bar's actions: glyphs lighter than the page near the top right.
        actions = (x + width - 200, y + 12, x + width - 8, y + 50)
        if lit_share(image, actions) < 0.01:
            raise StepFailed(f"no action of the home bar shows in {actions} (small-02-small-screen.png)")
    with s.step("the window made smaller: Continue Watching's cards keep their titles clear"):
        s.xdotool("windowsize", s.window, str(SMALLER_WINDOW[0]), str(SMALLER_WINDOW[1]), check=False)
        s.wait_settled("the home lays itself out again", timeout=30, ignore=[(0, 0, 800, 360)])
        s.key("Down")
        s.wait_settled("the focus moves to Continue Watching", timeout=30, ignore=[(0, 0, 800, 200)])
        s.screenshot("small-03-smaller-window")
        icon, title = card_icon_and_title_rows(s.image())
        if not icon or not title:
            raise StepFailed(f"the first Continue Watching card shows no icon or no title "
                             f"(icon rows {icon}, title rows {title}; small-03-smaller-window.png)")
        if max(icon) >= min(title):
            raise StepFailed(f"the card's placeholder icon (rows {min(icon)}-{max(icon)}) reaches its title "
                             f"(rows {min(title)}-{max(title)}; small-03-smaller-window.png)")


# The first Continue Watching card in the 800x500 window once Down has
# scrolled to it: its placeholder icon's column and its title's.
CARD_ICON_COLUMNS = (176, 210)
CARD_TITLE_COLUMNS = (96, 150)
CARD_ROWS = (186, 300)


def card_icon_and_title_rows(image):
    """The rows of the first card where its grey placeholder icon shows and
    where its white title shows."""
    icon, title = [], []
    for y in range(*CARD_ROWS):
        if any(110 <= max(p) <= 200 and max(p) - min(p) < 12
               for p in (image.pixel(x, y) for x in range(*CARD_ICON_COLUMNS))):
            icon.append(y)
        if any(min(p) > 230 for p in (image.pixel(x, y) for x in range(*CARD_TITLE_COLUMNS))):
            title.append(y)
    return icon, title


SCENARIOS = {"small_screen_window": scenario_small_screen_window}
