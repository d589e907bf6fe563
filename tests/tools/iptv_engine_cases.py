#!/usr/bin/env python3
"""Runs the IPTV engine (zorvan_iptv_engine) against the loopback Xtream panel.

usage: iptv_engine_cases.py PATH_TO_zorvan_iptv_engine PATH_TO_zorvan_fake_xtream_server

The panel lists 10,000 streams and serves its guide gzip-encoded. The engine
adds the account (user "u", password "s3cr3tPW") and refreshes it, then does
the same with the panel's M3U playlist, whose addresses hold the login in
their paths. Afterwards no file of the engine's folder (database, secrets,
log) and none of its standard error holds the password. A guide failing with
HTTP 500 keeps the previous guide and says so in the playlist's last error;
closing the engine in the middle of a refresh cancels that refresh.
Prints one line per failed check and "N passed, N failed".
"""

import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

USER = "u"
PASSWORD = "s3cr3tPW"
STREAMS = 10000
PROGRAMMES_PER_STREAM = 4
PROGRAMMES = STREAMS * PROGRAMMES_PER_STREAM


class Checks:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def expect(self, what, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures.append(f"FAIL {what}" + (f": {detail}" if detail else ""))
        return ok


class Panel:
    """The fake panel as a child process; commands go to its standard input."""

    def __init__(self, program):
        self.process = subprocess.Popen(
            [program, "--username", USER, "--password", PASSWORD, "--streams", str(STREAMS),
             "--programmes", str(PROGRAMMES_PER_STREAM)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.fullmatch(r"port (\d+)\n", line)
        if not match:
            self.process.kill()
            raise RuntimeError(f"the panel did not start: {line!r}")
        self.base = f"http://127.0.0.1:{match.group(1)}"

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if answer != "ok\n":
            raise RuntimeError(f"the panel refused {line!r}: {answer!r}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class Engine:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.stderr = b""

    def run(self, *args, stdin=""):
        result = subprocess.run([self.program, "--dir", str(self.folder), *args], input=stdin.encode(),
                                capture_output=True, timeout=600)
        self.stderr += result.stderr
        return result.returncode, result.stdout.decode("utf-8").splitlines(), result.stderr.decode("utf-8")

    def playlist(self, playlist_id):
        _, lines, _ = self.run("list")
        for line in lines:
            playlist = json.loads(line)
            if playlist["id"] == playlist_id:
                return playlist
        return None


def refresh_shape(lines):
    """What is wrong with the states of a full refresh of the panel, or None."""
    if lines[:2] != ["Connecting", "Connecting"]:
        return f"does not start with Connecting twice: {lines[:3]}"
    channels = [line for line in lines if line.startswith("Channels ")]
    expected = [f"Channels {n}" for n in range(500, STREAMS + 1, 500)]
    if channels != expected:
        return f"channel states {channels[:3]}...{channels[-2:]}"
    guide = [int(line.split()[1]) for line in lines if line.startswith("Guide ")]
    if not guide or guide[0] != 0 or guide != sorted(guide):
        return f"guide states {guide[:5]}"
    order = [line.split()[0].rstrip(":").split("(")[0] for line in lines]
    collapsed = [kind for i, kind in enumerate(order) if i == 0 or order[i - 1] != kind]
    if collapsed != ["Connecting", "Channels", "Guide", "Done"]:
        return f"states out of order: {collapsed}"
    return None


def secret_count(folder, stderr):
    """Where the password shows up: file name -> count, with stderr as "stderr"."""
    found = {}
    for path in sorted(Path(folder).rglob("*")):
        if path.is_file():
            count = path.read_bytes().count(PASSWORD.encode())
            if count:
                found[path.name] = count
    if stderr.count(PASSWORD.encode()):
        found["stderr"] = stderr.count(PASSWORD.encode())
    return found


def add_and_refresh(checks, engine, kind, args, secret):
    code, lines, stderr = engine.run(kind, *args, stdin=secret + "\n")
    if not checks.expect(f"{kind} answers the playlist id", code == 0 and len(lines) == 1, f"{code} {lines} {stderr}"):
        return None
    playlist_id = lines[0]
    code, lines, stderr = engine.run("refresh", playlist_id)
    checks.expect(f"{kind}: the refresh succeeds", code == 0, f"{code} {lines[-1:]} {stderr}")
    problem = refresh_shape(lines)
    checks.expect(f"{kind}: the refresh states", problem is None, problem)
    checks.expect(f"{kind}: the refresh ends Done", lines[-1:] == [f"Done(channels={STREAMS}, programmes={PROGRAMMES})"],
                  lines[-1:])
    return playlist_id


def programmes_of(engine, playlist_id, channel):
    code, lines, stderr = engine.run("programmes", playlist_id, channel)
    return lines if code == 0 else stderr


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    engine_program, panel_program = sys.argv[1], sys.argv[2]
    checks = Checks()
    panel = Panel(panel_program)
    try:
        with tempfile.TemporaryDirectory() as root:
            # The account, then its guide failing on the next refresh.
            engine = Engine(engine_program, Path(root) / "xtream")
            xtream = add_and_refresh(checks, engine, "add-xtream", ["Fake panel", panel.base, USER], PASSWORD)
            if xtream:
                before = programmes_of(engine, xtream, "1001")
                checks.expect("the Xtream guide holds the first channel's programmes",
                              isinstance(before, list) and len(before) == PROGRAMMES_PER_STREAM, before)
                panel.command("guide-status 500")
                code, lines, _ = engine.run("refresh", xtream)
                checks.expect("a failing guide does not fail the refresh",
                              code == 0 and lines[-1:] == [f"Done(channels={STREAMS}, programmes=0)"], lines[-1:])
                playlist = engine.playlist(xtream)
                checks.expect("the failing guide is the playlist's last error",
                              playlist and playlist["lastError"] == "Guide: Server returned HTTP 500", playlist)
                checks.expect("the previous guide stays", programmes_of(engine, xtream, "1001") == before)
                panel.command("guide-status 200")

                # Closing while the refresh runs cancels it: the engine answers
                # the refresh before it answers the close.
                code, lines, stderr = engine.run("refresh", xtream, "--close-after", "3")
                checks.expect("closing in the middle of a refresh cancels it",
                              code == 1 and lines[-1:] == ["Failed: Refresh cancelled"], f"{code} {lines[-2:]} {stderr}")
                checks.expect("after the close, the committed channels stay",
                              (engine.playlist(xtream) or {}).get("channels") == STREAMS)
            found = secret_count(engine.folder, engine.stderr)
            checks.expect("no file of the Xtream engine holds the password", not found, found)
            log_path = engine.folder / "zorvan.log"
            log_text = log_path.read_text(errors="replace") if log_path.is_file() else ""
            checks.expect("the Xtream engine's log in its folder tells its commands and their states",
                          "Tool: refresh " in log_text and "Tool: Connecting" in log_text
                          and "Tool: Failed: Refresh cancelled" in log_text, log_text[-2000:])

            # The panel's M3U playlist: the login is in the playlist's own
            # address, in its guide's and in every stream's path.
            engine = Engine(engine_program, Path(root) / "m3u")
            address = f"{panel.base}/get.php?username={USER}&password={PASSWORD}&type=m3u_plus"
            m3u = add_and_refresh(checks, engine, "add-m3u", ["Fake M3U"], address)
            if m3u:
                playlist = engine.playlist(m3u)
                checks.expect("the M3U playlist shows its host only", playlist and playlist["host"] == "127.0.0.1",
                              playlist)
            found = secret_count(engine.folder, engine.stderr)
            checks.expect("no file of the M3U engine holds the password", not found, found)
    finally:
        panel.stop()
    for failure in checks.failures:
        print(failure)
    print(f"{checks.passed} passed, {len(checks.failures)} failed")
    sys.exit(1 if checks.failures else 0)


if __name__ == "__main__":
    main()
