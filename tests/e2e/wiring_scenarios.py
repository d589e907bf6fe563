"""Scenarios of what connects the program's parts: an expired sign-in shown
and mended, the network followed, a dead server address left behind, the
add-server screen's labelled fields.

They share the walking steps of scenarios.py and start the fake with its
control file (tests/e2e/fake_servers_main.cpp: "revoke", "close-port PORT",
"lie-lists N").
"""

import json
import os
import re
import sqlite3
import subprocess

from driver import Fake, StepFailed, log
from scenarios import PASSWORD, USER, sign_in, wait_main_screen

# Where things are at 1280x720 (the main screen's content starts right of
# the 80-wide rail), estimated from the layout.
BANNER_PROBE = (80, 2, 1280, 40)  # the strip above the tabs
SIGN_IN_AGAIN = (1180, 24)  # "Sign in again" at the strip's right end
SIGN_IN_LOGO = (380, 262, 476, 356)  # the first start's round blue logo
URL_LABEL_PROBE = (42, 66, 108, 79)  # "Server URLs" above the address field's text
URL_ICON_PROBE = (12, 83, 32, 102)  # the address field's icon


def start_fake(s, *extra):
    """A fake like Session.start_fake, with a control file and extra options."""
    index = len(s.fakes)
    path = os.path.join(s.out, f"fake-{index}-jellyfin.jsonl")
    control = os.path.join(s.out, f"fake-{index}-control.txt")
    open(control, "w").close()
    proc = subprocess.Popen(
        [s.args.fake, "--library", s.args.library, "--media", s.args.media, "--dialect", "jellyfin", "--log", path,
         "--control", control, *extra],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(s.out, f"fake-{index}.stderr"), "wb"),
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    fake = Fake(proc, path)
    fake.control = control
    s.fakes.append(fake)
    s.wait_for("the fake server listens", lambda: fake.url() is not None, timeout=30, check_app=False)
    log(f"fake jellyfin server at {fake.url()}")
    return fake


def command(s, fake, line, event):
    since = len(fake.events(event))
    with open(fake.control, "a") as f:
        f.write(line + "\n")
    s.wait_for(f"the fake takes \"{line}\"", lambda: len(fake.events(event)) > since, check_app=False)


def second_url(fake):
    for line in fake.lines():
        if line["event"] == "listening-second":
            return line["url"]
    return None


class TypedAddresses:
    """A fake as sign_in sees it, with more than one address typed."""

    def __init__(self, fake, text):
        self.fake, self.text = fake, text

    def url(self):
        return self.text

    def requests(self):
        return self.fake.requests()


def sqlite_files(s):
    """The SQLite databases below the program's home."""
    # The data folder is below the hidden ".local", which glob's "**" skips.
    paths = (os.path.join(folder, name) for folder, _, names in os.walk(s.home) for name in names)
    for path in paths:
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            if f.read(16) == b"SQLite format 3\x00":
                yield path


def stored_connection(s):
    """The Jellyfin connection the program stored (its configuration)."""
    for path in sqlite_files(s):
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
        try:
            rows = db.execute("SELECT config_json FROM connections WHERE kind = 'jellyfin'").fetchall()
        except sqlite3.Error:
            continue
        finally:
            db.close()
        if rows:
            return json.loads(rows[0][0])
    raise StepFailed("no stored Jellyfin connection found")


def strip_mean(image, box):
    return image.mean(*box)


def is_logo(rgb):
    r, g, b = rgb
    return b > 150 and b > r + 60


def is_banner(rgb):
    r, g, b = rgb
    return r > 25 and r > g + 12 and r > b + 12


def restart(s, fake, what):
    s.stop_app()
    since = len(fake.requests())
    s.start_app()
    s.wait_request(fake, what, "GET", r"^/Users/Me$", since=since, timeout=30)
    s.wait_settled("the main screen settles", timeout=30)
    return since


# --- scenarios ------------------------------------------------------------


