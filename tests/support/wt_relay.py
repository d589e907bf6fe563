#!/usr/bin/python3
"""A watch-together relay for tests, on 127.0.0.1 only.

    /usr/bin/python3 tests/support/wt_relay.py [--port 0] [--log FILE] [switches]

One port serves the WebSocket relay at <base>/relay, the health check at
GET <base>/health and the test's control at GET <base>/control?name=value&...
When it listens it prints "listening <base>" on stdout (and logs the same as
its first JSONL line, {"event": "listening", "url": <base>}).

It answers as the client expects a relay to: rooms are kept by session id and
outlive their sockets; create answers created ("room_exists" when the code is
held), join answers joined ("room_not_found" without the room); "peers" lists
the other peers whose sockets are open, never the recipient; broadcast and
sendTo arrive as message frames with "from" set to the sender; leave answers
left, endSession ended (and the guests get ended); ping answers pong. A peer
that lost its socket comes back by a join with the same session id, peer id
and reconnect token and is admitted again under the same peer id; the room's
host stays who created it. A socket that closes without a leave tells the
others peerLeft, and its return tells them peerJoined.

Switches (command line --name value, or at run time /control?name=value):
  latency_ms         fixed delay of every frame the relay sends
  jitter_mean_ms     extra delay, uniform in mean +- spread (never below 0);
  jitter_spread_ms   a socket's frames keep their order
  silent             1: read frames and log them, answer nothing (no pongs)
  refuse             1: refuse WebSocket handshakes with 503
  pong               0: answer no ping (everything else as usual)
  setup_delay_ms     delay of created/joined/left/ended answers
  bad_token          1: created/joined echo another reconnect token
  reply_version      protocol version written in created/joined/left/ended
  bad_host           1: created/joined report another hostPeerId
  from_mode          "set" (default), "omit" or "forge:<peer id>"
  payload_object     1: message frames carry the payload as a JSON object
  error_type, error_code, error_count
                     answer the next error_count frames of that "type"
                     with {"type": "error", "code": error_code, ...}
  health_status, health_body, health_hang (1: never answer)
Actions at run time only:
  drop=<peer id>|all     abort that peer's socket (no close frame)
  forget_room=<code>     the relay forgets the room (its sockets stay open)
The control answers the switches as JSON.

The frame log (--log) has one JSON object a line: "listening", "connect",
"disconnect", "health", "control", and "frame" with "dir" ("in"/"out"), the
socket's number "conn", its peer "peer", the wall time "wall_ms", the
monotonic time "mono_ms" and the frame's "text".
"""

import argparse
import asyncio
import http
import json
import random
import secrets
import sys
import threading
import time
import urllib.parse

import websockets
import websockets.exceptions

PROTOCOL_VERSION = 2

DEFAULTS = {
    "latency_ms": 0,
    "jitter_mean_ms": 0,
    "jitter_spread_ms": 0,
    "silent": False,
    "refuse": False,
    "pong": True,
    "setup_delay_ms": 0,
    "bad_token": False,
    "reply_version": PROTOCOL_VERSION,
    "bad_host": False,
    "from_mode": "set",
    "payload_object": False,
    "error_type": "",
    "error_code": "",
    "error_count": 0,
    "health_status": 200,
    "health_body": "ok\n",
    "health_hang": False,
}


def parse_switch(name, text):
    default = DEFAULTS[name]
    if isinstance(default, bool):
        if text.lower() in ("1", "true", "yes", "on"):
            return True
        if text.lower() in ("0", "false", "no", "off", ""):
            return False
        raise ValueError(f"{name} takes 0 or 1, not {text!r}")
    if isinstance(default, int):
        return int(text)
    return text


class FrameLog:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.lock = threading.Lock()

    def write(self, event, **fields):
        if not self.file:
            return
        record = {"event": event, "wall_ms": int(time.time() * 1000), "mono_ms": int(time.monotonic() * 1000),
                  **fields}
        with self.lock:
            self.file.write(json.dumps(record, ensure_ascii=False) + "\n")
            self.file.flush()


