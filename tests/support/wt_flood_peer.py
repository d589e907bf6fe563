#!/usr/bin/python3
"""A hostile watch-together guest, for tests: joins a room on a relay and
floods its host.

    /usr/bin/python3 tests/support/wt_flood_peer.py --relay ws://127.0.0.1:PORT/relay --room CODE \
        [--seconds 10] [--rate 1000] [--name Mallory]

Joins CODE as a guest under its own peer id, then for --seconds sends
--rate sync messages a second, as broadcasts, cycling through a leave, a
join, a state request and a clock ping (the kinds a host answers); then
leaves. Prints one JSON line: {"joined": true, "sent": N} (or {"joined":
false, "error": ...}). Connects to 127.0.0.1 only; needs python3-websockets.
"""

import argparse
import asyncio
import json
import secrets
import sys
import time
import urllib.parse

import websockets

PROTOCOL_VERSION = 2
SYNC_PAYLOAD_VERSION = 3


def sync_message(kind, peer_id, **fields):
    return json.dumps({"t": kind, "ts": int(time.time() * 1000), "pid": peer_id, **fields})


async def flood(args):
    if urllib.parse.urlparse(args.relay).hostname != "127.0.0.1":
        raise SystemExit("the flood peer connects to 127.0.0.1 only")
    peer_id = "flood-" + secrets.token_hex(8)
    token = secrets.token_urlsafe(32)[:43]
    async with websockets.connect(args.relay, max_size=None) as socket:
        announce = {"sessionId": args.room, "peerId": peer_id, "reconnectToken": token,
                    "protocolVersion": PROTOCOL_VERSION}
        await socket.send(json.dumps({"type": "join", **announce}))
        while True:
            frame = json.loads(await asyncio.wait_for(socket.recv(), 10))
            if frame.get("type") == "joined":
                break
            if frame.get("type") == "error":
                print(json.dumps({"joined": False, "error": frame}), flush=True)
                return 1

        async def drain():
            async for _ in socket:
                pass

        reader = asyncio.ensure_future(drain())
        kinds = [
            lambda: sync_message("leave", peer_id),
            lambda: sync_message("join", peer_id, name=args.name, host=False, v=SYNC_PAYLOAD_VERSION),
            lambda: sync_message("requestState", peer_id),
            lambda: sync_message("ping", peer_id, ping=1),
        ]
        sent = 0
        start = time.monotonic()
        while time.monotonic() - start < args.seconds:
            due = int((time.monotonic() - start) * args.rate)
            while sent < due:
                await socket.send(json.dumps({"type": "broadcast", "payload": kinds[sent % len(kinds)]()}))
                sent += 1
            await asyncio.sleep(0.005)
        await socket.send(json.dumps({"type": "leave", **announce}))
        await asyncio.sleep(0.5)
        reader.cancel()
    print(json.dumps({"joined": True, "peer": peer_id, "sent": sent}), flush=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--relay", required=True)
    parser.add_argument("--room", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rate", type=float, default=1000)
    parser.add_argument("--name", default="Mallory")
    args = parser.parse_args()
    sys.exit(asyncio.run(flood(args)))


if __name__ == "__main__":
    main()
