"""The Plex road: a new user signs in with a Plex account by its PIN, the
account's server is found by the connection search, a library is browsed and
a film played.

The fake (zorvan_fake_servers --dialect plex) is a Plex account over HTTPS
with a test CA and a Plex Media Server, both on 127.0.0.1. The program reaches
the account through its test build's hooks: ZORVAN_TEST_PLEX_HOSTS names the
fake account's base and ZORVAN_TEST_CA_FILE its CA (app/main.cpp; a build
without ZORVAN_TEST_HOOKS has neither).
"""

import shutil
import subprocess

from driver import StepFailed, log
from scenarios import FIRST_CARD_INSIDE, FIRST_CARD_TOP, collapsed_rail_shows_no_words, rail_is_wide

MOVIE_ID, MOVIE_SECTION = "movie-bars", "1"
PIN_CODE = "E2EPIN"  # the code of the fake's PIN
# The QR code's white card in the middle of the sign-in body.
QR_CARD = (560, 200, 1100, 620)


def white_share(image, box):
    pixels = list(image.region(*box, step=6))
    return sum(1 for p in pixels if min(p) > 235) / max(len(pixels), 1)


def qr_text(path):
    """What the QR code in the screenshot at `path` says (zbarimg, of zbar-tools)."""
    if shutil.which("zbarimg") is None:
        raise StepFailed("zbarimg is missing: run scripts/install-deps.sh")
    decoded = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True, text=True, timeout=30)
    return decoded.stdout.strip()


def sign_in_with_plex(s, fake):
    with s.step("first start shows the sign-in screen; Down twice moves to \"Show QR Code\""):
        # Down from nothing focuses "Sign in with Plex", the next Down "Show QR Code".
        s.key("Down", "Down")
        s.screenshot("plex-01-show-qr-focused")
    with s.step("Return creates a PIN and shows its QR code"):
        before = s.image()
        s.key("Return")
        s.wait_request(fake, "the program creates a PIN", "POST", r"^/api/v2/pins$", timeout=20)
        s.wait_for("the QR code's white card shows",
                   lambda: white_share(s.image(), QR_CARD) > white_share(before, QR_CARD) + 0.15, timeout=15)
        s.wait_settled("the QR view settles")
        shot = s.screenshot("plex-02-qr-code")
    with s.step("the QR code carries the PIN's code to the account's sign-in page"):
        page = fake.listening()["account"] + "/auth#?"
        said = [qr_text(shot)]

        def qr_names_the_page():
            # On a loaded machine the view can pause long enough mid-fade to
            # look settled, so a code that does not read yet is read again
            # from a fresh screenshot; a code that reads wrong still fails.
            if not said[0]:
                said[0] = qr_text(s.screenshot("plex-02-qr-code"))
            return said[0] != ""

        try:
            s.wait_for("the QR code reads", qr_names_the_page, timeout=10, interval=0.5)
        except StepFailed:
            pass
        text = said[0]
        log(f"the QR code says {text}")
        if not text.startswith(page) or f"&code={PIN_CODE}&" not in text:
            raise StepFailed(f"the QR code says {text!r}, not the sign-in page {page} with the code {PIN_CODE}")
    with s.step("the program polls the PIN; the fake approves it after three checks"):
        s.wait_for("the fake answers a check with the token",
                   lambda: any(e["claimed"] for e in fake.events("pin-check")), timeout=30)
        checks = fake.events("pin-check")
        if [e["claimed"] for e in checks[:4]] != [False, False, False, True]:
            raise StepFailed(f"unexpected PIN checks: {checks}")
    with s.step("the account's user, servers and Home users load"):
        s.wait_request(fake, "the program asks who signed in", "GET", r"^/api/v2/user$", timeout=20)
        s.wait_request(fake, "the program lists the account's servers", "GET", r"^/api/v2/resources$", timeout=20)
        s.wait_request(fake, "the program lists the Home users", "GET", r"^/api/v2/home/users$", timeout=20)
    with s.step("the connection search finds the server at its loopback address"):
        s.wait_request(fake, "the search asks the server who it is", "GET", r"^/identity$", timeout=30)
        s.wait_request(fake, "the search reads the server's root with the token", "GET", r"^/$", timeout=30)
    with s.step("the main screen loads the server's libraries"):
        s.wait_request(fake, "the main screen asks for the libraries", "GET", r"^/library/sections$", timeout=30)
        s.wait_settled("the main screen settles", timeout=30)
        s.screenshot("plex-03-main-screen")