class Connection:
    """One client socket, with a sender that delays its frames in order."""

    def __init__(self, relay, websocket, number):
        self.relay = relay
        self.websocket = websocket
        self.number = number
        self.room = None
        self.peer_id = None
        self.queue = asyncio.Queue()
        self.last_due = 0.0
        self.sender = asyncio.ensure_future(self.send_loop())

    def send(self, frame, extra_delay_ms=0):
        switches = self.relay.switches
        if switches["silent"]:
            return
        text = frame if isinstance(frame, str) else json.dumps(frame, ensure_ascii=False, separators=(",", ":"))
        delay = switches["latency_ms"] + extra_delay_ms
        if switches["jitter_mean_ms"] or switches["jitter_spread_ms"]:
            spread = switches["jitter_spread_ms"]
            delay += max(0.0, switches["jitter_mean_ms"] + random.uniform(-spread, spread))
        due = max(time.monotonic() + delay / 1000.0, self.last_due)
        self.last_due = due
        self.queue.put_nowait((due, text))

    async def send_loop(self):
        try:
            while True:
                due, text = await self.queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if self.relay.switches["silent"]:
                    continue
                await self.websocket.send(text)
                self.relay.log.write("frame", dir="out", conn=self.number, peer=self.peer_id, text=text)
        except (websockets.exceptions.ConnectionClosed, asyncio.CancelledError):
            pass

    def abort(self):
        transport = self.websocket.transport
        if transport is not None:
            transport.abort()


class Room:
    def __init__(self, session_id, host_peer_id):
        self.session_id = session_id
        self.host_peer_id = host_peer_id
        self.tokens = {}  # peer id -> reconnect token, in arrival order
        self.sockets = {}  # peer id -> open Connection


