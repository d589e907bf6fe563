"""The companion remote's host dialog, walked by keys from the home screen.

Up from the home content reaches the bar's first action (Refresh); Right
twice more the companion-remote action, and Return opens the host dialog:
"Remote server stopped", the focus on "Start Server". Return starts the
server (the setting "enable_companion_remote_server" becomes true): the dot
turns green, the pairing code shows in five groups with its QR code and
"Stop Server" keeps the focus. Twenty other loopback sources then hold five
connections each on the host without authenticating (renewing those it
drops every 10 s). A remote then joins the program's host on
127.0.0.1 with the shown code and stays: the status line turns to "Connected
to Python Remote" and the device card shows, without a key press. Minimize
closes the dialog and the remote stays connected; Return on the action (the
focus is back there) opens the dialog again. Left to "New code" and Return
ask first: Cancel keeps everything; confirmed, the code and its QR code change
and the remote paired with the old code is let go. Right and Return on "Stop
Server" stop the server (the setting reads false) and Escape closes the
dialog. On this layout the user menu has no companion-remote entry: the bar's
action stands for it (phones list it in the menu).

The program is a test build started with ZORVAN_TEST_COMPANION_REMOTE_CODE:
its host listens on 127.0.0.1 only, announces nothing, and its pairing code
is the one given (tests/e2e/README.md)."""

import asyncio
import base64
import json
import os
import secrets
import socket as socket_module
import sys
import threading
import time

from driver import HEIGHT, WIDTH, StepFailed, log, starts_signed_in
from scenarios import sign_in

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import cr_client  # noqa: E402  (the handshake and frame helpers of the suite's remote)

