#!/usr/bin/env python3
"""A second, independent companion-remote client, for checking the C++ host
and key derivations from outside.

  cr_client.py --vectors [FILE]
      Recomputes every entry of the key-derivation vector file (default:
      tests/app/companion_remote/auth/remote_auth_vectors.json) and compares.

  cr_client.py --port PORT --machine-id ID --user-id ID --code CODE [--codeless]
      Joins the host on 127.0.0.1:PORT as a Jellyfin user: answers the
      challenge, opens authSuccess (counter 0) and the host's deviceInfo
      (counter 1), sends deviceInfo and playPause, and expects the ack
      {"t":38,"d":null}. With --codeless the tag is made with the secret
      derived without the pairing code: the host must answer "authFailed"
      and close with 4003.

Prints one JSON line per step and exits 0 when every expectation held.
Needs python3-websockets and python3-cryptography. Connects to 127.0.0.1 only.
"""
import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import os
import secrets
import struct
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_VECTORS = os.path.join(HERE, '..', 'app', 'companion_remote', 'auth', 'remote_auth_vectors.json')

LABELS = {
    'derivationSalt': b'ZorvanRemoteKdf',
    'plexHome': b'PlexHomeKey',
    'mediaBrowser': b'MediaBrowserKey',
    'beaconKey': b'BeaconKey',
    'publicId': b'AuthContextIdV1',
    'session': b'RemoteSessionKey',
    'cipherKey': b'FrameKeyV1',
    'transcript': b'AuthTranscript',
    'discoveryTag': b'BeaconTag',
}
LABEL_LENGTHS = [15, 11, 15, 9, 15, 16, 10, 14, 9]


def lp(text):
    data = text.encode('utf-8') if isinstance(text, str) else text
    return struct.pack('>I', len(data)) + data


def hmac256(key, message):
    return hmac.new(key, message, hashlib.sha256).digest()


def hkdf(ikm, salt, info, length=32):
    prk = hmac256(salt if salt else b'\0' * 32, ikm)
    out, block, counter = b'', b'', 1
    while len(out) < length:
        block = hmac256(prk, block + info + bytes([counter]))
        out += block
        counter += 1
    return out[:length]


def home_secret(home_id, admin_uuid, code):
    ikm = lp(str(home_id)) + lp(admin_uuid.lower()) + lp(code.upper())
    return hkdf(ikm, LABELS['derivationSalt'], LABELS['plexHome'])


def media_browser_secret(machine_id, user_id, code=None):
    ikm = lp(machine_id.lower()) + lp(user_id.lower())
    if code is not None:
        ikm += lp(code.upper())
    return hkdf(ikm, LABELS['derivationSalt'], LABELS['mediaBrowser'])


def auth_context_id(secret):
    digest = hmac256(secret, LABELS['publicId'])[:16]
    return 'v1.' + base64.urlsafe_b64encode(digest).decode('ascii').rstrip('=')


def discovery_key(secret):
    return hkdf(secret, b'', LABELS['beaconKey'])


def auth_tag(secret, host_nonce, client_nonce, host_client_id, user_uuid, client_identifier, device_name, platform):
    message = (LABELS['transcript'] + host_nonce + client_nonce + lp(host_client_id) + lp(user_uuid) +
               lp(client_identifier) + lp(device_name) + lp(platform))
    return hmac256(secret, message).hex()


def session_key(secret, host_nonce, client_nonce):
    return hkdf(hkdf(secret, host_nonce + client_nonce, LABELS['session']), b'', LABELS['cipherKey'])


def frame_nonce(counter, from_host):
    return bytes([0, 0, 0, 1 if from_host else 2]) + struct.pack('>Q', counter)


def seal(key, plain, counter, from_host):
    return AESGCM(key).encrypt(frame_nonce(counter, from_host), plain, None)


def open_frame(key, data, counter, from_host):
    return AESGCM(key).decrypt(frame_nonce(counter, from_host), data, None)


