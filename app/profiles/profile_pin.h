#pragma once

#include <QString>
#include <QtGlobal>

namespace zorvan {

// The PIN of a profile is a lock at the screen: it keeps people in front of
// it out of a profile, it does not protect the profile's data (whoever can
// write the database can remove it). The hash is salted and slow so that a
// PIN, often reused elsewhere, cannot be read back from a copied database.
//
// Stored form: "pbkdf2-sha256$<iterations>$<salt>$<hash>": PBKDF2-HMAC-SHA256
// of the PIN's UTF-8 with a fresh 16-byte random salt and a 32-byte result,
// both lower-case hexadecimal. The count is read back from the text, so it
// can rise for new hashes without locking out the old ones.
inline constexpr int kPinHashIterations = 100000;

// A new hash of `pin` (a fresh salt each call).
QString computePinHash(const QString &pin);
// Whether `pin` matches `storedHash`; an empty, unknown or malformed hash
// never matches. The comparison takes the same time wherever it differs.
bool verifyPin(const QString &pin, const QString &storedHash);

// A code of 10,000 values needs a brake: after the third wrong PIN in a row
// the next try waits 1 s, each further wrong one doubles the wait, up to 30 s.
// The count and the time of the last wrong try outlive the process.
struct PinFailures
{
    int count = 0;
    qint64 lastFailureMs = 0; // milliseconds since the epoch
    bool operator==(const PinFailures &) const = default;
};
inline constexpr int kPinTriesBeforeDelay = 3;
inline constexpr qint64 kPinFirstDelayMs = 1000;
inline constexpr qint64 kPinMaxDelayMs = 30'000;

// The wait that `failures` wrong tries in a row impose on the next one.
qint64 pinRetryDelayMs(int failures);
// What is left of that wait at `nowMs` (0: a try may be made). A clock set
// back never makes it longer than the wait itself.
qint64 pinWaitRemainingMs(const PinFailures &failures, qint64 nowMs);

} // namespace zorvan
