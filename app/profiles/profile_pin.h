#pragma once

#include <QString>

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

} // namespace zorvan
