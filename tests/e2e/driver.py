"""Drives the real zorvan binary under Xvfb as a user would.

A Session owns one X display (Xvfb at 1280x720), the loopback fake servers
(zorvan_fake_servers, one process per server) and the program itself, started
with a home and XDG folders of its own. Input goes through xdotool, pictures
come from xwd and ImageMagick's convert. Every wait polls a condition (a
request the fake saw, a log line, the window, pixels) until a deadline.

Python 3 standard library only.
"""

import contextlib
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1280, 720

# The time any wait is given at least. A wait ends as soon as what it waits for
# is there; its limit only catches a program that is stuck, so it is the same
# on an idle machine and on a slow, shared one.
STUCK_S = 90
# Keys xdotool sends that the program does not count as presses of their own
# (test_frame_report.h): modifiers.
MODIFIER_KEYS = {"shift", "ctrl", "control", "alt", "super", "meta", "shift_l", "shift_r", "control_l",
                 "control_r", "alt_l", "alt_r", "super_l", "super_r", "meta_l", "meta_r", "caps_lock"}

# Exit code of a scenario that a known fault stopped (CTest SKIP_RETURN_CODE).
KNOWN_FAULT_EXIT = 77
# Where the first Jellyfin fake of a walk that starts signed in listens, and
# that of the run's sign-in (e2e/signed_in_home) did: each walk has a network
# namespace of its own, so one port serves them all.
SIGNED_IN_PORT = 18096
SIGNED_IN_HOME = "signed-in-home"


def starts_signed_in(body):
    """Marks a walk that starts where a new Jellyfin user's sign-in leaves
    the program: its home is a copy of the one the run's sign-in kept, and
    its first sign_in() only waits for the main screen. Without that home (a
    walk run on its own), the walk signs in itself."""
    body.starts_signed_in = True
    return body


def on_screen(width, height):
    """Marks a walk that runs on a screen of `width` x `height` (the suite's
    is 1280x720), its window put at the screen's size."""
    def mark(body):
        body.screen = (width, height)
        return body
    return mark


# How the program's output shows a fault of the list, when the program dies
# or reports it instead of failing a step.
FAULT_SIGNATURES = {
    "navigator-ownership": re.compile(r"Navigator::~Navigator|in zorvan::Navigator::"),
    "null-artwork-images": re.compile(r"OptimizedMediaImageState::load"),
}

SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error: ")
# A view that read a gone state object, or laid itself out in a loop.
QML_FAULT = re.compile(r"qrc:/\S+: (?:TypeError|ReferenceError): .*|qrc:/\S+: QML \w+: Binding loop detected.*")

# The watch-together relay of the tests (Debian's python3 has its WebSocket library).
RELAY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support", "wt_relay.py")
RELAY_PYTHON = "/usr/bin/python3"
# Debian's libfaketime: a second program's wall clock runs ahead, its monotonic clock does not.
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


class StepFailed(Exception):
    pass


class AppDied(StepFailed):
    pass


class KnownFault(Exception):
    def __init__(self, fault, step, reason):
        super().__init__(f"KNOWN FAULT: {fault}: step '{step}' failed: {reason}")
        self.fault = fault


def log(message):
    print(f"[e2e {time.strftime('%H:%M:%S')}] {message}", flush=True)


