"""Walks of the live TV tab over a Plex server with a DVR."""

from driver import StepFailed
from home_scenarios import write_library
from plex_scenarios import sign_in_with_plex
from scenarios import AWAY, rail_is_wide

PROVIDER = "tv.plex.providers.epg.xmltv:7"
# The DVR's tuner carries three of the provider's four channels.
LIVE_TV = {
    "provider": PROVIDER,
    "dvr": {"key": "7", "uuid": "dvr-e2e", "lineup": f"lineup://{PROVIDER}/e2e#Antenna", "lineupTitle": "E2E Antenna",
            "ChannelMapping": [{"channelKey": key, "enabled": "1" if key != "c4" else "0"}
                               for key in ("c1", "c2", "c3", "c4")]},
    "channels": [{"key": key, "identifier": key, "callSign": sign, "title": title, "channelVcn": number}
                 for key, sign, title, number in (("c1", "TEN", "Channel Ten", "10"), ("c2", "NINE", "Nine", "9"),
                                                  ("c3", "SUB", "Sub Two", "2.1"), ("c4", "OFF", "Off Air", "4"))],
}
# The live TV tab at 1280x720: its chips in the app bar, and the page under it.
CHIPS = (100, 12, 620, 52)
PAGE = (100, 80, 1270, 700)


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def scenario_livetv_tabs(s):
    """A Plex server with a DVR: the rail offers Live TV; the keys open it,
    its Guide, What's On and Recordings chips show, What's On reads the
    server's hubs, and the chips walk back to the rail."""
    write_library(s, "library-livetv.json", lambda library: library.update(liveTv=LIVE_TV))
    fake = s.start_fake("plex")
    listening = fake.listening()
    s.app_env = {"ZORVAN_TEST_PLEX_HOSTS": listening["account"], "ZORVAN_TEST_CA_FILE": listening["ca"]}
    s.start_app()
    sign_in_with_plex(s, fake)
    with s.step("the program finds the server's DVR"):
        s.wait_request(fake, "the live TV check reads the DVRs", "GET", r"^/livetv/dvrs$", timeout=30)
        s.move_mouse(*AWAY)
        s.wait_settled("the main screen settles")
    with s.step("Left moves the focus into the rail; Down reaches Live TV; Return opens it"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * 3)
        s.wait_settled("the rail settles")
        s.screenshot("livetv-01-rail")
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the screen reads the DVR's channels", "GET",
                       rf"^/{PROVIDER}/lineups/dvr/channels$", since=since, timeout=20)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the live TV tab settles")
        s.screenshot("livetv-02-guide")
    with s.step("the app bar shows the three tab chips"):
        if light(s, CHIPS) < 120:
            raise StepFailed("no tab chips in the app bar")
    with s.step("Up reaches the chips; Right selects What's On, which reads the server's hubs"):
        since = len(fake.requests())
        before = s.grab()
        s.key("Up", "Right")
        s.wait_changed("What's On shows", before)
        s.wait_request(fake, "What's On reads the discovery hubs", "GET", rf"^/{PROVIDER}/hubs/discover$",
                       since=since, timeout=20)
        s.wait_settled("What's On settles")
        s.screenshot("livetv-03-whats-on")
        if light(s, PAGE) < 120:
            raise StepFailed("What's On draws nothing")
    with s.step("Right selects Recordings; Left twice walks back to the Guide"):
        before = s.grab()
        s.key("Right")
        s.wait_changed("Recordings shows", before)
        s.wait_settled("Recordings settles")
        s.screenshot("livetv-04-recordings")
        before = s.grab()
        s.key("Left", "Left")
        s.wait_changed("the Guide shows again", before)
        s.wait_settled("the Guide settles")
        s.screenshot("livetv-05-guide-again")
    with s.step("Left on the first chip moves the focus into the rail"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.screenshot("livetv-06-rail-again")


SCENARIOS = {
    "livetv_tabs": scenario_livetv_tabs,
}
