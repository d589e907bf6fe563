"""Two programs watch together through the loopback test relay: the host
creates a room in the lobby, the guest (a second program with a home and a
display of its own, its wall clock 3.7 s ahead, its monotonic clock not)
joins it by the room's code, the host plays a film, the guest's player opens
the same film by itself, and when the host leaves its player the guest's
player closes too. Both programs use the one loopback media server."""

from driver import StepFailed, bars_seen, log
from scenarios import MOVIE_ID, open_search, play_from_detail, sign_in, wait_detail

GUEST_CLOCK_AHEAD_S = 3.7


def room_code(relay):
    """The code of the room the relay created, or None."""
    for line in relay.frames("out", "created"):
        code = (line["frame"] or {}).get("sessionId")
        if code:
            return code
    return None


def peer_of(relay, kind, code):
    """The peer id that announced `kind` ("create", "join") for the room."""
    for line in relay.frames("in", kind):
        frame = line["frame"] or {}
        if frame.get("sessionId") == code:
            return frame.get("peerId")
    return None


def messages_from(relay, peer_id, message_type=None):
    """The sync messages the relay took from `peer_id`, each with the relay's wall time."""
    return [p for p in relay.payloads("in")
            if p.get("peer") == peer_id and (message_type is None or p["message"].get("t") == message_type)]


def playback_infos(fake, since=0):
    return [r for r in fake.requests()[since:]
            if r["method"] == "POST" and r["path"].endswith(f"/Items/{MOVIE_ID}/PlaybackInfo")]


def scenario_watch_together(s):
    from watch_together_lobby_scenarios import create_room_from_home, join_room_from_home, leave_page

    fake = s.start_fake()
    relay = s.start_relay()
    s.seed_relay(relay.url())
    guest = s.start_peer("guest", clock_offset_s=GUEST_CLOCK_AHEAD_S)
    guest.seed_relay(relay.url())

    s.start_app()
    sign_in(s, fake)
    guest.start_app()
    sign_in(guest, fake)

    create_room_from_home(s, relay)
    code = room_code(relay)
    if not code:
        raise StepFailed("the relay created no room")
    host_id = peer_of(relay, "create", code)
    log(f"room {code}, host {host_id}")

    join_room_from_home(guest, relay, code)
    with s.step("the guest is in the host's room"):
        guest_id = s.wait_for("the guest announces itself in the room",
                              lambda: peer_of(relay, "join", code), timeout=20)
        s.wait_for("the relay tells the host of the guest",
                   lambda: any((l["frame"] or {}).get("peerId") == guest_id
                               for l in relay.frames("out", "peerJoined")), timeout=20)
        log(f"guest {guest_id}")

    with s.step("the guest's clock runs 3.7 s ahead: its messages carry its own wall time"):
        sent = s.wait_for("a sync message from the guest", lambda: messages_from(relay, guest_id), timeout=20)
        ahead = [(m["message"]["ts"] - m["wall_ms"]) / 1000 for m in sent if isinstance(m["message"].get("ts"), int)]
        log(f"the guest's timestamps run {ahead} s ahead of the relay's clock")
        if not ahead or not all(GUEST_CLOCK_AHEAD_S - 1.0 < a < GUEST_CLOCK_AHEAD_S + 1.0 for a in ahead):
            raise StepFailed(f"the guest's messages are not 3.7 s ahead: {ahead}")

    # The host may leave the room's page and stays in the room; the guest's
    # page stays where it is.
    leave_page(s, "host-home-in-room")
    open_search(s, fake, "Colour")
    with s.step("Down to the film, Return opens its page"):
        since = len(fake.requests())
        s.key("Down", "Return")
        wait_detail(s, fake, MOVIE_ID, since, "host-film-detail")
    since = len(fake.requests())
    play_from_detail(s, fake, MOVIE_ID, "host-film-playing")

    with s.step("the host's player tells the room which film it plays"):
        state = s.wait_for("a state from the host naming the film",
                           lambda: [m for m in messages_from(relay, host_id, "state")
                                    if (m["message"].get("st") or {}).get("rk") == MOVIE_ID], timeout=30)
        log(f"host state: {state[-1]['message']['st']}")

    with s.step("the guest's player opens the host's film by itself"):
        guest.wait_for("the guest asks how to play the film",
                       lambda: len(playback_infos(fake, since)) >= 2, timeout=45)
        guest.wait_bars("the guest's picture shows the film", timeout=30)
        guest.screenshot("guest-film-playing")
        s.screenshot("host-while-guest-plays")
        status = s.wait_for("the guest reports the film to the host",
                            lambda: [m for m in messages_from(relay, guest_id, "status")
                                     if (m["message"].get("su") or {}).get("mk", "").endswith(":" + MOVIE_ID)],
                            timeout=30)
        log(f"guest status: {status[-1]['message']['su']}")

    with s.step("the host leaves its player: the guest's player closes too"):
        s.key("Escape", "Escape", "Escape")
        s.wait_for("the host's picture goes", lambda: bars_seen(s.image()) < 3, timeout=20)
        s.wait_for("the host tells the room it left the player",
                   lambda: messages_from(relay, host_id, "hostExitedPlayer"), timeout=20)
        guest.wait_for("the guest's picture goes", lambda: bars_seen(guest.image()) < 3, timeout=30)
        guest.wait_settled("the guest's screen settles", timeout=20)
        guest.screenshot("guest-player-closed")
        s.screenshot("host-player-closed")


SCENARIOS = {
    "watch_together": scenario_watch_together,
}