# A code of 25 Crockford base32 characters; the dialog shows it in groups.
PAIRING_CODE = "K7Q2MZRX4H9WDNB6TPVC3JE8A"
HOST_PORT = 48632
# The fake Jellyfin server's id and user (tests/e2e/library.json): the
# host's auth context is made from them and the code.
MACHINE_ID, USER_ID = "srv-e2e", "user-e2e"
REMOTE_NAME = "Python Remote"
# The pairing card's code and QR code while a remote is connected.
CODE_BOX = (WIDTH // 2 - 224, 280, WIDTH // 2 + 224, 410)
# The dialog's panel: at most 500 wide, centred.
PANEL = (WIDTH // 2 - 250, 60, WIDTH // 2 + 250, HEIGHT - 60)


def green_pixels(image, box=PANEL):
    """Pixels of the connected green (#34C759) inside the box."""
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            r, g, b = image.pixel(x, y)
            if abs(r - 0x34) < 30 and abs(g - 0xC7) < 30 and abs(b - 0x59) < 30:
                count += 1
    return count


def qr_pixels(image, box=PANEL):
    """Pure black and white pixels inside the box: the QR code's modules."""
    x0, y0, x1, y1 = box
    white = black = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            p = image.pixel(x, y)
            if min(p) > 245:
                white += 1
            elif max(p) < 10:
                black += 1
    return white, black


def server_setting(s):
    try:
        with open(s.preferences_path(), encoding="utf-8") as f:
            return json.load(f).get("enable_companion_remote_server")
    except (OSError, ValueError):
        return None


class HeldRemote:
    """A remote that joins the host on 127.0.0.1 with the code, says who it
    is and stays connected (pinging every 5 s) until closed; its progress and
    the host's close code land in `events`."""

    def __init__(self, port, code):
        self.port = port
        self.code = code
        self.events = []
        self.closed = threading.Event()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=lambda: asyncio.run(self.run()), daemon=True)

    def start(self):
        self.thread.start()
        return self

    def saw(self, name):
        return any(e.get("step") == name for e in self.events)

    async def run(self):
        import websockets
        try:
            await self.session(websockets)
        except Exception as error:  # noqa: BLE001 - the walk reads the events
            self.events.append({"step": "error", "detail": f"{type(error).__name__}: {error}"})
        finally:
            self.closed.set()

    async def session(self, websockets):
        secret = cr_client.media_browser_secret(MACHINE_ID, USER_ID, self.code)
        context_id = cr_client.auth_context_id(secret)
        async with websockets.connect(f"ws://127.0.0.1:{self.port}/ws", max_size=65536) as socket:
            challenge = json.loads(await asyncio.wait_for(socket.recv(), 10))
            host_nonce = base64.b64decode(challenge["nonce"], validate=True)
            listed = {e["id"]: e["hostClientId"] for e in challenge.get("authContexts", [])}
            self.events.append({"step": "challenge", "offered": context_id in listed})
            host_client_id = listed.get(context_id, challenge.get("hostClientId", ""))
            client_nonce = secrets.token_bytes(32)
            tag = cr_client.auth_tag(secret, host_nonce, client_nonce, host_client_id, USER_ID, "e2e-remote",
                                     REMOTE_NAME, "python")
            await socket.send(json.dumps({
                "type": "auth", "authContextId": context_id,
                "clientNonce": base64.b64encode(client_nonce).decode("ascii"), "userUUID": USER_ID,
                "clientIdentifier": "e2e-remote", "deviceName": REMOTE_NAME, "platform": "python",
                "authTag": tag}, separators=(",", ":")))
            key = cr_client.session_key(secret, host_nonce, client_nonce)
            counters = {"in": 0, "out": 0}

            async def receive(timeout):
                frame = await asyncio.wait_for(socket.recv(), timeout)
                plain = cr_client.open_frame(key, frame, counters["in"], True)
                counters["in"] += 1
                return json.loads(plain.decode("utf-8"))

            async def send(message):
                data = cr_client.seal(key, json.dumps(message, separators=(",", ":")).encode("utf-8"),
                                      counters["out"], False)
                counters["out"] += 1
                await socket.send(data)

            if await receive(10) != {"type": "authSuccess"}:
                raise StepFailed("the host did not answer authSuccess")
            self.events.append({"step": "authSuccess"})
            info = await receive(10)
            self.events.append({"step": "hostInfo", "data": info.get("d")})
            await send({"t": 36, "d": {"id": "e2e-remote", "name": REMOTE_NAME, "platform": "python",
                                       "role": "remote"}})
            self.events.append({"step": "deviceInfoSent"})
            last_ping = time.monotonic()
            try:
                while not self.stop.is_set():
                    if time.monotonic() - last_ping > 5:
                        await send({"t": 34, "d": None})
                        last_ping = time.monotonic()
                    try:
                        message = await receive(0.5)
                        self.events.append({"step": "received", "t": message.get("t")})
                    except asyncio.TimeoutError:
                        pass
            except websockets.exceptions.ConnectionClosed:
                pass
            self.events.append({"step": "closed", "code": socket.close_code})

    def close(self):
        self.stop.set()
        self.closed.wait(10)


UPGRADE = (b"GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


class UnauthenticatedFlood:
    """Twenty loopback sources (127.0.0.2 to .21) each holding five WebSocket
    upgrades on the host without ever authenticating, and every 10 s opening
    a new one for each the host dropped, as a hostile peer on the network
    would."""

    SOURCES, PER_SOURCE = 20, 5

    def __init__(self, port):
        self.port = port
        self.sockets = [None] * (self.SOURCES * self.PER_SOURCE)
        self.opened = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def start(self):
        self.thread.start()
        return self

    @staticmethod
    def alive(sock):
        try:
            return sock.recv(65536, socket_module.MSG_DONTWAIT) != b""
        except BlockingIOError:
            return True
        except OSError:
            return False

    def run(self):
        while not self.stop.is_set():
            for i, sock in enumerate(self.sockets):
                if sock is not None and self.alive(sock):
                    continue
                if sock is not None:
                    sock.close()
                try:
                    fresh = socket_module.socket()
                    fresh.bind((f"127.0.0.{2 + i // self.PER_SOURCE}", 0))
                    fresh.settimeout(2)
                    fresh.connect(("127.0.0.1", self.port))
                    fresh.sendall(UPGRADE)
                    self.sockets[i] = fresh
                    self.opened += 1
                except OSError:
                    self.sockets[i] = None
            self.stop.wait(10)

    def close(self):
        self.stop.set()
        self.thread.join(10)
        for sock in self.sockets:
            if sock is not None:
                sock.close()


def unmasked_frame_answer(port):
    """Upgrades a raw connection, waits for the challenge, sends one text frame
    without a mask and returns everything the host sent until it closed."""
    sock = socket_module.create_connection(("127.0.0.1", port), timeout=10)
    received = b""
    try:
        sock.sendall(UPGRADE)
        deadline = time.monotonic() + 10
        while b"\r\n\r\n" not in received or len(received) < received.index(b"\r\n\r\n") + 6:
            if time.monotonic() > deadline:
                raise StepFailed(f"no challenge after the upgrade: {received[:80]!r}")
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
        sock.sendall(b"\x81\x05hello")
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return received
            received += chunk
    except OSError as error:
        raise StepFailed(f"the unmasked client's connection failed otherwise: {error}")
    finally:
        sock.close()


def open_host_dialog_from_bar(s, shot):
    with s.step("Up to the bar's Refresh, Right twice to the companion-remote action; Return opens the host "
                "dialog"):
        s.key("Up", "Up", "Right", "Right")
        s.wait_settled("the companion-remote action has the focus")
        s.screenshot(f"{shot}-action-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the host dialog opens", before)
        s.screenshot(shot)


@starts_signed_in
def scenario_companion_remote_host(s):
    fake = s.start_fake()
    s.app_env["ZORVAN_TEST_COMPANION_REMOTE_CODE"] = PAIRING_CODE
    s.start_app()
    sign_in(s, fake)

    with s.step("fresh settings start no host"):
        if server_setting(s) is not None:
            raise StepFailed(f"the server setting is {server_setting(s)} before anyone asked")

    open_host_dialog_from_bar(s, "host-01-stopped")
    with s.step("the dialog reads \"Remote server stopped\": no green, no code"):
        image = s.image()
        if green_pixels(image) > 10:
            raise StepFailed("a stopped server shows green")

    remote = None
    with s.step("Return on Start Server starts the host: the setting is on, the dot green, the code and its QR "
                "show and the focus stays on the button, now Stop Server"):
        before = s.grab()
        s.key("Return")
        s.wait_for("the setting is written", lambda: server_setting(s) is True, timeout=10)
        s.wait_for("the status dot turns green", lambda: green_pixels(s.image()) > 8, timeout=20)
        s.wait_settled("the serving dialog settles")
        s.screenshot("host-02-serving")
        white, black = qr_pixels(s.image())
        log(f"QR pixels: {white} white, {black} black")
        if white < 200 or black < 200:
            raise StepFailed("no QR code in the serving dialog")

    with s.step("a loopback client that sends a frame without a mask is closed with 1002 (protocol error) and "
                "the host keeps serving"):
        answer = unmasked_frame_answer(HOST_PORT)
        log(f"the host's last bytes to the unmasked client: {answer[-8:].hex()}")
        if not answer.startswith(b"HTTP/1.1 101") or not answer.endswith(b"\x88\x02\x03\xea"):
            raise StepFailed(f"the host did not fail the connection with 1002: {answer[-40:]!r}")
        s.wait_for("the host says why it closed the connection",
                   lambda: "It sent a frame that was not masked" in s.app_output(), timeout=10)
        if green_pixels(s.image()) <= 8:
            raise StepFailed("the dialog no longer shows the server running")

    flood = UnauthenticatedFlood(HOST_PORT).start()
    with s.step("twenty loopback sources hold five connections each on the host and never authenticate"):
        s.wait_for("the flood's hundred connections are open", lambda: flood.opened >= 100, timeout=20)
        time.sleep(1)

    with s.step("the remote still joins with the shown code; the dialog shows \"Connected to Python Remote\" "
                "and the device card by itself"):
        serving = green_pixels(s.image())
        remote = HeldRemote(HOST_PORT, PAIRING_CODE).start()
        s.wait_for("the remote is admitted", lambda: remote.saw("deviceInfoSent") or remote.saw("error"), timeout=20)
        log(f"remote events: {remote.events}")
        if not remote.saw("deviceInfoSent"):
            raise StepFailed(f"the remote was not admitted: {remote.events}")
        s.wait_for("the device card shows in green", lambda: green_pixels(s.image()) > serving + 40, timeout=15)
        s.wait_settled("the connected dialog settles")
        s.screenshot("host-03-connected")
        flood.close()
        log(f"the flood opened {flood.opened} connections")

    with s.step("Right to Minimize, Return: the dialog closes and the remote stays connected"):
        s.key("Right")
        s.wait_settled("Minimize has the focus")
        s.screenshot("host-04-minimize-focused")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the dialog closes", before)
        s.screenshot("host-05-minimized")
        time.sleep(1)
        if remote.closed.is_set():
            raise StepFailed(f"minimizing ended the remote's session: {remote.events}")

    with s.step("the focus is back on the bar's companion-remote action; Return opens the dialog again, still "
                "connected, with Stop Server focused"):
        s.wait_settled("the action has the focus")
        before = s.grab()
        s.key("Return")
        s.wait_changed("the host dialog opens again", before)
        s.screenshot("host-06-reopened")
        if green_pixels(s.image()) < 40:
            raise StepFailed("the reopened dialog does not show the connected device")

    with s.step("Left to New code, Return asks first; Cancel keeps the code and the remote"):
        s.key("Left")
        s.wait_settled("New code has the focus")
        s.screenshot("host-07-new-code-focused")
        code_before = list(s.image().region(*CODE_BOX, step=2))
        before = s.grab()
        s.key("Return")
        s.wait_changed("the confirmation opens", before)
        s.screenshot("host-08-new-code-confirm")
        before = s.grab()
        s.key("Return")
        s.wait_changed("Cancel closes the confirmation", before)
        time.sleep(1)
        if remote.closed.is_set():
            raise StepFailed(f"a cancelled new code ended the remote's session: {remote.events}")

    with s.step("New code again, Right to confirm and Return: a new code and QR show, and the remote paired with "
                "the old one is let go"):
        before = s.grab()
        s.key("Return")
        s.wait_changed("the confirmation opens", before)
        s.key("Right")
        s.wait_settled("the confirm button has the focus")
        s.key("Return")
        s.wait_for("the remote's socket closes", remote.closed.is_set, timeout=20)
        s.wait_for("the code changes", lambda: list(s.image().region(*CODE_BOX, step=2)) != code_before, timeout=20)
        s.wait_settled("the dialog settles with the new code")
        s.screenshot("host-09-new-code")
        log(f"remote events: {remote.events}")
        if server_setting(s) is not True:
            raise StepFailed("a new code turned the server setting off")

    with s.step("Right to Stop Server, Return stops the host: the setting is off and the green goes"):
        s.key("Right")
        s.wait_settled("Stop Server has the focus")
        s.key("Return")
        s.wait_for("the setting is written", lambda: server_setting(s) is False, timeout=10)
        s.wait_for("the green goes", lambda: green_pixels(s.image()) < 10, timeout=15)
        s.wait_settled("the stopped dialog settles")
        s.screenshot("host-10-stopped-again")

    with s.step("Escape closes the dialog"):
        before = s.grab()
        s.key("Escape")
        s.wait_changed("the home screen returns", before)
        s.screenshot("host-11-home")
    remote.close()


SCENARIOS = {
    "companion_remote_host": scenario_companion_remote_host,
}
