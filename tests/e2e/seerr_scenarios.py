"""Walks of the Seerr connection on the Services settings screen, over the
loopback Seerr server of the fake (--seerr). The steps are functions of their
own for the request walks to reuse."""

import contextlib
import os
import socket
import threading

from driver import StepFailed, starts_signed_in
from scenarios import sign_in
from tracker_scenarios import light, open_services, status_width

# The Seerr row is the services screen's sixth, below the five trackers; the
# focus starts on the first.
DOWNS_TO_SEERR = 5
# Seerr's status line (the sixth row's second line; rows are 45 px apart) and
# how wide "Connected as @Viewer" draws there at least ("Not connected" stops
# short of it).
SEERR_STATUS = (352, 338, 940, 353)
CONNECTED_AS_MIN_WIDTH = 120
NOT_CONNECTED_MAX_WIDTH = 110
# The page's content, 720 wide in the middle, where its fields and rows draw.
PAGE_BODY = (280, 90, 1000, 460)


def seerr_fake(s, fake):
    """The fake's Seerr server, which it announces after its own address."""
    return s.wait_for("the fake's Seerr server listens",
                      lambda: next(iter(fake.events("listening-seerr")), None), timeout=30, check_app=False)


def start_with_seerr(s):
    """The fake with its Seerr server, the program trusting its CA and
    signed in to the Jellyfin server. Returns the fake and the Seerr fake's
    announcement (url, email, password, name)."""
    ca = os.path.join(s.out, "seerr-ca.pem")
    fake = s.start_fake("jellyfin", extra=["--seerr", ca])
    seerr = seerr_fake(s, fake)
    s.app_env["ZORVAN_TEST_CA_FILE"] = ca
    s.start_app()
    sign_in(s, fake)
    return fake, seerr


def seerr_status_width(s):
    return status_width(s.image(), SEERR_STATUS)


def open_seerr_row(s, what, shot):
    """From the services screen with the focus on Trakt: Down to Seerr and Return."""
    with s.step(what):
        s.key(*["Down"] * DOWNS_TO_SEERR)
        s.wait_settled("the services screen settles")
        before = s.grab()
        s.key("Return")
        s.wait_changed("a Seerr page opens", before)
        s.wait_settled("the Seerr page settles")
        s.screenshot(shot)
        if light(s, PAGE_BODY) < 120:
            raise StepFailed("the Seerr page draws nothing")


def connect_seerr_by_keys(s, fake, seerr, prefix="seerr"):
    """From the services screen (focus on Trakt), connects Seerr by keys with
    the fake's local account; ends back on the services screen with the row
    connected."""
    address = seerr["url"].replace("https://", "")
    open_seerr_row(s, "Down to Seerr and Return: the connect screen opens with the address field focused",
                   f"{prefix}-01-connect")
    with s.step(f"type \"{address}\", Down to Continue, Return: the program probes https://{address}"):
        since = len(fake.requests())
        s.type_text(address)
        s.key("Down", "Return")
        s.wait_request(fake, "the program reads the public settings", "GET", r"^/api/v1/settings/public$",
                       since=since, timeout=15)
        s.wait_settled("the sign-in step shows")
        s.screenshot(f"{prefix}-02-local-form")
    with s.step("local login only: the e-mail form is open; type the e-mail and password, Return signs in"):
        since = len(fake.requests())
        s.type_text(seerr["email"])
        s.key("Return")
        s.type_text(seerr["password"])
        s.screenshot(f"{prefix}-03-credentials")
        s.key("Return")
        signed = s.wait_request(fake, "the program signs in", "POST", r"^/api/v1/auth/local$", since=since,
                                timeout=20)
        if signed.get("body") != {"email": seerr["email"], "password": seerr["password"]}:
            raise StepFailed(f"the sign-in sent {signed.get('body')}")
    with s.step(f"the page closes; the services row reads \"Connected as @{seerr['name']}\""):
        s.wait_for("the Seerr row names the account", lambda: seerr_status_width(s) >= CONNECTED_AS_MIN_WIDTH,
                   timeout=20)
        s.wait_settled("the services screen settles")
        s.screenshot(f"{prefix}-04-connected")


@starts_signed_in
def scenario_seerr_connect(s):
    """A new user with a Jellyfin server opens Settings, then Services, and
    connects Seerr by keys: the address without scheme is probed over https,
    the server offers local sign-in only so the e-mail form opens at once, and
    the row then reads connected as the server's user. Seerr again opens the
    account's page; Disconnect, confirmed, closes it and the row reads "Not
    connected"."""
    fake, seerr = start_with_seerr(s)
    open_services(s)
    with s.step("the Seerr row reads \"Not connected\""):
        if not 0 < seerr_status_width(s) <= NOT_CONNECTED_MAX_WIDTH:
            raise StepFailed(f"Seerr's status line is {seerr_status_width(s)} px wide")
    connect_seerr_by_keys(s, fake, seerr)
    with s.step("Return on the Seerr row again opens the account's page, Disconnect focused"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the Seerr settings page opens", before)
        s.wait_settled("the Seerr settings page settles")
        s.screenshot("seerr-05-settings")
    with s.step("Return on Disconnect asks first; Right to \"Disconnect\" and Return confirm"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the confirmation shows", before)
        s.wait_settled("the confirmation settles")
        s.screenshot("seerr-06-confirm")
        since = len(fake.requests())
        s.key("Right", "Return")
        s.wait_request(fake, "the program signs out", "POST", r"^/api/v1/auth/logout$", since=since, timeout=15)
    with s.step("the page closes by itself; the Seerr row reads \"Not connected\" again"):
        s.wait_for("the Seerr row no longer names the account",
                   lambda: 0 < seerr_status_width(s) <= NOT_CONNECTED_MAX_WIDTH, timeout=20)
        s.wait_settled("the services screen settles")
        s.screenshot("seerr-07-disconnected")


class PlainAnswers:
    """A server on 127.0.0.1 that answers whatever comes with a plain HTTP
    400 and closes: a TLS client's handshake with it fails at once."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                with contextlib.suppress(OSError):
                    connection.recv(4096)
                    connection.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    def close(self):
        self.listener.close()


@starts_signed_in
def scenario_seerr_tls_failure_address(s):
    """The address typed on Seerr's connect screen is a server that does not
    speak TLS: the probe over https fails in the handshake, and the screen
    names the address as typed, "Could not reach https://127.0.0.1:PORT:
    ..." (the screenshot shows it; main ab6c8c58 showed "127.x.x.1", the
    log's masking), while the log never writes it whole."""
    fake = s.start_fake()
    plain = PlainAnswers()
    address = f"127.0.0.1:{plain.port}"
    try:
        s.start_app()
        sign_in(s, fake)
        open_services(s)
        open_seerr_row(s, "Down to Seerr and Return: the connect screen opens with the address field focused",
                       "seerr-tls-01-connect")
        with s.step(f"type \"{address}\", Down to Continue, Return: the https probe fails in the handshake and "
                    "the failure shows under Continue"):
            since = len(s.app_output())
            s.type_text(address)
            s.key("Down")
            before = s.grab()
            s.key("Return")
            s.wait_changed("the failure shows", before, timeout=60)
            s.screenshot("seerr-tls-02-failure")
        with s.step("the log never writes the address whole"):
            if address in s.app_output()[since:]:
                raise StepFailed(f"the log names {address} unmasked")
    finally:
        plain.close()


SCENARIOS = {
    "seerr_connect": scenario_seerr_connect,
    "seerr_tls_failure_address": scenario_seerr_tls_failure_address,
}