def scenario_expired_sign_in(s):
    """A revoked token: the next start shows the banner above the tabs;
    "Sign in again" leads through the sign-in back to a working main screen."""
    fake = start_fake(s)
    s.start_app()
    sign_in(s, fake)
    with s.step("no banner while the sign-in holds"):
        if is_banner(strip_mean(s.image(), BANNER_PROBE)):
            raise StepFailed("a banner shows though nothing expired")
    with s.step("the server revokes the token; the next start shows \"Session expired\""):
        command(s, fake, "revoke", "revoked")
        since = restart(s, fake, "the second start checks the user")
        s.wait_request(fake, "the revoked token is refused", "GET", r"^/Users/Me$", since=since)
        s.wait_for("the banner shows above the tabs", lambda: is_banner(strip_mean(s.image(), BANNER_PROBE)),
                   timeout=20)
        s.screenshot("expired-01-banner")
    with s.step("\"Sign in again\" opens the add-connection screen"):
        before = s.grab()
        s.click(*SIGN_IN_AGAIN)
        s.wait_changed("the add-connection screen opens", before)
        s.screenshot("expired-02-add-connection")
    with s.step("its Jellyfin card signs in again with a new token"):
        s.key("Down", "Down")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the server screen opens", before)
        since = len(fake.requests())
        s.type_text(fake.url())
        s.key("Return")
        s.wait_request(fake, "the server is asked who it is", "GET", r"^/System/Info/Public$", since=since)
        s.wait_settled("the user form shows")
        s.type_text(USER)
        s.key("Tab")
        s.type_text(PASSWORD)
        s.key("Return")
        s.wait_request(fake, "the program signs in", "POST", r"^/Users/AuthenticateByName$", since=since,
                       timeout=20)
    with s.step("back on the main screen the banner is gone and the libraries load"):
        s.wait_for("the banner goes", lambda: not is_banner(strip_mean(s.image(), BANNER_PROBE)), timeout=30)
        s.wait_settled("the main screen settles", timeout=30)
        s.screenshot("expired-03-signed-in-again")


def scenario_network_monitoring(s):
    """Once a server is online the manager follows the offline mode's network
    reading instead of running without a connectivity source."""
    fake = start_fake(s)
    s.start_app()
    sign_in(s, fake)
    with s.step("network monitoring starts with a connectivity source"):
        s.wait_log("monitoring starts", r"Starting network monitoring for all servers", timeout=20)
        if "Connectivity monitoring unavailable" in s.app_output():
            raise StepFailed("the manager has no connectivity source")


def scenario_dead_address(s):
    """A server typed with two addresses: when the one in use dies, the next
    start races to the other and stores it first, so the start after that
    begins there."""
    fake = start_fake(s, "--second-address")
    other = second_url(fake)
    s.start_app()
    sign_in(s, TypedAddresses(fake, f"{fake.url()}, {other}"))
    with s.step("both addresses are stored"):
        s.stop_app()
        stored = stored_connection(s)
        log(f"stored: {stored.get('baseUrl')} {stored.get('baseUrls')}")
        if sorted(stored.get("baseUrls", [])) != sorted([fake.url(), other]):
            raise StepFailed(f"stored addresses {stored.get('baseUrls')}")
        active = stored["baseUrl"]
        alive = other if active == fake.url() else fake.url()
    with s.step("the address in use dies; the next start reaches the other"):
        command(s, fake, "close-port " + active.rsplit(":", 1)[1], "closed")
        since = len(fake.requests())
        s.start_app()
        wait_main_screen(s, TypedAddresses(fake, alive), "dead-address-01-main-screen")
        if not any(r["path"].endswith("Views") for r in fake.requests()[since:]):
            raise StepFailed("the libraries were not asked for")
    with s.step("the live address is stored first"):
        s.stop_app()
        stored = stored_connection(s)
        log(f"stored: {stored.get('baseUrl')} {stored.get('baseUrls')}")
        if stored.get("baseUrl") != alive or stored.get("baseUrls", [None])[0] != alive:
            raise StepFailed(f"stored {stored.get('baseUrl')} {stored.get('baseUrls')}, not {alive} first")
        s.start_app()
        s.wait_request(fake, "a third start reaches the server", "GET", r"Views$", since=since, timeout=30)


