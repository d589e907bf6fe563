"""The watch-together signs in the player: a host in a room plays a film; the
session pill shows in the controls' top bar, Up from the timeline reaches it,
Return opens the session menu with the room's code, Return on the code copies
it (the success snack bar shows, the menu stays) and Escape closes the menu;
the controls then hide by themselves again."""

import json
import os
import subprocess

from driver import RELAY_PYTHON, StepFailed, log, starts_signed_in
from scenarios import MOVIE_ID, open_search, play_from_detail, sign_in, wait_detail
from watch_together_lobby_scenarios import create_room_from_home, leave_page

FLOOD_PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support", "wt_flood_peer.py")
FLOOD_SECONDS = 10
FLOOD_RATE = 1000
# The participant notices stack down the middle from the top, 32 px a
# notice; below this box's top a fifth one would show (the picture there is
# the test film's yellow and blue bars, with no white of its own).
BELOW_FOUR_NOTICES = (596, 250, 684, 560)


def white_pixels(image, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2)
               if min(image.pixel(x, y)) > 200)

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


def host_plays_the_film_in_a_room(s, prefix=""):
    """Signs in with the relay seeded, creates a room from the home, then
    plays the film from its page found by search. Returns the relay and the
    room's code."""
    fake = s.start_fake()
    relay = s.start_relay()
    s.seed_relay(relay.url())
    s.start_app()
    sign_in(s, fake)
    code = create_room_from_home(s, relay, f"{prefix}lobby-create")
    log(f"room {code}")
    leave_page(s, f"{prefix}home-in-room")
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, f"{prefix}film-detail")
    play_from_detail(s, fake, MOVIE_ID, f"{prefix}film-playing")
    return relay, code


@starts_signed_in
def scenario_watch_together_player_pill(s):
    host_plays_the_film_in_a_room(s)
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


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise StepFailed("the program's resident memory cannot be read")


@starts_signed_in
def scenario_watch_together_flood(s):
    """A host in a room plays a film; a hostile guest joins and sends a
    thousand sync messages a second for ten seconds (leave, join, state
    request and clock ping in turn). The host answers them at a
    participant's pace, not one for one (the relay's log counts what it sent
    the guest), shows the guest's comings and goings a few times, not
    stacked over the film, keeps its memory, and answers keys."""
    relay, code = host_plays_the_film_in_a_room(s, "flood-")
    before_kib = resident_kib(s.app.pid)
    relay_base = relay.url().replace("http://", "ws://", 1)
    with s.step(f"a guest joins room {code} and sends {FLOOD_RATE} messages a second for {FLOOD_SECONDS} s"):
        peer = subprocess.Popen([RELAY_PYTHON, FLOOD_PEER, "--relay", relay_base + "/relay", "--room", code,
                                 "--seconds", str(FLOOD_SECONDS), "--rate", str(FLOOD_RATE)],
                                stdout=subprocess.PIPE, stderr=open(os.path.join(s.out, "flood-peer.stderr"), "wb"),
                                text=True)
        s.wait_for("the relay has passed on half the flood",
                   lambda: len([f for f in relay.frames("in", "broadcast") if str(f.get("peer", "")).startswith(
                       "flood-")]) >= FLOOD_SECONDS * FLOOD_RATE // 2, timeout=60)
        s.screenshot("flood-during")
        stacked = white_pixels(s.image(), BELOW_FOUR_NOTICES)
        if stacked > 20:
            raise StepFailed(f"the guest's comings and goings stack over the film ({stacked} white pixels of notice "
                             "text below the fourth notice)")
        out, _ = peer.communicate(timeout=120)
        result = json.loads(out.strip().splitlines()[-1]) if out.strip() else {}
        log(f"the flood peer: {result}")
        if not result.get("joined"):
            raise StepFailed(f"the flood peer did not join the room: {result}")
        s.assert_alive()
        s.screenshot("flood-after")
    with s.step("the host answered the guest at a participant's pace: a few states and pongs, not thousands"):
        flooder = result["peer"]
        answers = [f for f in relay.payloads("out") if f.get("peer") == flooder]
        kinds = {}
        for answer in answers:
            kind = answer["message"].get("t") if isinstance(answer["message"], dict) else None
            kinds[kind] = kinds.get(kind, 0) + 1
        log(f"{len(answers)} messages to the guest for its {result['sent']}: {kinds}")
        if len(answers) > 200:
            raise StepFailed(f"the host answered {len(answers)} of the guest's {result['sent']} messages: {kinds}")
    with s.step("the host's memory stays within 1.5 times what it held before the flood"):
        after_kib = resident_kib(s.app.pid)
        log(f"resident memory {before_kib} KiB before the flood, {after_kib} KiB after")
        if after_kib > 1.5 * before_kib:
            raise StepFailed(f"the host grew from {before_kib} to {after_kib} KiB")
    with s.step("the host answers keys: Tab brings the controls back over the film"):
        s.key("Tab")
        s.wait_for("the control panel shows", lambda: scrimmed(s.image()), timeout=10)
        s.screenshot("flood-controls")


SCENARIOS = {
    "watch_together_player_pill": scenario_watch_together_player_pill,
    "watch_together_flood": scenario_watch_together_flood,
}
