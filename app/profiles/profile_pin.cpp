/*
 * Hashes PINs for storage, checks a typed PIN against a stored hash and works out how long the
 * next try must wait. What formatHash writes has to pass each check in verifyPin, or new PINs
 * would stop matching. The delay functions keep no state: the caller supplies the failure count
 * and the time.
 */
#include "app/profiles/profile_pin.h"

#include "app/utils/crypto.h"

#include <QStringList>

#include <algorithm>

namespace zorvan {

namespace {
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored count above this is refused rather than run: a hash text is data,
// and one verification must not be made to take minutes.
constexpr int kMaxIterations = 10'000'000;

// Must run before QByteArray::fromHex, which skips invalid characters instead of failing.
bool isLowerHex(const QString &text)
{
    return !text.isEmpty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QString formatHash(int iterations, const QByteArray &salt, const QByteArray &hash)
{
    return QStringLiteral("%1$%2$%3$%4")
            .arg(QLatin1String(kScheme))
            .arg(iterations)
            .arg(QLatin1String(salt.toHex()), QLatin1String(hash.toHex()));
}
} // namespace

QString computePinHash(const QString &pin)
{
    const QByteArray salt = secureRandomBytes(kSaltBytes);
    return formatHash(kPinHashIterations, salt, pbkdf2HmacSha256(pin.toUtf8(), salt, kPinHashIterations, kHashBytes));
}

bool verifyPin(const QString &pin, const QString &storedHash)
{
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme))
        return false;
    const QString &count = parts[1];
    bool ok = false;
    const int iterations = count.toInt(&ok);
    // Digits only: no sign, blanks or leading zeros slip through toInt.
    if (!ok || iterations < 1 || iterations > kMaxIterations || count != QString::number(iterations))
        return false;
    // The hash must be 64 digits for its 32 bytes; the salt may have any non-zero length.
    if (!isLowerHex(parts[2]) || !isLowerHex(parts[3]) || parts[3].size() != 2 * kHashBytes)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    return constantTimeEquals(pbkdf2HmacSha256(pin.toUtf8(), salt, iterations, kHashBytes), expected);
}

qint64 pinRetryDelayMs(int failures)
{
    if (failures < kPinTriesBeforeDelay)
        return 0;
    qint64 delay = kPinFirstDelayMs;
    // Stopping at the cap keeps a large count from overflowing. Three failures give 1000 ms, four
    // 2000, and eight reach 32000, cut to 30000 below.
    for (int n = kPinTriesBeforeDelay; n < failures && delay < kPinMaxDelayMs; ++n)
        delay *= 2;
    return std::min(delay, kPinMaxDelayMs);
}

qint64 pinWaitRemainingMs(const PinFailures &failures, qint64 nowMs)
{
    const qint64 delay = pinRetryDelayMs(failures.count);
    if (delay == 0)
        return 0;
    const qint64 elapsed = nowMs - failures.lastFailureMs;
    if (elapsed < 0)
        return delay;
    // With five failures the wait is 4000 ms, so 1500 ms after the last one 2500 remain.
    return std::max<qint64>(0, delay - elapsed);
}

} // namespace zorvan
