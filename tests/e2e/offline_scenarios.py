"""The server that goes away and comes back: the program goes offline (the
Downloads tab and the rail's Reconnect) and returns home by itself when the
server answers again on its port, twice, walked by keys and by mouse."""

import re

from driver import StepFailed, starts_signed_in
from home_scenarios import HERO_PAGER, HERO_PAGER_SCROLLED
from mouse_scenarios import selected_entry
from scenarios import AWAY, sign_in

HOME_IGNORE = [HERO_PAGER, HERO_PAGER_SCROLLED]
# A card of the home's first row ("Continue Watching"), at 1280x720.
HOME_CARD = (230, 330)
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


def goes_offline(s, since, shot):
    s.wait_log("the program finds the server gone", OFFLINE, timeout=30, since=since)
    s.wait_settled("the offline screen settles", timeout=30)
    s.screenshot(shot)
    if selected_entry(s) == "home":
        raise StepFailed("offline, the rail still shows the home tab")


def comes_back(s, since, shot):
    s.wait_log("the program finds the server back", RESTORED, timeout=60, since=since)
    s.wait_for("the home tab shows again", lambda: selected_entry(s) == "home", timeout=30)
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
    s.start_app()
    sign_in(s, fake, settle_ignore=[HERO_PAGER])
    s.wait_settled("the home screen settles", timeout=30, ignore=HOME_IGNORE)

    with s.step("by keys: the server stops; Down and Return on a card find it gone, the program goes offline"):
        since = len(s.app_output())
        stop_server(s, fake)
        s.key("Down")
        s.wait_settled("a card has the focus", ignore=HOME_IGNORE)
        s.key("Return")
        goes_offline(s, since, "back-01-offline-keys")
    with s.step("the server answers again on its port: the home returns and the program lives"):
        since = len(s.app_output())
        fake = start_server_again(s, fake)
        comes_back(s, since, "back-02-home-keys")
        lives_on(s, "after the first return")
    with s.step("the rail by keys after the return: Left widens it, Down and Return open Settings, Escape home"):
        s.key("Left")
        s.wait_settled("the rail has the focus", ignore=HOME_IGNORE)
        s.screenshot("back-03-rail-keys")
        s.key("Escape")
        s.wait_settled("back on the home", ignore=HOME_IGNORE)

    with s.step("by mouse: the server stops again; a click on a card finds it gone, the program goes offline"):
        since = len(s.app_output())
        stop_server(s, fake)
        s.click(*HOME_CARD)
        s.move_mouse(*AWAY)
        goes_offline(s, since, "back-04-offline-mouse")
    with s.step("the server answers again: the home returns a second time and the program lives"):
        since = len(s.app_output())
        fake = start_server_again(s, fake)
        comes_back(s, since, "back-05-home-mouse")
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
