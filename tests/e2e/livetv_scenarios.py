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
# The player's LIVE badge, shown with its controls.
LIVE_BADGE = (1226, 34, 1264, 54)
PAGE = (100, 80, 1270, 700)
# The guide's time header, right of the channel column.
GUIDE_HEADER = (212, 112, 1270, 136)
# The guide's programme grid, right of the channel column.
GUIDE_GRID = (260, 150, 1270, 400)
# Below the guide's three rows: black, where the player's picture is bright.
BELOW_GUIDE_ROWS = (100, 420, 1270, 660)
# The top edge of the first recording's tile, where its focus border shows.
FIRST_RECORDING_EDGE = (300, 104, 1000, 108)
# The Recordings tab's first tiles.
RECORDING_TILES = (120, 100, 1250, 330)
# From Home along the rail: Libraries, its two rows, then Live TV.
RAIL_DOWNS_TO_LIVE_TV = 4


def light(s, box):
    return max(max(p) for p in s.image().region(*box, step=2))


def live_badge_shows(s):
    """Whether the player's controls show: their red LIVE badge at the top right."""
    red = [p for p in s.image().region(*LIVE_BADGE, step=2) if p[0] > 180 and p[1] < 90 and p[2] < 90]
    return len(red) > 20


def now_line_shows(s):
    """The guide's red now line crosses the time header."""
    return any(r > 200 and g < 90 and b < 90 for r, g, b in s.image().region(*GUIDE_HEADER, step=1))


def scenario_livetv_tabs(s):
    """A Plex server with a DVR: the rail offers Live TV; the keys open its
    Guide, whose grid reads the server's guide; Return on the first channel
    tunes it and the player plays it; Back leaves the player for the guide.
    Up twice reaches the chips: What's On shows the server's hubs, Recordings
    its jobs and rules, Down focuses the first recording and Up leaves it, and
    the chips walk back to the Guide, its now line drawn, and to the rail."""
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
    with s.step("Left moves the focus into the rail; Down reaches Live TV; Return opens the Guide"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.key(*["Down"] * RAIL_DOWNS_TO_LIVE_TV)
        s.wait_settled("the rail settles")
        s.screenshot("livetv-01-rail")
        s.key("Return")
        # The tab's screen loads its channels and guide as the main screen starts.
        s.wait_request(fake, "the screen reads the DVR's channels", "GET",
                       rf"^/{PROVIDER}/lineups/dvr/channels$", timeout=20)
        s.wait_request(fake, "the guide reads the programmes", "GET", rf"^/{PROVIDER}/grid$", timeout=20)
        s.wait_for("the rail narrows again", lambda: not rail_is_wide(s))
        s.wait_settled("the live TV tab settles")
        s.screenshot("livetv-02-guide")
        if light(s, CHIPS) < 120:
            raise StepFailed("no tab chips in the app bar")
        if light(s, GUIDE_GRID) < 120:
            raise StepFailed("the guide draws no programmes")
        if not now_line_shows(s):
            raise StepFailed("the guide draws no now line")
    with s.step("Return on the focused channel tunes it: the player plays the live stream"):
        since = len(fake.requests())
        s.key("Return")
        # Channels go by number: 2.1 (Sub Two) first.
        s.wait_request(fake, "the channel is tuned", "POST", r"^/livetv/dvrs/7/channels/c3/tune$", since=since,
                       timeout=20)
        s.wait_request(fake, "the player reads the live playlist", "GET",
                       r"^/video/:/transcode/universal/start\.m3u8$", since=since, timeout=30)
        s.wait_request(fake, "the player streams the segment", "GET", r"^/livetv/e2e/segment\.mkv$", since=since,
                       timeout=30)
        s.wait_bars("the channel's picture shows", timeout=15)
        s.screenshot("livetv-03-playing")
    with s.step("Back leaves the player for the guide (a first Back hides the controls while they show)"):
        def guide_shows():
            return light(s, BELOW_GUIDE_ROWS) < 40 and light(s, CHIPS) >= 120

        # The controls hide on their own a few seconds after the picture
        # shows; without them, one Back leaves the player.
        s.wait_for("the player's controls hide", lambda: not live_badge_shows(s))
        s.key("Escape")
        s.wait_for("the guide shows again", guide_shows)
        s.wait_settled("the guide settles")
        s.screenshot("livetv-04-guide-after-player")
    with s.step("Up twice reaches the chips; Right selects What's On, which shows the server's hubs"):
        s.key("Up", "Up")
        before = s.grab()
        s.key("Right")
        s.wait_changed("What's On shows", before)
        # What's On read the hubs as the screen started.
        s.wait_request(fake, "What's On reads the discovery hubs", "GET", rf"^/{PROVIDER}/hubs/discover$",
                       timeout=20)
        s.wait_settled("What's On settles")
        s.screenshot("livetv-05-whats-on")
        if light(s, PAGE) < 120:
            raise StepFailed("What's On draws nothing")
    with s.step("Right selects Recordings: the scheduled job and the rule show"):
        since = len(fake.requests())
        before = s.grab()
        s.key("Right")
        s.wait_changed("Recordings shows", before)
        s.wait_request(fake, "Recordings reads the jobs", "GET", r"^/media/subscriptions/scheduled$", since=since,
                       timeout=20)
        s.wait_request(fake, "Recordings reads the rules", "GET", r"^/media/subscriptions$", since=since,
                       timeout=20)
        s.wait_settled("Recordings settles")
        s.screenshot("livetv-06-recordings")
        if light(s, RECORDING_TILES) < 120:
            raise StepFailed("Recordings draws no tiles")
    with s.step("Down moves the focus onto the scheduled recording; Up takes it back to the chips"):
        before = s.grab()
        s.key("Down")
        s.wait_for("the first recording shows the focus border", lambda: light(s, FIRST_RECORDING_EDGE) >= 200)
        s.screenshot("livetv-07-recording-focused")
        s.key("Up")
        s.wait_for("the border goes", lambda: light(s, FIRST_RECORDING_EDGE) < 200)
    with s.step("Left twice walks back to the Guide; Left on the first chip moves the focus into the rail"):
        s.key("Left", "Left")
        s.wait_for("the Guide shows again", lambda: light(s, BELOW_GUIDE_ROWS) < 40 and light(s, GUIDE_GRID) >= 120
                   and not rail_is_wide(s))
        s.wait_settled("the Guide settles")
        s.screenshot("livetv-08-guide-again")
        if not now_line_shows(s):
            raise StepFailed("the guide shown again draws no now line")
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.screenshot("livetv-09-rail-again")


SCENARIOS = {
    "livetv_tabs": scenario_livetv_tabs,
}