def discovery_tag(key, now_ms):
    return hmac256(key, LABELS['discoveryTag'] + str(now_ms // 300000).encode('ascii')).hex()


def beacon_hmac(key, version, home_hash, name, platform, client_id, port, ips):
    message = (lp(str(version)) + lp(home_hash) + lp(name) + lp(platform) + lp(client_id) + lp(str(port)) +
               lp(','.join(sorted(ips))))
    return hmac256(key, message).hex()


def report(**fields):
    print(json.dumps(fields), flush=True)


def check_vectors(path):
    with open(path, encoding='utf-8') as source:
        vectors = json.load(source)
    failures = []

    def expect(name, got, wanted):
        if got != wanted:
            failures.append('%s: got %s, wanted %s' % (name, got, wanted))

    expect('label lengths', [len(LABELS[k]) for k in LABELS], LABEL_LENGTHS)
    for key, value in vectors['labels'].items():
        expect('label ' + key, LABELS.get(key), value.encode('ascii'))
    for i, entry in enumerate(vectors['homeSecrets']):
        secret = home_secret(entry['homeId'], entry['adminUuid'], entry['pairingCode'])
        expect('homeSecrets[%d]' % i, secret.hex(), entry['secret'])
        expect('homeSecrets[%d].authContextId' % i, auth_context_id(secret), entry['authContextId'])
        expect('homeSecrets[%d].discoveryKey' % i, discovery_key(secret).hex(), entry['discoveryKey'])
    for i, entry in enumerate(vectors['mediaBrowserSecrets']):
        secret = media_browser_secret(entry['serverMachineId'], entry['userId'], entry['pairingCode'])
        expect('mediaBrowserSecrets[%d]' % i, secret.hex(), entry['secret'])
        expect('mediaBrowserSecrets[%d].authContextId' % i, auth_context_id(secret), entry['authContextId'])
        expect('mediaBrowserSecrets[%d].discoveryKey' % i, discovery_key(secret).hex(), entry['discoveryKey'])
        expect('mediaBrowserSecrets[%d] id length' % i, len(auth_context_id(secret)), 25)
    codeless = vectors['codelessMediaBrowserSecret']
    expect('codelessMediaBrowserSecret',
           media_browser_secret(codeless['serverMachineId'], codeless['userId']).hex(), codeless['secret'])
    for i, entry in enumerate(vectors['authTags']):
        tag = auth_tag(bytes.fromhex(entry['secret']), bytes.fromhex(entry['hostNonce']),
                       bytes.fromhex(entry['clientNonce']), entry['hostClientId'], entry['userUuid'],
                       entry['clientIdentifier'], entry['deviceName'], entry['platform'])
        expect('authTags[%d]' % i, tag, entry['authTag'])
    for i, entry in enumerate(vectors['sessionKeys']):
        key = session_key(bytes.fromhex(entry['secret']), bytes.fromhex(entry['hostNonce']),
                          bytes.fromhex(entry['clientNonce']))
        expect('sessionKeys[%d]' % i, key.hex(), entry['encKey'])
    for i, entry in enumerate(vectors['frames']):
        key = bytes.fromhex(entry['key'])
        data = seal(key, entry['plainText'].encode('utf-8'), entry['counter'], entry['fromHost'])
        expect('frames[%d]' % i, data.hex(), entry['data'])
        expect('frames[%d] opened' % i,
               open_frame(key, bytes.fromhex(entry['data']), entry['counter'], entry['fromHost']).decode('utf-8'),
               entry['plainText'])
    for i, entry in enumerate(vectors['discoveryTags']):
        expect('discoveryTags[%d]' % i, discovery_tag(bytes.fromhex(entry['discoveryKey']), entry['nowMs']),
               entry['tag'])
    for i, entry in enumerate(vectors['beaconHmacs']):
        got = beacon_hmac(bytes.fromhex(entry['discoveryKey']), entry['version'], entry['homeHash'], entry['name'],
                          entry['platform'], entry['clientId'], entry['port'], entry['ips'])
        expect('beaconHmacs[%d]' % i, got, entry['hmac'])

    for failure in failures:
        report(step='vector', ok=False, detail=failure)
    report(step='vectors', ok=not failures)
    return 0 if not failures else 1


async def join(args):
    import websockets  # only the joining mode needs it

    secret = media_browser_secret(args.machine_id, args.user_id, args.code)
    context_id = auth_context_id(secret)
    tag_secret = media_browser_secret(args.machine_id, args.user_id) if args.codeless else secret
    ok = True

    async with websockets.connect('ws://127.0.0.1:%d/ws' % args.port, max_size=65536) as socket:
        challenge = json.loads(await asyncio.wait_for(socket.recv(), args.timeout))
        host_nonce = base64.b64decode(challenge['nonce'], validate=True)
        listed = {entry['id']: entry['hostClientId'] for entry in challenge.get('authContexts', [])}
        report(step='challenge', ok=context_id in listed, contexts=len(listed))
        host_client_id = listed.get(context_id, challenge.get('hostClientId', ''))
        client_nonce = secrets.token_bytes(32)
        tag = auth_tag(tag_secret, host_nonce, client_nonce, host_client_id, args.user_id, args.client_id,
                       args.device_name, args.platform)
        auth = {'type': 'auth', 'authContextId': context_id,
                'clientNonce': base64.b64encode(client_nonce).decode('ascii'), 'userUUID': args.user_id,
                'clientIdentifier': args.client_id, 'deviceName': args.device_name, 'platform': args.platform,
                'authTag': tag}
        await socket.send(json.dumps(auth, separators=(',', ':')))

        if args.codeless:
            answer = await asyncio.wait_for(socket.recv(), args.timeout)
            refused = isinstance(answer, str) and json.loads(answer) == {'type': 'authFailed'}
            try:
                await asyncio.wait_for(socket.recv(), args.timeout)
            except websockets.exceptions.ConnectionClosed:
                pass
            code = socket.close_code
            report(step='refused', ok=refused and code == 4003, closeCode=code)
            return 0 if refused and code == 4003 else 1

        key = session_key(secret, host_nonce, client_nonce)
        received = 0
        sent = 0

        async def receive():
            nonlocal received
            frame = await asyncio.wait_for(socket.recv(), args.timeout)
            if not isinstance(frame, bytes):
                raise ValueError('a text message after the handshake: %r' % frame)
            plain = open_frame(key, frame, received, True)
            received += 1
            return json.loads(plain.decode('utf-8'))

        async def send(message):
            nonlocal sent
            await socket.send(seal(key, json.dumps(message, separators=(',', ':')).encode('utf-8'), sent, False))
            sent += 1

        success = await receive()
        report(step='authSuccess', ok=success == {'type': 'authSuccess'}, counter=0)
        ok = ok and success == {'type': 'authSuccess'}
        info = await receive()
        is_host_info = info.get('t') == 36 and (info.get('d') or {}).get('role') == 'host'
        report(step='deviceInfo', ok=is_host_info, counter=1, data=info.get('d'))
        ok = ok and is_host_info
        await send({'t': 36, 'd': {'id': 'remote-1', 'name': args.device_name, 'platform': args.platform,
                                   'role': 'remote'}})
        await send({'t': 9, 'd': None})
        ack = await receive()
        report(step='ack', ok=ack == {'t': 38, 'd': None}, counter=2, message=ack)
        ok = ok and ack == {'t': 38, 'd': None}
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--vectors', nargs='?', const=DEFAULT_VECTORS)
    parser.add_argument('--port', type=int)
    parser.add_argument('--machine-id')
    parser.add_argument('--user-id')
    parser.add_argument('--code')
    parser.add_argument('--client-id', default='cr-client')
    parser.add_argument('--device-name', default='Python Remote')
    parser.add_argument('--platform', default='python')
    parser.add_argument('--codeless', action='store_true')
    parser.add_argument('--timeout', type=float, default=10.0)
    args = parser.parse_args()
    if args.vectors:
        return check_vectors(args.vectors)
    if not (args.port and args.machine_id and args.user_id and args.code):
        parser.error('--port, --machine-id, --user-id and --code are needed to join a host')
    try:
        return asyncio.run(join(args))
    except Exception as error:  # noqa: BLE001 - every failure is one report line
        report(step='error', ok=False, detail='%s: %s' % (type(error).__name__, error))
        return 1


if __name__ == '__main__':
    sys.exit(main())
