"""The watch-together signs in the player: a host in a room plays a film; the
session pill shows in the controls' top bar, Up from the timeline reaches it,
Return opens the session menu with the room's code, Return on the code copies
it (the success snack bar shows, the menu stays) and Escape closes the menu;
the controls then hide by themselves again."""

from driver import StepFailed, log, starts_signed_in
from scenarios import MOVIE_ID, open_search, play_from_detail, sign_in, wait_detail
from watch_together_lobby_scenarios import create_room_from_home, leave_page

# The top bar's right end, where the pill sits left of the clock.
TOP_RIGHT = (760, 16, 1264, 72)
# The snack bar floats at the bottom centre, at most 480 wide.
SNACK_BAR = (400, 600, 880, 712)
AMBER = (0xFF, 0xC1, 0x07)
# Where the picture plays on around the menu at the bottom centre, down to
# below the sheet's rounded top corners (the clip's moving band shows there).
AROUND_THE_SHEET = ((0, 0, 1280, 412), (0, 412, 320, 720), (960, 412, 1280, 720))


def amber_pixels(image, box):
    x0, y0, x1, y1 = box
    found = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            r, g, b = image.pixel(x, y)
            if r > 200 and 150 < g < 215 and b < 80:
                found += 1
    return found


def green_pixels(image, box):
    x0, y0, x1, y1 = box
    found = 0
    for y in range(y0, y1, 3):
        for x in range(x0, x1, 3):
            r, g, b = image.pixel(x, y)
            if g > 110 and g > r + 40 and g > b + 30:
                found += 1
    return found


def dimmed(before, after):
    """The sheet's barrier darkens the top half of the window."""
    def brightness(image):
        return sum(image.mean(0, 40, image.width, image.height // 2)) / 3
    return brightness(after) < 0.75 * brightness(before)


def scrimmed(image):
    """The control panel's scrim darkens the bottom of the picture."""
    def brightness(y0, y1):
        return sum(image.mean(0, y0, image.width, y1)) / 3
    return brightness(image.height - 40, image.height - 8) < 0.7 * brightness(image.height // 2 - 20,
                                                                              image.height // 2 + 20)


@starts_signed_in
def scenario_watch_together_player_pill(s):
    fake = s.start_fake()
    relay = s.start_relay()
    s.seed_relay(relay.url())
    s.start_app()
    sign_in(s, fake)
    code = create_room_from_home(s, relay)
    log(f"room {code}")
    leave_page(s, "home-in-room")
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, "film-detail")
    play_from_detail(s, fake, MOVIE_ID, "film-playing")
    with s.step("the controls hide by themselves; Tab brings them back with the session pill"):
        s.wait_for("the control panel goes", lambda: not scrimmed(s.image()), timeout=15)
        s.key("Tab")
        s.wait_for("the control panel shows", lambda: scrimmed(s.image()), timeout=10)
        s.wait_for("an amber pill in the top bar", lambda: amber_pixels(s.image(), TOP_RIGHT) > 20, timeout=10)
        s.screenshot("pill-in-header")
    with s.step("Up to the timeline, Up to the pill, Return opens the session menu"):
        s.key("Up")
        s.screenshot("timeline-focused")
        s.key("Up")
        s.screenshot("pill-focused")
        before = s.image()
        s.key("Return")
        s.wait_for("the menu dims the picture", lambda: dimmed(before, s.image()), timeout=10)
        s.wait_settled("the menu settles", ignore=AROUND_THE_SHEET)
        s.screenshot("session-menu")
    with s.step("Return on the code chip copies the code: the success snack bar shows, the menu stays"):
        s.key("Return")
        s.wait_for("a green snack bar", lambda: green_pixels(s.image(), SNACK_BAR) > 30, timeout=10)
        s.screenshot("code-copied")
        if not dimmed(before, s.image()):
            raise StepFailed("the menu closed with the copy")
    with s.step("Escape closes the menu; the controls then hide by themselves"):
        s.key("Escape")
        s.wait_for("the menu has gone", lambda: not dimmed(before, s.image()), timeout=10)
        s.screenshot("menu-closed")
        # The hide delay runs from the menu's closing; a loaded machine can
        # take a while to start the slide-out.
        s.wait_for("the control panel hides again", lambda: not scrimmed(s.image()), timeout=30)
        s.screenshot("controls-hidden")


SCENARIOS = {
    "watch_together_player_pill": scenario_watch_together_player_pill,
}
