"""The server that goes away and comes back: the program goes offline (the
Downloads tab and the rail's Reconnect) and returns home by itself when the
server answers again on its port, twice, walked by keys and by mouse."""

import re

from driver import StepFailed, starts_signed_in
from home_scenarios import HERO_PAGER, HERO_PAGER_SCROLLED
from mouse_scenarios import selected_entry
from scenarios import AWAY, rail_is_wide, sign_in

HOME_IGNORE = [HERO_PAGER, HERO_PAGER_SCROLLED]
# A card of the home's first row, at 1280x720, beside the collapsed rail
# (the first card) and beside the wide one (the first card too, moved right).
HOME_CARD = (400, 330)
# A page's back arrow at the top left.
BACK_ARROW = (36, 36)
# The rail's first icon, collapsed or wide: the home's house online, the
# reconnect entry's signal bars offline.
FIRST_ICON = (26, 26, 54, 54)


def first_icon(s):
    """The light pixels of the rail's first icon."""
    image = s.image()
    x0, y0, x1, y1 = FIRST_ICON
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if min(image.pixel(x, y)) > 180}


def same_icon(a, b):
    return len(a & b) >= 0.7 * max(1, len(a | b))
OFFLINE = r"Health probe confirmed \S+ offline"
RESTORED = r"Connectivity restored"


def stop_server(s, fake):
    fake.proc.terminate()
    fake.proc.wait(10)


def start_server_again(s, fake):
    """A new fake on the port the program knows (the token, user and server
    ids come from the same library file)."""
    port = fake.url().rsplit(":", 1)[1].rstrip("/")
    return s.start_fake(extra=("--port", port))


def goes_offline(s, since, shot, back, home_icon):
    """The card's page finds the server gone; back from it, the main screen
    is offline (the Downloads tab, the rail's Reconnect)."""
    s.wait_log("the program finds the server gone", OFFLINE, timeout=30, since=since)
    s.wait_settled("the card's page settles", timeout=30)
    s.screenshot(shot + "-page")
    before = s.grab()
    back()
    s.wait_changed("the main screen shows again", before)
    s.wait_settled("the offline screen settles", timeout=30)
    s.screenshot(shot)
    if same_icon(first_icon(s), home_icon):
        raise StepFailed("offline, the rail still starts with the home entry")


def comes_back(s, since, shot, home_icon):
    s.wait_log("the program finds the server back", RESTORED, timeout=60, since=since)
    s.wait_for("the rail starts with the home entry again", lambda: same_icon(first_icon(s), home_icon), timeout=30)
    s.wait_settled("the home settles", timeout=30, ignore=HOME_IGNORE)
    s.screenshot(shot)


def lives_on(s, what):
    """The program keeps its window and keeps taking keys a while after the
    return (it used to exit about five seconds after it)."""
    s.wait_settled(what, timeout=20, quiet=6, ignore=HOME_IGNORE)
    if s.app.poll() is not None:
        raise StepFailed(f"{what}: the program has exited")
    faults = re.findall(r"NavigationRailItem\.qml:\d+: TypeError[^\n]*", s.app_output())
    if faults:
        raise StepFailed(f"{what}: {faults[0]}")


@starts_signed_in
def scenario_offline_and_back(s):
    fake = s.start_fake()
    # The QML engine collects at every allocation: an object it should not
    # own (the rail's focus anchors were) goes at once, not by chance.
    s.app_env["QV4_MM_AGGRESSIVE_GC"] = "1"
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    s.wait_settled("the home screen settles", timeout=30, ignore=HOME_IGNORE)
    if selected_entry(s) != "home":
        raise StepFailed("the walk does not start on the home tab")
    home_icon = first_icon(s)

    with s.step("by keys: the server stops; Down and Return on a card find it gone, the program goes offline"):
        since = len(s.app_output())
        stop_server(s, fake)
        s.key("Down")
        s.wait_settled("a card has the focus", ignore=HOME_IGNORE)
        s.key("Return")
        goes_offline(s, since, "back-01-offline-keys", lambda: s.key("Escape"), home_icon)
    with s.step("the server answers again on its port: the home returns and the program lives"):
        since = len(s.app_output())
        fake = start_server_again(s, fake)
        comes_back(s, since, "back-02-home-keys", home_icon)
        # The rail kept the focus offline on Downloads; back online it moves
        # to Home with the selection (it used to stay on Downloads).
        if selected_entry(s) != "home":
            raise StepFailed(f"back online, the rail's highlight is on {selected_entry(s)}, not on Home, the tab shown "
                             "(back-02-home-keys.png)")
        lives_on(s, "after the first return")
    with s.step("after the return the wide rail has the focus on Home; Right moves it into the home"):
        if not rail_is_wide(s):
            raise StepFailed("the rail does not hold the focus after the return")
        s.key("Right")
        s.wait_for("the rail narrows", lambda: not rail_is_wide(s))
        s.wait_settled("back in the home", ignore=HOME_IGNORE)
        s.screenshot("back-03-home-content")

    with s.step("by mouse: the server stops again; a click on a card finds it gone, the program goes offline"):
        since = len(s.app_output())
        stop_server(s, fake)
        s.click(*HOME_CARD)
        s.move_mouse(*AWAY)

        def click_back():
            s.click(*BACK_ARROW)
            s.move_mouse(*AWAY)

        goes_offline(s, since, "back-04-offline-mouse", click_back, home_icon)
    with s.step("the server answers again: the home returns a second time and the program lives"):
        since = len(s.app_output())
        fake = start_server_again(s, fake)
        comes_back(s, since, "back-05-home-mouse", home_icon)
        lives_on(s, "after the second return")
    with s.step("a click on a home card opens its page"):
        before = s.grab()
        s.click(*HOME_CARD)
        s.move_mouse(*AWAY)
        s.wait_changed("the card's page opens", before)
        s.wait_settled("the page settles", timeout=30)
        s.screenshot("back-06-card-page")


SCENARIOS = {
    "offline_and_back": scenario_offline_and_back,
}