class Image:
    """A screenshot as RGB bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        # P6 header: magic, width, height, maxval, each followed by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise StepFailed("unexpected screenshot format")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[pos + 1:pos + 1 + width * height * 3])

    def pixel(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def region(self, x0, y0, x1, y1, step=4):
        for y in range(int(y0), int(y1), step):
            for x in range(int(x0), int(x1), step):
                yield self.pixel(x, y)

    def difference_box(self, other, tolerance=0):
        """The box (x0, y0, x1, y1) around the pixels where a channel differs
        from `other`'s by more than `tolerance`, or None when there are none
        (a tolerance of a few levels lets text redrawn with other sub-pixel
        rounding count as the same)."""
        if self.rgb == other.rgb:
            return None
        row = self.width * 3
        xs, ys = [], []
        for y in range(self.height):
            mine, theirs = self.rgb[y * row:(y + 1) * row], other.rgb[y * row:(y + 1) * row]
            if mine == theirs:
                continue
            for i in range(row):
                if abs(mine[i] - theirs[i]) > tolerance:
                    xs.append(i // 3)
                    ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def mean(self, x0, y0, x1, y1):
        total, n = [0, 0, 0], 0
        for r, g, b in self.region(x0, y0, x1, y1):
            total[0] += r
            total[1] += g
            total[2] += b
            n += 1
        return tuple(c / max(n, 1) for c in total)


# The six vertical bars of ffmpeg's testsrc2, left to right.
BAR_COLOURS = ["red", "green", "yellow", "blue", "magenta", "cyan"]


def colour_name(rgb):
    r, g, b = rgb
    if max(rgb) - min(rgb) < 100:
        return "grey"
    bits = tuple(int(c >= 128) for c in (r, g, b))
    return {(1, 0, 0): "red", (0, 1, 0): "green", (1, 1, 0): "yellow", (0, 0, 1): "blue",
            (1, 0, 1): "magenta", (0, 1, 1): "cyan"}.get(bits, "other")


def bars_seen(image, x0=0, y0=0, x1=WIDTH, y1=HEIGHT, rows=(0.35, 0.5, 0.9)):
    """How many of the test clip's six colour bars show where the clip is drawn
    (the rectangle x0,y0..x1,y1): a bar counts when most sampled rows of its
    middle column have its colour."""
    seen = 0
    for i, expected in enumerate(BAR_COLOURS):
        x = x0 + (i + 0.5) * (x1 - x0) / 6
        hits = 0
        for f in rows:
            y = y0 + f * (y1 - y0)
            names = [colour_name(image.pixel(x + dx, y + dy)) for dx in (-12, 0, 12) for dy in (-6, 0, 6)]
            if names.count(expected) >= 5:
                hits += 1
        if hits * 2 > len(rows):
            seen += 1
    return seen


class Session:
    """One scenario's display, servers and program."""

    def __init__(self, args, scenario, out=None):
        self.args = args
        self.scenario = scenario
        self.known_faults = {f for f in args.known_faults.split(",") if f}
        self.out = out or os.path.join(args.out, scenario)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.root = tempfile.mkdtemp(prefix=f"zorvan-e2e-{scenario}-")
        self.home = os.path.join(self.root, "home")
        for sub in ("", ".config", ".local/share", ".cache", ".local/state"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        self.display = None
        self.xvfb = None
        # The size of the screen start_display() makes.
        self.screen = (WIDTH, HEIGHT)
        self.fakes = []
        self.relays = []
        # xclip processes holding the display's clipboard (set_clipboard).
        self.clipboard_owners = []
        # Second programs of the scenario (start_peer), each on a display of its own.
        self.peers = []
        # Seconds the program's wall clock runs ahead (start_peer), monotonic excluded.
        self.clock_offset_s = 0.0
        self.app = None
        # More environment for the program (a scenario's test hooks).
        self.app_env = {}
        self.app_log_path = None
        self.app_starts = 0
        self.step_count = 0
        self.current_step = None
        # The home is a copy of the run's signed-in one (use_signed_in_home);
        # `signed_in_pending` until the walk's first sign_in() has used it.
        self.starts_signed_in = False
        self.signed_in_pending = False

    # --- processes -------------------------------------------------------

    def start_display(self, any_free=False):
        """Starts Xvfb on the display ZORVAN_E2E_DISPLAY names (":71" or "71"),
        or on the first free one (always, with `any_free`)."""
        # Xvfb servers starting at once write the one compiled keymap file of
        # the machine together, and one of them then fails to read it: the
        # walks start theirs one at a time.
        with open(os.path.join(tempfile.gettempdir(), "zorvan-e2e-xvfb.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.start_xvfb(any_free)

    def start_xvfb(self, any_free):
        read_end, write_end = os.pipe()
        chosen = "" if any_free else os.environ.get("ZORVAN_E2E_DISPLAY", "").lstrip(":")
        self.xvfb = subprocess.Popen(
            ["Xvfb", *([":" + chosen] if chosen else []), "-displayfd", str(write_end), "-screen", "0",
             f"{self.screen[0]}x{self.screen[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, "xvfb.log"), "ab"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                raise StepFailed("Xvfb did not start (see xvfb.log)")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise StepFailed("Xvfb did not report its display (see xvfb.log)")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        log(f"Xvfb on display {self.display}")

    def start_fake(self, dialect="jellyfin", extra=()):
        """Starts a fake of `dialect` with the `extra` options of zorvan_fake_servers."""
        index = len(self.fakes)
        path = os.path.join(self.out, f"fake-{index}-{dialect}.jsonl")
        # The Plex account's test CA, which the program is told to trust.
        ca = ["--ca", os.path.join(self.out, f"fake-{index}-ca.pem")] if dialect == "plex" else []
        fixed = self.starts_signed_in or self.scenario == "signed_in_home"
        port = ["--port", str(SIGNED_IN_PORT)] if fixed and index == 0 and dialect == "jellyfin" else []
        proc = subprocess.Popen(
            [self.args.fake, "--library", self.args.library, "--media", self.args.media, "--dialect", dialect,
             "--log", path, *port, *ca, *extra],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, f"fake-{index}.stderr"), "wb"),
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        fake = Fake(proc, path)
        self.fakes.append(fake)
        self.wait_for("the fake server listens", lambda: fake.url() is not None, timeout=30, check_app=False)
        log(f"fake {dialect} server at {fake.url()}")
        return fake

    def app_environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "WAYLAND"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local/state"),
            "XDG_RUNTIME_DIR": self.root,
            "QT_QPA_PLATFORM": "xcb",
            "QT_QUICK_BACKEND": "software" if self.args.software else "",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            # Leaks are checked at the normal exit that stop_app's SIGTERM leads to.
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:halt_on_error=1",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
            "LSAN_OPTIONS": f"suppressions={self.args.suppressions}",
            # A test build keeps the text cursor from blinking, so a screen
            # with a focused field can settle.
            "ZORVAN_TEST_STILL_CURSOR": "1",
        })
        if not env["QT_QUICK_BACKEND"]:
            del env["QT_QUICK_BACKEND"]
        if self.clock_offset_s:
            env.update({
                "LD_PRELOAD": FAKETIME_LIBRARY,
                "FAKETIME": f"{self.clock_offset_s:+.3f}",
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                # Its "monotonic fix" for pthread_cond_timedwait turns every
                # timed wait on a monotonic condition into an instant timeout:
                # QThread::wait(5 s) returned false at once, and a network
                # thread the program waits for at exit was reported leaked.
                "FAKETIME_FORCE_MONOTONIC_FIX": "0",
                # libfaketime is preloaded ahead of the sanitizer's runtime.
                "ASAN_OPTIONS": env["ASAN_OPTIONS"] + ":verify_asan_link_order=0",
            })
        env.update(self.app_env)
        env["DBUS_SESSION_BUS_ADDRESS"] = getattr(self, "bus_address", None) or "unix:path=/nonexistent"
        return env

    def start_secret_service(self):
        """A session bus of the scenario's own with gnome-keyring's Secret
        Service on it, its login keyring in the scenario's home: the program's
        sign-in keeps its machine key there, never in the user's keyring."""
        env = dict(self.app_environment())
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        read_end, write_end = os.pipe()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                                    env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as address:
            self.bus_address = address.readline().strip()
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"zorvan-e2e",
                       env=dict(env, DBUS_SESSION_BUS_ADDRESS=self.bus_address), stdout=subprocess.DEVNULL,
                       check=True, timeout=30)
        log(f"secret service on {self.bus_address}")

    def start_relay(self, *switches):
        """Starts the watch-together relay (tests/support/wt_relay.py) with
        `switches` ("--latency-ms", "20", ...); its frame log lands in the
        scenario's folder."""
        index = len(self.relays)
        path = os.path.join(self.out, f"relay-{index}.jsonl")
        proc = subprocess.Popen([RELAY_PYTHON, RELAY_SCRIPT, "--log", path, *switches], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.out, f"relay-{index}.stderr"), "wb"))
        relay = Relay(proc, path)
        self.relays.append(relay)
        self.wait_for("the relay listens", lambda: relay.url() is not None, timeout=20, check_app=False)
        log(f"watch-together relay at {relay.url()}")
        return relay

    def preferences_path(self):
        """The program's preference store (AppPaths::supportDir)."""
        return os.path.join(self.home, ".config", "zorvan", "preferences.json")

    def seed_preferences(self, values):
        """Writes `values` into the program's preference store while it is not
        running (the store keeps every other key)."""
        if self.app is not None and self.app.poll() is None:
            raise StepFailed("the preferences are seeded while the program runs")
        path = self.preferences_path()
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        stored = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                stored = json.load(f)
        stored.update(values)
        fd = os.open(path + ".seed", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(stored, f)
        os.replace(path + ".seed", path)

    def seed_relay(self, base_url):
        """Gives the program a watch-together relay: the setting
        "custom_relay_url" (the canonical base, "http://127.0.0.1:PORT"),
        seeded before the program starts."""
        self.seed_preferences({"custom_relay_url": base_url})

    def start_peer(self, name, clock_offset_s=0.0):
        """A second program of this scenario: a home, an X display and a
        secret service of its own, artefacts in the folder `name` of the
        scenario's; its wall clock `clock_offset_s` seconds ahead (libfaketime,
        the monotonic clock left alone). It reaches this session's fakes and
        relays by their addresses; the session ends it with itself."""
        peer = Session(self.args, f"{self.scenario}-{name}", out=os.path.join(self.out, name))
        peer.clock_offset_s = clock_offset_s
        self.peers.append(peer)
        peer.start_display(any_free=True)
        peer.start_secret_service()
        return peer

    def stop_all_apps(self):
        """Ends the second programs, then this one, each checked for a sanitizer report."""
        for peer in self.peers:
            peer.stop_app()
        self.stop_app()

    def keep_signed_in_home(self):
        """Keeps the home of this run's sign-in for the walks that start
        signed in, without what a fresh sign-in would not have had yet: the
        log file and the library the main screen last showed."""
        path = os.path.join(self.args.out, SIGNED_IN_HOME)
        staging = path + ".new"
        shutil.rmtree(staging, ignore_errors=True)
        shutil.copytree(self.home, staging, symlinks=True,
                        ignore=lambda folder, names: ["log"] if folder.endswith(os.path.join(".local", "state",
                                                                                              "zorvan")) else [])
        preferences = os.path.join(staging, ".config", "zorvan", "preferences.json")
        with open(preferences, encoding="utf-8") as f:
            stored = json.load(f)
        kept = {k: v for k, v in stored.items() if not k.endswith("_selected_library_key")}
        with open(preferences, "w", encoding="utf-8") as f:
            json.dump(kept, f)
        shutil.rmtree(path, ignore_errors=True)
        os.replace(staging, path)

    def use_signed_in_home(self):
        """Starts this walk's home as a copy of the run's signed-in one
        (before the secret service, which reads its keyring from there)."""
        path = os.path.join(self.args.out, SIGNED_IN_HOME)
        if not os.path.isdir(path):
            log(f"no signed-in home at {path} (e2e/signed_in_home makes it): the walk signs in itself")
            return
        shutil.copytree(path, self.home, symlinks=True, dirs_exist_ok=True)
        self.starts_signed_in = True
        self.signed_in_pending = True
        log(f"the walk starts signed in, from {path}")

    def start_app(self, place_window=True):
        """Starts the program; with `place_window` its window is put at the
        top left at the screen's size, 1280x720 unless the walk runs on
        another screen (on_screen); else it opens where the program puts it."""
        self.app_starts += 1
        self.app_log_path = os.path.join(self.out, f"zorvan-{self.app_starts}.log")
        # What the program reports of its frames and input (test_frame_report.h).
        self.frame_report = os.path.join(self.root, f"frames-{self.app_starts}")
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self.frame_report)
        env = self.app_environment()
        env["ZORVAN_TEST_FRAME_REPORT"] = self.frame_report
        self.app = subprocess.Popen([self.args.zorvan], env=env, stdin=subprocess.DEVNULL,
                                    stdout=open(self.app_log_path, "wb"), stderr=subprocess.STDOUT,
                                    start_new_session=True)
        log(f"zorvan started (pid {self.app.pid}), log {self.app_log_path}")
        self.window = None

        def window():
            found = self.xdotool("search", "--onlyvisible", "--pid", str(self.app.pid), check=False).split()
            return found[-1] if found else None

        self.window = self.wait_for("the program's window appears", window, timeout=60)
        if place_window:
            self.xdotool("windowmove", self.window, "0", "0", check=False)
            self.xdotool("windowsize", self.window, str(self.screen[0]), str(self.screen[1]), check=False)
        self.xdotool("windowfocus", "--sync", self.window, check=False)
        # A start from the signed-in home shows the main screen, which the
        # walk's sign_in() waits for with what it knows moves on it.
        if not self.signed_in_pending:
            self.wait_settled("the first screen settles", timeout=60)

    def stop_app(self):
        """Ends the program (SIGTERM, as a session's logout does) and checks
        its output for a sanitizer report or a QML fault."""
        if self.app is None:
            return
        if self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(120)
            except subprocess.TimeoutExpired:
                os.killpg(self.app.pid, signal.SIGKILL)
                self.app.wait()
        self.app = None
        report = self.sanitizer_report()
        if report:
            raise StepFailed(f"the program's output has a sanitizer report: {report} (see {self.app_log_path})")
        fault = QML_FAULT.search(self.app_output())
        if fault:
            raise StepFailed(f"the program's output has a QML fault: {fault.group(0)} (see {self.app_log_path})")

    def close(self):
        for peer in self.peers:
            with contextlib.suppress(Exception):
                peer.close()
        with contextlib.suppress(Exception):
            self.stop_app()
        for owner in self.clipboard_owners:
            owner.terminate()
            with contextlib.suppress(Exception):
                owner.wait(5)
        for relay in self.relays:
            relay.proc.terminate()
            with contextlib.suppress(Exception):
                relay.proc.wait(5)
        for fake in self.fakes:
            fake.proc.terminate()
            with contextlib.suppress(Exception):
                fake.proc.wait(5)
        if self.xvfb:
            self.xvfb.terminate()
            with contextlib.suppress(Exception):
                self.xvfb.wait(5)
        if getattr(self, "bus", None):
            self.bus.terminate()  # the keyring daemon ends with its bus
            with contextlib.suppress(Exception):
                self.bus.wait(5)
        shutil.rmtree(self.root, ignore_errors=True)

    # --- input and output ----------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise StepFailed(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def program_state(self):
        """What the running program last reported of its frames and input
        ({"frames", "frame_ms", "keys", "buttons", "wheels", "beat_ms", the
        focus's "focus_x" ... "focus_shown"}, the times in ms of the monotonic
        clock), or None before its first report."""
        path = getattr(self, "frame_report", None)
        if not path or self.app is None:
            return None
        try:
            with open(path, "rb") as f:
                words = f.read(256).split()
        except OSError:
            return None
        try:
            state = {words[i].decode(): int(words[i + 1]) for i in range(0, len(words) - 1, 2)}
        except ValueError:
            return None
        return state if "beat_ms" in state else None

    def focus(self):
        """Where the program's keyboard focus is: (x, y, width, height) of the
        item holding it in the window's coordinates and whether it is shown,
        or None while no item holds it."""
        state = self.program_state()
        if not state or state.get("focus_w", 0) <= 0 or state.get("focus_h", 0) <= 0:
            return None
        return (state["focus_x"], state["focus_y"], state["focus_w"], state["focus_h"]), bool(state["focus_shown"])

    def wait_taken(self, what, counter, count, start):
        """Waits until the program has been given `count` more input events
        of `counter` ("keys", "buttons", "wheels") than the report `start`
        said, and its event loop has beaten since: the input reached it and
        what it does at once has been done, whatever the load."""
        if start is None or count == 0:
            return
        given = self.wait_for(what, lambda: self.given(counter, start[counter] + count), interval=0.05)
        self.wait_for(what + " and handles it", lambda: (self.program_state() or given)["beat_ms"] > given["beat_ms"],
                      interval=0.02)

    def given(self, counter, count):
        """The program's report once it counts `count` input events of
        `counter`, else None."""
        state = self.program_state()
        return state if state and state[counter] >= count else None

    def key(self, *keys, delay_ms=120):
        """Presses each of `keys` (xdotool's names) and waits until the
        program has taken them all."""
        self.assert_alive()
        start = self.program_state()
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(delay_ms / 1000)
        presses = sum(1 for k in keys if k.split("+")[-1].lower() not in MODIFIER_KEYS)
        self.wait_taken(f"the program takes {' '.join(keys)}", "keys", presses, start)

    def type_text(self, text):
        self.assert_alive()
        self.xdotool("type", "--delay", "80", text)

    def set_clipboard(self, text):
        # xclip owns the display's clipboard and answers the program's paste
        # until another owner takes it over.
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                                 env=dict(os.environ, DISPLAY=self.display), stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        self.clipboard_owners.append(owner)
        result = None
        for _ in range(50):
            result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=dict(os.environ, DISPLAY=self.display),
                                    capture_output=True, text=True, timeout=10)
            if result.returncode == 0 and result.stdout == text:
                return
            time.sleep(0.1)
        raise StepFailed(f"the clipboard does not hold {text!r}: {result.stdout if result else ''!r}")

    def click(self, x, y):
        """Clicks at (x, y) and waits until the program has taken the press."""
        self.assert_alive()
        self.xdotool("mousemove", str(int(x)), str(int(y)))
        time.sleep(0.1)
        start = self.program_state()
        self.xdotool("click", "1")
        self.wait_taken(f"the program takes the click at ({int(x)}, {int(y)})", "buttons", 1, start)

    def move_mouse(self, x, y):
        self.xdotool("mousemove", str(int(x)), str(int(y)))

    def grab(self):
        # A window that goes away while xwd walks the tree (a popup closing)
        # fails that one capture with BadWindow: the next one is sound.
        for attempt in range(3):
            xwd = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], capture_output=True,
                                 timeout=30)
            if xwd.returncode == 0:
                return xwd.stdout
            error = xwd.stderr.decode(errors="replace").strip()
            if "BadWindow" not in error:
                break
        raise StepFailed(f"xwd failed: {error}")

    def image(self):
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=self.grab(), capture_output=True, timeout=30)
        if ppm.returncode != 0:
            raise StepFailed("convert could not read the screenshot")
        return Image.from_ppm(ppm.stdout)

    def screenshot(self, name):
        path = os.path.join(self.out, f"{name}.png")
        subprocess.run(["convert", "xwd:-", "png:" + path], input=self.grab(), capture_output=True, timeout=30)
        return path

    # --- waiting ---------------------------------------------------------

    def app_output(self):
        if not self.app_log_path or not os.path.exists(self.app_log_path):
            return ""
        with open(self.app_log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def assert_alive(self):
        if self.app is not None and self.app.poll() is not None:
            raise AppDied(f"the program exited with {self.app.returncode}")

    def wait_for(self, what, condition, timeout=15, interval=0.2, check_app=True):
        """Polls `condition` until it holds and returns its value. `timeout`
        says how long it takes on an idle machine; the wait is given at least
        STUCK_S, so only a program that is stuck fails it."""
        timeout = max(timeout, STUCK_S)
        deadline = time.monotonic() + timeout
        while True:
            if check_app:
                self.assert_alive()
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise StepFailed(f"timed out after {timeout} s waiting until {what}")
            time.sleep(interval)

    def masked_grab(self, ignore):
        """A screenshot with the `ignore` boxes (x0, y0, x1, y1) painted over:
        for a screen with a running animation of its own."""
        draw = [arg for x0, y0, x1, y1 in ignore for arg in ("-draw", f"rectangle {x0},{y0} {x1},{y1}")]
        ppm = subprocess.run(["convert", "xwd:-", "-fill", "black", *draw, "ppm:-"], input=self.grab(),
                             capture_output=True, timeout=30)
        if ppm.returncode != 0:
            raise StepFailed("convert could not read the screenshot")
        return ppm.stdout

    def program_idle(self, quiet):
        """Whether the program is idle: its event loop beat within the last
        half second, no frame is under way, and it has shown none for `quiet`
        seconds of its own time. A program starved of time does not beat, so
        it is not taken for idle."""
        state = self.program_state()
        if state is None:
            return False
        return (time.monotonic() * 1000 - state["beat_ms"] < 500 and state["frame_ms"] >= state["sync_ms"]
                and state["beat_ms"] - state["frame_ms"] >= quiet * 1000)

    def wait_settled(self, what, timeout=20, quiet=0.6, ignore=()):
        """Waits until the screen holds still: the program reports it has been
        idle for `quiet` seconds and two screenshots taken then are the same
        (what is drawn outside the program's frames, a video below them, has
        to hold still too). With `ignore` boxes (x0, y0, x1, y1) of a running
        animation the program never idles, so the screenshots alone decide,
        `quiet` seconds apart, outside those boxes."""
        last = [None]
        if not ignore and self.program_state() is not None:
            def same():
                if not self.program_idle(quiet):
                    last[0] = None
                    return False
                shot = self.grab()
                if shot == last[0] and self.program_idle(quiet):
                    return True
                last[0] = shot
                time.sleep(0.1)
                return False

            self.wait_for(what, same, timeout=timeout, interval=0.05)
            return

        def same_shot():
            shot = self.masked_grab(ignore) if ignore else self.grab()
            if shot == last[0]:
                return True
            last[0] = shot
            time.sleep(quiet)
            return False

        self.wait_for(what, same_shot, timeout=timeout, interval=0)

    def wait_changed(self, what, before, timeout=15, ignore=()):
        """Waits until the screen differs from the screenshot `before` (grab()),
        then until it settles (outside the `ignore` boxes of wait_settled)."""
        self.wait_for(what, lambda: self.grab() != before, timeout=timeout)
        self.wait_settled(what + " and settles", timeout=timeout, ignore=ignore)

    def wait_log(self, what, pattern, timeout=15, since=0):
        regex = re.compile(pattern)
        return self.wait_for(what, lambda: regex.search(self.app_output(), since), timeout=timeout)

    def wait_request(self, fake, what, method=None, path=None, body=None, query=None, timeout=15, since=0):
        """Waits for a request the fake saw after the `since`-th one; returns it."""
        path_re = re.compile(path) if path else None

        def seen():
            for r in fake.requests()[since:]:
                if method and r["method"] != method:
                    continue
                if path_re and not path_re.search(r["path"]):
                    continue
                if body and not body(r.get("body") or {}):
                    continue
                if query and any(r["query"].get(k) != v for k, v in query.items()):
                    continue
                return r
            return None

        return self.wait_for(what, seen, timeout=timeout)

    def wait_bars(self, what, minimum=5, timeout=5, **where):
        return self.wait_for(what, lambda: bars_seen(self.image(), **where) >= minimum, timeout=timeout, interval=0.1)

    # --- steps ---------------------------------------------------------

    @contextlib.contextmanager
    def step(self, name, fault=None):
        """A user's step. On failure it saves a screenshot and the program's
        log; a failure by a fault of the known list becomes KnownFault."""
        self.step_count += 1
        self.current_step = name
        log(f"step {self.step_count}: {name}")
        try:
            yield
        except StepFailed as failure:
            tag = f"fail-{self.step_count:02d}"
            shot = self.screenshot(tag) if self.xvfb and self.xvfb.poll() is None else None
            if self.app_log_path:
                shutil.copy(self.app_log_path, os.path.join(self.out, f"{tag}-zorvan.log"))
            for peer in self.peers:
                with contextlib.suppress(Exception):
                    if peer.xvfb and peer.xvfb.poll() is None:
                        peer.screenshot(tag)
                    if peer.app_log_path:
                        shutil.copy(peer.app_log_path, os.path.join(peer.out, f"{tag}-zorvan.log"))
            log(f"FAILED: {failure}" + (f" (screenshot {shot})" if shot else ""))
            output = self.app_output()
            if not isinstance(failure, AppDied):
                # The run's output is often all there is of a failure elsewhere.
                tail = "\n".join(output.splitlines()[-40:])
                log(f"the program's output (tail):\n{tail}")
            for known, signature in FAULT_SIGNATURES.items():
                if signature.search(output):
                    if known in self.known_faults:
                        raise KnownFault(known, name, str(failure)) from failure
                    raise StepFailed(f"{failure}; the program's output shows fault '{known}'") from failure
            if fault and fault in self.known_faults:
                raise KnownFault(fault, name, str(failure)) from failure
            if isinstance(failure, AppDied):
                tail = "\n".join(output.splitlines()[-60:])
                raise StepFailed(f"{failure}\n--- program output (tail) ---\n{tail}") from failure
            raise
        log(f"  ok: {name}")

    def sanitizer_report(self):
        match = SANITIZER_REPORT.search(self.app_output())
        return match.group(0) if match else None


def _log_record(line):
    """One record of a log another process is writing: a line it has not
    ended yet, or one a flood of writes tore, is not a record yet."""
    if not line.endswith("\n"):
        return None
    try:
        return json.loads(line)
    except ValueError:
        return None


class Relay:
    """The watch-together relay a scenario started: its address, its
    switches (wt_relay.py's /control) and its frame log."""

    def __init__(self, proc, path):
        self.proc = proc
        self.path = path

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return [record for record in map(_log_record, f) if record is not None]

    def url(self):
        for line in self.lines():
            if line["event"] == "listening":
                return line["url"]
        return None

    def control(self, **switches):
        """Sets switches or runs actions (drop="<peer id>", forget_room=CODE);
        returns the relay's switches."""
        import urllib.parse
        import urllib.request
        query = urllib.parse.urlencode({k: (int(v) if isinstance(v, bool) else v) for k, v in switches.items()})
        with urllib.request.urlopen(f"{self.url()}/control?{query}", timeout=10) as answer:
            return json.loads(answer.read())

    def frames(self, direction=None, kind=None):
        """The frames the relay read ("in") or sent ("out"), oldest first,
        each {"conn", "peer", "wall_ms", "dir", "frame": the parsed object}."""
        out = []
        for line in self.lines():
            if line["event"] != "frame" or (direction and line["dir"] != direction):
                continue
            try:
                frame = json.loads(line["text"])
            except ValueError:
                frame = None
            if kind and not (isinstance(frame, dict) and frame.get("type") == kind):
                continue
            out.append({**line, "frame": frame})
        return out

    def payloads(self, direction="in"):
        """The sync messages inside the broadcast/sendTo (in) or message (out) frames."""
        kinds = ("broadcast", "sendTo") if direction == "in" else ("message",)
        out = []
        for line in self.frames(direction):
            frame = line["frame"]
            if isinstance(frame, dict) and frame.get("type") in kinds:
                payload = frame.get("payload")
                with contextlib.suppress(ValueError, TypeError):
                    out.append({**line, "message": json.loads(payload) if isinstance(payload, str) else payload})
        return out


class Fake:
    def __init__(self, proc, path):
        self.proc = proc
        self.path = path

    def lines(self):
        if not os.path.exists(self.path):
            return []
        out = []
        with open(self.path, encoding="utf-8") as f:
            for line in f:
                if line.endswith("\n"):
                    out.append(json.loads(line))
        return out

    def url(self):
        return self.listening().get("url")

    def listening(self):
        """The fake's first line: its address (a Plex fake's also its account's and CA's)."""
        for line in self.lines():
            if line["event"] == "listening":
                return line
        return {}

    def requests(self):
        return [l for l in self.lines() if l["event"] == "request"]

    def events(self, kind):
        return [l for l in self.lines() if l["event"] == kind]


def run_scenario(args, scenario, body):
    """Runs `body(session)`; returns the process exit code."""
    for tool in ("Xvfb", "xdotool", "xwd", "convert", "dbus-daemon", "gnome-keyring-daemon"):
        if shutil.which(tool) is None:
            print(f"e2e: {tool} is missing: run scripts/install-deps.sh", file=sys.stderr)
            return 1
    session = Session(args, scenario)
    code = 0
    try:
        if getattr(body, "starts_signed_in", False):
            session.use_signed_in_home()
        session.screen = getattr(body, "screen", session.screen)
        session.start_display()
        session.start_secret_service()
        body(session)
        with session.step("the program ends without a sanitizer report or a QML fault"):
            session.stop_all_apps()
        log(f"PASSED: {scenario}")
    except KnownFault as known:
        print(str(known), flush=True)
        code = KNOWN_FAULT_EXIT
    except StepFailed as failure:
        print(f"FAILED: {scenario}: {failure}", flush=True)
        print(f"artefacts: {session.out}", flush=True)
        code = 1
    finally:
        session.close()
    return code
