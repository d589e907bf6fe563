#include "app/profiles/profile_pin.h"

#include <QCryptographicHash>

namespace zorvan {

namespace {
// Fixed for the life of the stored hashes: changing it locks every PIN out.
constexpr char kPinHashPrefix[] = "zorvan-profile-pin-guard";
static_assert(sizeof(kPinHashPrefix) - 1 == 24);
} // namespace

QString computePinHash(const QString &pin)
{
    const QByteArray input = QByteArray(kPinHashPrefix) + ':' + pin.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool verifyPin(const QString &pin, const QString &storedHash)
{
    return computePinHash(pin) == storedHash;
}

} // namespace zorvan
