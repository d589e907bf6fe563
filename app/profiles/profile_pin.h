#pragma once

#include <QString>

namespace zorvan {

// The stored hash of a profile PIN: 64 lower-case hexadecimal digits of the
// SHA-256 of "<fixed prefix>:<PIN as typed>". The PIN is hashed as text, so
// "0123" and "123" differ. Stored hashes verify only against this prefix.
QString computePinHash(const QString &pin);
bool verifyPin(const QString &pin, const QString &storedHash);

} // namespace zorvan
