"""The watch-together page's lobby, walked by keys from the home screen:
Up from the home content reaches the bar's first action, Right its watch-together action, Return
opens the page. The relay's health answer decides the warning card (the
relay's own "ok\\n": none; "OK" or no answer: the card, Create still
usable); the join dialog keeps letters and digits upper-cased, five at most,
cleans a paste by itself and refuses a short code; a created room shows the
in-session view, and ending it brings the lobby back with the room listed;
twenty-one stored rooms keep the twenty newest once a room is entered. A
program without a relay says so and asks nothing."""

import json
import os
import time

from driver import HEIGHT, WIDTH, StepFailed, log, starts_signed_in
from scenarios import sign_in

RECENT_ROOMS_SUFFIX = "_watch_together_recent_rooms"
# The lobby's column: centred, 400 wide, below the app bar.
COLUMN = (WIDTH // 2 - 200, 120, WIDTH // 2 + 200, HEIGHT - 40)
# The paste button at the end of the join dialog's code field.
PASTE_BUTTON = (WIDTH // 2 + 149, 328)
# Where the user menu opens, under the avatar at the bar's right end.
USER_MENU = (WIDTH - 240, 56, WIDTH - 20, 190)


def red_pixels(image, box=COLUMN):
    """How many pixels of the box are the error red of the warning card."""
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            r, g, b = image.pixel(x, y)
            if r > 170 and g < 110 and b < 110:
                count += 1
    return count


def lobby_shows(image, box=COLUMN):
    """Whether the lobby shows: its Create pill, 300 pixels wide or more,
    somewhere in the column, light with the focus and grey without it (the
    room view has no such pill)."""
    x0, y0, x1, y1 = box
    for y in range(y0, y1, 4):
        run = best = 0
        for x in range(x0, x1, 2):
            run = run + 2 if min(image.pixel(x, y)) > 90 else 0
            best = max(best, run)
        if best >= 300:
            return True
    return False


def health_requests(relay):
    return [line for line in relay.lines() if line["event"] == "health"]


def open_lobby(s, shot, relay=None, on_action=False):
    """Up from the home content to the bar's first action (Refresh), Right to
    the watch-together action, Return opens the page; with a relay, its health
    request arrives. Back from the page the focus is on the watch-together
    action again (on_action): Return alone opens it."""
    asked = len(health_requests(relay)) if relay else 0
    walk = "Return on the watch-together action of the home bar opens the page" if on_action else \
        "Up and Right reach the watch-together action of the home bar; Return opens the page"
    with s.step(walk):
        if not on_action:
            s.key("Up", "Up", "Right")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the watch-together page opens", before)
        if relay:
            s.wait_for("the lobby asks the relay for its health", lambda: len(health_requests(relay)) > asked,
                       timeout=15)
        s.wait_settled("the lobby settles")
        s.screenshot(shot)


def leave_page(s, shot):
    """Escape goes back home, the focus on what opened the page."""
    with s.step("Escape leaves the page for the home screen"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the home screen returns", before)
        s.screenshot(shot)


def created_rooms(relay):
    return [line["frame"].get("sessionId") for line in relay.frames("out", "created") if line["frame"]]


def join_frames(relay):
    return [line["frame"] for line in relay.frames("in", "join") if line["frame"]]


def create_room_from_home(s, relay, shot_prefix="lobby-create", on_action=False):
    """From the home screen: the lobby, Create, "Anyone"; the relay creates
    the room and the page shows it (for the two-program walk too)."""
    open_lobby(s, f"{shot_prefix}-01-lobby", relay, on_action)
    made = len(created_rooms(relay))
    with s.step("Return on Create asks who may control; Return on Anyone creates the room"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the control-mode question opens", before)
        s.screenshot(f"{shot_prefix}-02-control-mode")
        s.key("Return")
        s.wait_for("the relay creates a room", lambda: len(created_rooms(relay)) > made, timeout=20)
        s.wait_settled("the room's view settles")
        s.screenshot(f"{shot_prefix}-03-in-session")
    return created_rooms(relay)[-1]


def join_room_from_home(s, relay, code, shot_prefix="lobby-join"):
    """From the home screen: the lobby, Join, the code typed, Return."""
    open_lobby(s, f"{shot_prefix}-01-lobby", relay)
    sent = len(join_frames(relay))
    with s.step(f"Down to Join, Return opens the dialog; typing {code} and Return joins the room"):
        s.key("Down")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the join dialog opens", before)
        s.type_text(code.lower())
        s.screenshot(f"{shot_prefix}-02-code")
        s.key("Return")
        s.wait_for("the relay is asked to join the room",
                   lambda: any(f.get("sessionId") == code for f in join_frames(relay)[sent:]), timeout=20)
        s.wait_settled("the room's view settles")
        s.screenshot(f"{shot_prefix}-03-in-session")


def stored_rooms(s):
    """The profile's stored recent rooms (key, list) from the preference store."""
    with open(s.preferences_path(), encoding="utf-8") as f:
        stored = json.load(f)
    for key, value in stored.items():
        if key.endswith(RECENT_ROOMS_SUFFIX) and isinstance(value, str):
            return key, json.loads(value)
    return None, []


@starts_signed_in
def scenario_watch_together_lobby(s):
    fake = s.start_fake()
    relay = s.start_relay()
    s.seed_relay(relay.url())
    s.start_app()
    sign_in(s, fake)

    open_lobby(s, "lobby-01-healthy", relay)
    with s.step("the relay answers \"ok\\n\": no warning card"):
        if red_pixels(s.image()) > 20:
            raise StepFailed("the lobby shows the warning card for a healthy relay")
    leave_page(s, "lobby-02-home-again")
    with s.step("back on the watch-together action, Left to Refresh, Left again reaches the side rail and Right "
                "goes back to the content"):
        s.wait_settled("the action has the focus")
        on_action = s.grab()
        s.key("Left")
        s.wait_changed("Refresh takes the focus", on_action)
        s.wait_settled("Refresh has the focus")
        on_refresh = s.grab()
        s.key("Left")
        s.wait_changed("the side rail takes the focus", on_refresh)
        s.wait_settled("the rail settles")
        s.screenshot("home-01-rail-from-bar")
        before = s.grab()
        s.key("Right")
        s.wait_changed("the content takes the focus back", before)
        s.wait_settled("the content settles")

    with s.step("Up to Refresh, Right past watch together and the companion remote to the avatar; Return opens "
                "the user menu (Profiles, Settings, Log out); Escape closes it and Down goes back to the content"):
        s.key("Up", "Up", "Right", "Right", "Right")
        s.wait_settled("the avatar has the focus")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the user menu opens", before)
        s.wait_settled("the menu settles")
        s.screenshot("home-02-user-menu")
        if sum(1 for p in s.image().region(*USER_MENU, step=4) if max(p) > 120) < 20:
            raise StepFailed("no user menu under the avatar")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the user menu closes", before)
        s.wait_settled("the bar settles")
        before = s.grab()
        s.key("Down")
        s.wait_changed("the content takes the focus", before)
        s.wait_settled("the content settles")

    relay.control(health_body="OK")
    open_lobby(s, "lobby-03-unhealthy-ok", relay)
    with s.step("the relay answers \"OK\": the warning card shows"):
        s.wait_for("the warning card shows", lambda: red_pixels(s.image()) > 20, timeout=10)
    leave_page(s, "lobby-04-home-again")

    relay.control(health_body="ok\n", health_hang=True)
    open_lobby(s, "lobby-05-pending", relay, on_action=True)
    with s.step("no answer: no card while pending, the card once the five seconds are out"):
        if red_pixels(s.image()) > 20:
            raise StepFailed("the warning card shows while the answer is pending")
        s.wait_for("the warning card shows after the limit", lambda: red_pixels(s.image()) > 20, timeout=15)
        s.screenshot("lobby-06-hang-card")
        relay.control(health_hang=False)

    with s.step("Create stays usable: Return asks who may control; Escape cancels and creates nothing"):
        made = len(created_rooms(relay))
        before = s.grab()
        s.key("Return")
        s.wait_changed("the control-mode question opens", before)
        s.screenshot("lobby-07-control-mode")
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the question closes", before)
        time.sleep(1)
        if len(created_rooms(relay)) != made:
            raise StepFailed("a cancelled question created a room")

    with s.step("Down to Join, Return opens the join dialog"):
        s.key("Down")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the join dialog opens", before)
        s.screenshot("join-01-open")
    sent = len(join_frames(relay))
    with s.step("\"AB12\" and Return: the dialog says the code is too short and asks nothing"):
        s.type_text("ab12")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the validation message shows", before)
        s.screenshot("join-02-too-short")
        time.sleep(1)
        if len(join_frames(relay)) != sent:
            raise StepFailed("a four-character code was sent to the relay")
    with s.step("typing \"ab-12c\" leaves AB12C; a sixth character is refused"):
        s.key(*(["BackSpace"] * 4))
        s.type_text("ab-12c")
        s.type_text("z")
        s.wait_settled("the field settles")
        s.screenshot("join-03-typed-AB12C")
    with s.step("\"x7-k9q\" on the clipboard, the paste button and Return join X7K9Q"):
        s.key(*(["BackSpace"] * 5))
        s.set_clipboard("x7-k9q")
        before = s.grab()
        s.click(*PASTE_BUTTON)
        s.wait_changed("the pasted code shows", before)
        s.wait_settled("the field settles")
        s.screenshot("join-04-pasted-X7K9Q")
        s.key("Return")
        s.wait_for("the relay is asked to join X7K9Q",
                   lambda: any(f.get("sessionId") == "X7K9Q" for f in join_frames(relay)[sent:]), timeout=20)
        # No such room: the lobby says why and stays.
        s.wait_settled("the lobby shows the failure")
        s.screenshot("join-05-no-such-room")
    with s.step("the failed join sent exactly the cleaned code and no other"):
        codes = [f.get("sessionId") for f in join_frames(relay)[sent:]]
        log(f"join codes sent: {codes}")
        if any(c != "X7K9Q" for c in codes):
            raise StepFailed(f"the relay was asked to join {codes}")

    # After the refused join, Escape is to leave the page and the page opened
    # again is to be a fresh lobby.
    with s.step("back home and into a fresh lobby after the refused join"):
        leave_page(s, "lobby-08-home")
        code = create_room_from_home(s, relay, "lobby-create", on_action=True)
    log(f"room {code}")
    with s.step("the host ends the room: Down to End Session, Return, Right and Return on End"):
        # The code row and End Session are the view's two stops: End Session
        # has the focus first.
        before = s.grab()
        s.key("Return")
        s.wait_changed("the end question opens", before)
        s.screenshot("session-01-end-question")
        s.key("Right", "Return")
        s.wait_for("the relay ends the room",
                   lambda: any((l["frame"] or {}).get("type") in ("endSession", "leave")
                               for l in relay.frames("in")), timeout=20)
        # The room's view goes once the relay has answered: the lobby then
        # shows, whatever the screen did while it waited.
        s.wait_for("the lobby returns", lambda: lobby_shows(s.image()))
        s.wait_settled("the lobby settles")
        s.screenshot("session-02-lobby-with-room")
    with s.step("the room is stored for this relay"):
        key, rooms = s.wait_for("the room is stored", lambda: stored_rooms(s)[1] and stored_rooms(s), timeout=10)
        if [r.get("code") for r in rooms] != [code]:
            raise StepFailed(f"stored rooms {rooms}")
    leave_page(s, "lobby-09-home")

    with s.step("with 21 rooms stored, entering one keeps the twenty newest"):
        s.stop_app()
        key, rooms = stored_rooms(s)
        scope = rooms[0]["relayScope"]
        now = int(time.time() * 1000)
        many = [{"code": f"R{i:04d}", "relayScope": scope, "lastUsed": now - 60_000 * (i + 1)} for i in range(21)]
        s.seed_preferences({key: json.dumps(many)})
        s.start_app()
        s.wait_settled("the home screen settles", timeout=40)
    open_lobby(s, "rooms-01-lobby-many", relay)
    with s.step("Down past Create and Join to the newest room; Return enters it"):
        made = len(created_rooms(relay))
        s.key("Down", "Down")
        s.screenshot("rooms-02-first-room-focused")
        s.key("Return")
        s.wait_for("the relay opens the room again", lambda: len(created_rooms(relay)) > made
                   or len(join_frames(relay)) > 0 and join_frames(relay)[-1].get("sessionId") == "R0000",
                   timeout=20)
        s.wait_settled("the room's view settles")
        s.screenshot("rooms-03-in-session")
        s.wait_for("the store keeps twenty rooms", lambda: len(stored_rooms(s)[1]) == 20, timeout=10)
        codes = [r["code"] for r in stored_rooms(s)[1]]
        log(f"stored after entering: {codes}")
        if codes[0] != "R0000" or "R0020" in codes:
            raise StepFailed(f"the stored rooms are {codes}")


@starts_signed_in
def scenario_watch_together_not_configured(s):
    fake = s.start_fake()
    relay = s.start_relay()  # running, but the program is not told of it
    s.start_app()
    sign_in(s, fake)
    open_lobby(s, "unconfigured-01-lobby")
    with s.step("the lobby says Watch Together is not configured and asks no relay"):
        s.wait_for("the not-configured card shows", lambda: red_pixels(s.image()) > 20, timeout=10)
        time.sleep(6)
        if health_requests(relay):
            raise StepFailed("the lobby asked a relay it was not given")
    with s.step("Create and Join do nothing: no dialog dims the page"):
        s.key("Return", "Down", "Return")
        time.sleep(1.5)
        s.screenshot("unconfigured-02-after-keys")
        if red_pixels(s.image()) <= 20:
            raise StepFailed("a key opened something over a lobby without a relay")


SCENARIOS = {
    "watch_together_lobby": scenario_watch_together_lobby,
    "watch_together_not_configured": scenario_watch_together_not_configured,
}