def scenario_plex(s):
    fake = s.start_fake("plex")
    listening = fake.listening()
    s.app_env = {"ZORVAN_TEST_PLEX_HOSTS": listening["account"], "ZORVAN_TEST_CA_FILE": listening["ca"]}
    s.start_app()
    with s.step("the test build's hooks point the program at the fake account"):
        # The log masks the middle of an address: "https://127.x.x.1:PORT".
        port = listening["account"].rsplit(":", 1)[1]
        s.wait_log("the program names the fake's account API", rf"Plex account API is at https://127\.\S*:{port}/",
                   timeout=5)
    s.screenshot("plex-00-first-start")
    sign_in_with_plex(s, fake)
    with s.step("Left moves the focus into the rail, which widens"):
        s.key("Left")
        s.wait_for("the rail widens while it has the focus", lambda: rail_is_wide(s))
        s.wait_settled("the wide rail settles")
        s.screenshot("plex-04-rail-focused")
    with s.step("Down twice and Return open the Movies library"):
        s.key("Down", "Down")
        s.screenshot("plex-05-rail-movies-focused")
        s.key("Return")
        # The home tab may have loaded the library's hubs already.
        s.wait_request(fake, "the library's hubs load", "GET", rf"^/hubs/sections/{MOVIE_SECTION}$", timeout=20)
        # The library's first card covers where rail_is_wide looks: narrow, the
        # rail shows no words beside its icons.
        s.wait_for("the rail narrows again", lambda: collapsed_rail_shows_no_words(s))
        s.wait_settled("the library page settles")
        s.screenshot("plex-06-movies")
    with s.step("Up, Right and Down open the Browse tab and reach its chips"):
        since = len(fake.requests())
        s.key("Up", "Right")
        s.wait_request(fake, "the Browse tab asks for the library's items", "GET",
                       rf"^/library/sections/{MOVIE_SECTION}/all$", since=since, timeout=20)
        s.wait_for("the Browse grid's first card shows", lambda: max(s.image().mean(*FIRST_CARD_INSIDE)) > 8,
                   timeout=10)
        s.wait_settled("the Browse grid settles")
        s.key("Down")
        s.wait_settled("the Browse tab settles")
        s.screenshot("plex-07-browse")
    with s.step("Down reaches the grid's first card: its focus border shows"):
        before = s.image()
        s.key("Down")
        s.wait_for("the first card shows the focus",
                   lambda: s.image().mean(*FIRST_CARD_TOP) != before.mean(*FIRST_CARD_TOP), timeout=10)
        s.wait_settled("the focused card settles")
        s.screenshot("plex-08-first-card")
    with s.step("Return opens the film's detail page"):
        since = len(fake.requests())
        s.key("Return")
        s.wait_request(fake, "the detail page asks for the film", "GET", rf"^/library/metadata/{MOVIE_ID}$",
                       since=since, timeout=20)
        s.wait_settled("the detail page settles")
        s.screenshot("plex-09-detail")
    with s.step("Play streams the film's file with byte ranges"):
        since = len(fake.requests())
        s.key("Return")
        ranged = s.wait_request(fake, "the player reads the file", "GET", r"^/library/parts/\d+/", since=since,
                                timeout=30)
        log(f"first read of the file: range {ranged.get('range')}")
    with s.step("the picture is visible within 5 s"):
        try:
            s.wait_bars("the test clip's colour bars show", timeout=5)
        finally:
            s.screenshot("plex-10-playing")
    with s.step("the player reports the playback to the server"):
        s.wait_request(fake, "a timeline report that it plays", None, r"^/:/timeline$", since=since,
                       query={"ratingKey": MOVIE_ID, "state": "playing"}, timeout=30)
        if not any(r.get("range") for r in fake.requests()[since:] if r["path"].startswith("/library/parts/")):
            raise StepFailed("the player read the file without a byte range")
    with s.step("Escape twice leaves the player: the fake sees the stop"):
        since = len(fake.requests())
        s.key("Escape", "Escape")
        stop = s.wait_request(fake, "the stop report", None, r"^/:/timeline$", since=since,
                              query={"ratingKey": MOVIE_ID, "state": "stopped"}, timeout=20)
        if int(stop["query"].get("time", "0")) <= 0:
            raise StepFailed(f"the stop report has no position: {stop['query']}")


SCENARIOS = {
    "plex": scenario_plex,
}