def scenario_server_goes_away(s):
    """A server that stops while the program runs: its port refuses, the
    next request fails as refused (not as a connect time-out), and the
    health probe shows the server offline within seconds."""
    fake = start_fake(s)
    s.start_app()
    sign_in(s, fake)
    with s.step("the server stops; a request to it fails as refused and the server shows offline within seconds"):
        since = len(s.app_output())
        command(s, fake, "close-port " + fake.url().rsplit(":", 1)[1], "closed")
        # A key that makes the program ask the server for something.
        s.key("Down", "Return")
        s.wait_log("the health probe marks the server offline", r"Health probe confirmed \S+ offline", timeout=15,
                   since=since)
        output = s.app_output()[since:]
        if re.search(r"connect timed out", output):
            raise StepFailed("a refused connection was reported as a connect time-out")
        s.wait_settled("the failed page settles", timeout=20)
        s.screenshot("gone-01-offline")
    with s.step("Back on the home screen the program is offline"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the home shows again", before)
        s.screenshot("gone-02-home-offline")


def scenario_server_field_labels(s):
    """The add-server screen's address field shows "Server URLs" on its outline
    and its icon."""
    fake = start_fake(s)
    s.start_app()
    with s.step("the Jellyfin server screen opens with its address field focused"):
        s.key("Down", "Down", "Down")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the server screen opens", before)
        s.screenshot("labels-01-server-screen")
    with s.step("the field's label and icon are drawn"):
        image = s.image()
        if max(image.mean(*URL_LABEL_PROBE)) < 20:
            raise StepFailed("no label on the address field's outline")
        if max(image.mean(*URL_ICON_PROBE)) < 20:
            raise StepFailed("no icon in the address field")
    sign_in_rest = TypedAddresses(fake, fake.url())
    with s.step("the typed address replaces the hint; the label stays"):
        s.type_text(sign_in_rest.url())
        s.wait_settled("the text shows")
        s.screenshot("labels-02-typed")
        if max(s.image().mean(*URL_LABEL_PROBE)) < 20:
            raise StepFailed("the label went with the text")


def return_and_settle(s, what, shot):
    """Return on the focused button; waits until `what` shows and settles."""
    before = s.grab()
    s.key("Return")
    s.wait_changed(f"{what} opens", before)
    s.wait_settled(f"{what} settles", timeout=30)
    s.screenshot(shot)


def start_on_failure_view(s, what, pattern, shot):
    """Starts the program, whose start-up failure (`what`, told in its log by
    `pattern`) shows the failure view."""
    s.start_app()
    s.wait_log(what, pattern, timeout=30)
    s.wait_settled("the failure view settles", timeout=30)
    s.screenshot(shot)


def repair_by_keys(s, folder, before_files, shots):
    """On the failure view: Tab to Retry and Shift+Tab back to "Repair
    storage", Return on it opens the repair dialog, Tab and Return on Repair
    repair; the shots of the dialog and the outcome. Returns the copies the
    repair kept in `folder` (".corrupt-" names not among `before_files`)."""
    s.key("Tab")
    s.wait_settled("the focus moves to Retry")
    s.key("shift+Tab")
    s.wait_settled("the focus is back on Repair storage")
    return_and_settle(s, "the repair dialog", shots[0])
    s.key("Tab")
    s.wait_settled("the focus moves to Repair")
    return_and_settle(s, "the repair's outcome", shots[1])
    kept = [name for name in os.listdir(folder) if ".corrupt-" in name and name not in before_files]
    log(f"set aside: {kept}")
    return kept


def scenario_damaged_database(s):
    """A database damaged between two starts: the start-up failure view offers
    "Repair storage", which keeps the damaged file aside and starts fresh."""
    fake = start_fake(s)
    s.start_app()
    sign_in(s, fake)
    with s.step("the database is damaged while the program is closed"):
        s.stop_app()
        # The program's own database; the IPTV engine's "iptv.db" keeps a
        # damaged file aside by itself and has its own cases.
        found = [p for p in sqlite_files(s) if os.path.basename(p) != "iptv.db"]
        databases = [p for p in found if p.endswith(".db") or p.endswith(".sqlite")] or found
        if not databases:
            raise StepFailed("no database found below the program's home")
        # The write-ahead log holds the newest pages, page 1 among them, so
        # it is damaged too.
        for path in databases + [p + "-wal" for p in databases if os.path.exists(p + "-wal")]:
            size = os.path.getsize(path)
            with open(path, "r+b") as f:
                f.write(os.urandom(max(size, 4096)))
            log(f"damaged {path} ({size} bytes)")
        before_files = set(os.listdir(os.path.dirname(databases[0])))
    with s.step("the next start shows the failure view with \"Repair storage\""):
        start_on_failure_view(s, "the start-up failure names the database", r"(?i)database",
                              "damaged-01-failure-view")
    with s.step("Repair storage by keys, then Repair, keeps the damaged file aside"):
        folder = os.path.dirname(databases[0])
        kept = repair_by_keys(s, folder, before_files, ("damaged-02-repair-dialog", "damaged-03-repaired"))
        if not kept:
            raise StepFailed(f"no copy of the damaged file beside it (folder holds {sorted(os.listdir(folder))})")
    with s.step("Close starts anew at the sign-in screen, the sign-ins having gone with the database"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the outcome closes", before)
        s.wait_for("the sign-in screen shows its logo", lambda: is_logo(s.image().mean(*SIGN_IN_LOGO)), timeout=30)
        s.wait_settled("the sign-in screen settles", timeout=30)
        s.screenshot("damaged-04-sign-in")


SCENARIOS = {
    "wiring_expired_sign_in": scenario_expired_sign_in,
    "wiring_network_monitoring": scenario_network_monitoring,
    "wiring_dead_address": scenario_dead_address,
    "wiring_server_field_labels": scenario_server_field_labels,
    "wiring_server_goes_away": scenario_server_goes_away,
    "wiring_damaged_database": scenario_damaged_database,
}