class Relay:
    def __init__(self, switches, log, prefix):
        self.switches = switches
        self.log = log
        self.prefix = prefix
        self.rooms = {}
        self.connections = set()
        self.count = 0

    # --- HTTP: health and control -------------------------------------

    async def process_request(self, path, headers):
        parsed = urllib.parse.urlsplit(path)
        if parsed.path == self.prefix + "/relay":
            if self.switches["refuse"]:
                return http.HTTPStatus.SERVICE_UNAVAILABLE, [], b"refused\n"
            return None
        if parsed.path == self.prefix + "/health":
            self.log.write("health", status=self.switches["health_status"], hang=self.switches["health_hang"])
            while self.switches["health_hang"]:
                await asyncio.sleep(0.1)
            body = self.switches["health_body"].encode()
            return http.HTTPStatus(self.switches["health_status"]), [("Content-Type", "text/plain")], body
        if parsed.path == self.prefix + "/control":
            try:
                answer = self.control(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
            except (KeyError, ValueError) as error:
                return http.HTTPStatus.BAD_REQUEST, [("Content-Type", "text/plain")], f"{error}\n".encode()
            return http.HTTPStatus.OK, [("Content-Type", "application/json")], answer.encode()
        return http.HTTPStatus.NOT_FOUND, [], b"not found\n"

    def control(self, pairs):
        for name, value in pairs:
            if name == "drop":
                for conn in list(self.connections):
                    if value == "all" or conn.peer_id == value:
                        conn.abort()
            elif name == "forget_room":
                self.rooms.pop(value.upper(), None)
            elif name in DEFAULTS:
                self.switches[name] = parse_switch(name, value)
            else:
                raise KeyError(f"unknown switch {name!r}")
        self.log.write("control", set=dict(pairs))
        return json.dumps(self.switches) + "\n"

    # --- WebSocket ---------------------------------------------------

    async def handler(self, websocket, path=None):
        self.count += 1
        conn = Connection(self, websocket, self.count)
        self.connections.add(conn)
        self.log.write("connect", conn=conn.number)
        try:
            async for text in websocket:
                self.log.write("frame", dir="in", conn=conn.number, peer=conn.peer_id,
                               text=text if isinstance(text, str) else text.decode(errors="replace"))
                if self.switches["silent"]:
                    continue
                self.handle(conn, text)
        except websockets.exceptions.ConnectionClosed:
            pass
        finally:
            self.connections.discard(conn)
            conn.sender.cancel()
            self.log.write("disconnect", conn=conn.number, peer=conn.peer_id)
            self.detach(conn)

    def detach(self, conn):
        """The socket is gone: the peer stays in its room, the others hear it left."""
        room = conn.room
        if room is None or room.sockets.get(conn.peer_id) is not conn:
            return
        del room.sockets[conn.peer_id]
        for other in room.sockets.values():
            other.send({"type": "peerLeft", "peerId": conn.peer_id})

    def error(self, conn, code, message):
        conn.send({"type": "error", "code": code, "message": message})

    def injected_error(self, conn, kind):
        s = self.switches
        if s["error_count"] > 0 and s["error_type"] == kind:
            s["error_count"] -= 1
            self.error(conn, s["error_code"], f"injected {s['error_code']}")
            return True
        return False

    def handle(self, conn, text):
        try:
            frame = json.loads(text)
        except ValueError:
            self.error(conn, "bad_frame", "Frame is not JSON")
            return
        if not isinstance(frame, dict) or not isinstance(frame.get("type"), str):
            self.error(conn, "bad_frame", "Frame has no type")
            return
        kind = frame["type"]
        if self.injected_error(conn, kind):
            return
        handlers = {"create": self.create, "join": self.join, "leave": self.leave, "endSession": self.end,
                    "broadcast": self.broadcast, "sendTo": self.send_to, "ping": self.ping}
        handler = handlers.get(kind)
        if handler is None:
            self.error(conn, "unknown_type", f"Unknown frame type: {kind}")
            return
        handler(conn, frame)

    def announce_fields(self, conn, frame):
        session_id, peer_id, token = frame.get("sessionId"), frame.get("peerId"), frame.get("reconnectToken")
        if not all(isinstance(v, str) and v for v in (session_id, peer_id, token)):
            self.error(conn, "bad_request", "sessionId, peerId and reconnectToken are required")
            return None
        if frame.get("protocolVersion") != PROTOCOL_VERSION:
            self.error(conn, "unsupported_version", "Unsupported protocol version")
            return None
        return session_id, peer_id, token

    def setup_answer(self, conn, kind, room, token):
        s = self.switches
        answer = {"type": kind, "sessionId": room.session_id,
                  "hostPeerId": "forged-host" if s["bad_host"] else room.host_peer_id,
                  "reconnectToken": secrets.token_urlsafe(32) if s["bad_token"] else token,
                  "protocolVersion": s["reply_version"],
                  "peers": [p for p in room.sockets if p != conn.peer_id]}
        conn.send(answer, s["setup_delay_ms"])

    def seat(self, conn, room, peer_id):
        """Puts the socket in the room under peer_id, replacing an older socket of that peer."""
        old = room.sockets.get(peer_id)
        if conn.room is not None and conn.room is not room:
            self.detach(conn)
        conn.room, conn.peer_id = room, peer_id
        room.sockets[peer_id] = conn
        if old is not None and old is not conn:
            old.room = None
            old.abort()
        if old is None:
            for other_id, other in room.sockets.items():
                if other_id != peer_id:
                    other.send({"type": "peerJoined", "peerId": peer_id})

    def create(self, conn, frame):
        fields = self.announce_fields(conn, frame)
        if fields is None:
            return
        session_id, peer_id, token = fields
        if session_id in self.rooms:
            self.error(conn, "room_exists", "Room already exists")
            return
        room = Room(session_id, peer_id)
        room.tokens[peer_id] = token
        self.rooms[session_id] = room
        self.seat(conn, room, peer_id)
        self.setup_answer(conn, "created", room, token)

    def join(self, conn, frame):
        fields = self.announce_fields(conn, frame)
        if fields is None:
            return
        session_id, peer_id, token = fields
        room = self.rooms.get(session_id)
        if room is None:
            self.error(conn, "room_not_found", "Room not found")
            return
        known = room.tokens.get(peer_id)
        if known is not None and known != token:
            self.error(conn, "peer_id_unavailable", "Peer id is taken")
            return
        room.tokens[peer_id] = token
        self.seat(conn, room, peer_id)
        self.setup_answer(conn, "joined", room, token)

    def member(self, conn, frame):
        """The room and peer a leave or endSession names, checked by token."""
        fields = self.announce_fields(conn, frame)
        if fields is None:
            return None
        session_id, peer_id, token = fields
        room = self.rooms.get(session_id)
        if room is None:
            self.error(conn, "room_not_found", "Room not found")
            return None
        if room.tokens.get(peer_id) != token:
            self.error(conn, "not_in_room", "Not in room")
            return None
        return room, peer_id

    def closing_answer(self, conn, answer):
        conn.send({**answer, "protocolVersion": self.switches["reply_version"]}, self.switches["setup_delay_ms"])

    def leave(self, conn, frame):
        found = self.member(conn, frame)
        if found is None:
            return
        room, peer_id = found
        if peer_id == room.host_peer_id:
            self.end_room(conn, room)
            return
        del room.tokens[peer_id]
        if room.sockets.get(peer_id) is not None:
            del room.sockets[peer_id]
        conn.room = None
        for other in room.sockets.values():
            other.send({"type": "peerLeft", "peerId": peer_id})
        self.closing_answer(conn, {"type": "left", "sessionId": room.session_id, "peerId": peer_id})

    def end(self, conn, frame):
        found = self.member(conn, frame)
        if found is None:
            return
        room, peer_id = found
        if peer_id != room.host_peer_id:
            self.error(conn, "not_host", "Only the host can end the room")
            return
        self.end_room(conn, room)

    def end_room(self, conn, room):
        self.rooms.pop(room.session_id, None)
        for other_id, other in list(room.sockets.items()):
            other.room = None
            if other is not conn:
                self.closing_answer(other, {"type": "ended", "sessionId": room.session_id})
        conn.room = None
        self.closing_answer(conn, {"type": "ended", "sessionId": room.session_id})

    def seated(self, conn):
        room = conn.room
        if room is None or room.sockets.get(conn.peer_id) is not conn or self.rooms.get(room.session_id) is not room:
            self.error(conn, "not_in_room", "Not in room")
            return None
        return room

    def message(self, payload, sender):
        s = self.switches
        out = {"type": "message"}
        mode = s["from_mode"]
        if mode == "set":
            out["from"] = sender
        elif mode.startswith("forge:"):
            out["from"] = mode[len("forge:"):]
        if s["payload_object"] and isinstance(payload, str):
            try:
                payload = json.loads(payload)
            except ValueError:
                pass
        out["payload"] = payload
        return out

    def broadcast(self, conn, frame):
        room = self.seated(conn)
        if room is None or "payload" not in frame:
            return
        out = self.message(frame["payload"], conn.peer_id)
        for other_id, other in room.sockets.items():
            if other is not conn:
                other.send(out)

    def send_to(self, conn, frame):
        room = self.seated(conn)
        if room is None or "payload" not in frame:
            return
        target = room.sockets.get(frame.get("to"))
        if target is None:
            self.error(conn, "peer_not_found", "No such peer in the room")
            return
        target.send(self.message(frame["payload"], conn.peer_id))

    def ping(self, conn, frame):
        if self.switches["pong"]:
            conn.send({"type": "pong"})


async def serve(args, switches):
    log = FrameLog(args.log)
    relay = Relay(switches, log, args.prefix.rstrip("/"))
    server = await websockets.serve(relay.handler, "127.0.0.1", args.port, process_request=relay.process_request,
                                    ping_interval=None, ping_timeout=None, close_timeout=1, max_size=2 ** 22)
    port = server.sockets[0].getsockname()[1]
    url = f"http://127.0.0.1:{port}{relay.prefix}"
    log.write("listening", url=url)
    print(f"listening {url}", flush=True)
    await asyncio.Future()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default="")
    parser.add_argument("--prefix", default="", help="base path, for example /wt")
    parser.add_argument("--seed", type=int, default=None, help="seed of the jitter")
    for name, default in DEFAULTS.items():
        parser.add_argument("--" + name.replace("_", "-"), dest=name, default=None,
                            help=f"default {default!r}")
    args = parser.parse_args()
    switches = dict(DEFAULTS)
    for name in DEFAULTS:
        value = getattr(args, name)
        if value is not None:
            switches[name] = parse_switch(name, value)
    if args.seed is not None:
        random.seed(args.seed)
    try:
        asyncio.run(serve(args, switches))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
