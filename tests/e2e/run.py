#!/usr/bin/env python3
"""Runs one end-to-end scenario: python3 run.py SCENARIO --zorvan BIN --fake BIN ...

The scenario runs in a network namespace of its own that has only the loopback
interface, so nothing the program sends (a local server search's broadcast,
say) leaves 127.0.0.1. Artefacts (screenshots, the program's and the fakes'
logs) land in --out/SCENARIO.
"""

import argparse
import fcntl
import glob
import importlib
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import catalog_detail_scenarios  # noqa: E402
import catalog_watchlist_scenarios  # noqa: E402
import detail_scenarios  # noqa: E402
import downloads_scenarios  # noqa: E402
import driver  # noqa: E402
import explore_scenarios  # noqa: E402
import grid_scenarios  # noqa: E402
import home_scenarios  # noqa: E402
import library_browse_scenarios  # noqa: E402
import profiles_scenarios  # noqa: E402
import iptv_scenarios  # noqa: E402
import livetv_scenarios  # noqa: E402
import mouse_scenarios  # noqa: E402
import offline_scenarios  # noqa: E402
import player_scenarios  # noqa: E402
import plex_scenarios  # noqa: E402
import rating_scenarios  # noqa: E402
import scenarios  # noqa: E402
import screen_sizes_scenarios  # noqa: E402
import seerr_request_scenarios  # noqa: E402
import seerr_scenarios  # noqa: E402
import sheet_clicks_scenarios  # noqa: E402
import small_screen_scenarios  # noqa: E402
import storage_scenarios  # noqa: E402
import tracker_scenarios  # noqa: E402
import wiring_scenarios  # noqa: E402

SCENARIOS = {**scenarios.SCENARIOS, **wiring_scenarios.SCENARIOS, **home_scenarios.SCENARIOS,
             **player_scenarios.SCENARIOS, **plex_scenarios.SCENARIOS, **detail_scenarios.SCENARIOS,
             **grid_scenarios.SCENARIOS, **downloads_scenarios.SCENARIOS, **livetv_scenarios.SCENARIOS,
             **iptv_scenarios.SCENARIOS, **rating_scenarios.SCENARIOS, **tracker_scenarios.SCENARIOS,
             **seerr_scenarios.SCENARIOS, **seerr_request_scenarios.SCENARIOS,
             **catalog_watchlist_scenarios.SCENARIOS, **explore_scenarios.SCENARIOS,
             **catalog_detail_scenarios.SCENARIOS, **mouse_scenarios.SCENARIOS,
             **library_browse_scenarios.SCENARIOS, **profiles_scenarios.SCENARIOS,
             **sheet_clicks_scenarios.SCENARIOS, **small_screen_scenarios.SCENARIOS,
             **offline_scenarios.SCENARIOS, **storage_scenarios.SCENARIOS,
             **screen_sizes_scenarios.SCENARIOS}

# The watch-together, companion-remote and music walks (watch_together*_scenarios.py,
# companion_remote*_scenarios.py, music*_scenarios.py) are found by name.
for _pattern in ("watch_together*_scenarios.py", "companion_remote*_scenarios.py", "music*_scenarios.py"):
    for _path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), _pattern))):
        SCENARIOS.update(importlib.import_module(os.path.basename(_path)[:-3]).SCENARIOS)
# The settings walks (settings*_scenarios.py) likewise.
for _path in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "settings*_scenarios.py"))):
    SCENARIOS.update(importlib.import_module(os.path.basename(_path)[:-3]).SCENARIOS)

NETNS_MARK = "ZORVAN_E2E_NETNS"


def bring_loopback_up():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    request = struct.pack("16sh14x", b"lo", 0)
    flags = struct.unpack("16sh14x", fcntl.ioctl(sock, siocgifflags, request))[1]
    fcntl.ioctl(sock, siocsifflags, struct.pack("16sh14x", b"lo", flags | iff_up))
    sock.close()


def enter_loopback_namespace():
    """Starts this script again inside a new network namespace."""
    if os.environ.get(NETNS_MARK) == "1":
        bring_loopback_up()
        return
    os.environ[NETNS_MARK] = "1"
    unshare = ["unshare", "--net"] if os.getuid() == 0 else ["unshare", "--user", "--map-root-user", "--net"]
    try:
        os.execvp(unshare[0], unshare + [sys.executable] + sys.argv)
    except OSError as error:
        print(f"e2e: cannot enter a network namespace of its own ({error}); unshare is in util-linux",
              file=sys.stderr)
        sys.exit(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--zorvan", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--media", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--suppressions", default="")
    parser.add_argument("--known-faults", default="",
                        help="comma-separated faults that end the scenario as skipped (exit 77)")
    parser.add_argument("--software", action="store_true", help="Qt Quick's software renderer")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("ZORVAN_E2E_SEED", "1")))
    args = parser.parse_args()
    enter_loopback_namespace()
    sys.exit(driver.run_scenario(args, args.scenario, SCENARIOS[args.scenario]))


if __name__ == "__main__":
    main()
