#include "app/companion_remote/auth/pairing_code.h"

#include "app/utils/crypto.h"

#include <QStringList>

namespace zorvan {

namespace {

// Crockford's base32: the digits and the letters without I, L, O and U.
constexpr char kPairingAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
static_assert(sizeof(kPairingAlphabet) - 1 == 32);

// The canonical character a typed one stands for; 0 when none.
char16_t pairingCanonicalChar(QChar typed)
{
    if (typed.unicode() > 0x7F)
        return 0;
    const char16_t c = typed.toUpper().unicode();
    if (c == u'O')
        return u'0';
    if (c == u'I' || c == u'L')
        return u'1';
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z' && c != u'U'))
        return c;
    return 0;
}

} // namespace

PairingCode PairingCode::generate()
{
    // 256 is a multiple of 32, so the low five bits of a random byte pick
    // every character with the same chance.
    const QByteArray random = secureRandomBytes(kLength);
    QString code;
    code.reserve(kLength);
    for (const char byte : random)
        code.append(QLatin1Char(kPairingAlphabet[quint8(byte) & 0x1F]));
    return PairingCode(std::move(code));
}

std::optional<PairingCode> PairingCode::parse(QStringView typed)
{
    QString code;
    code.reserve(kLength);
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        const char16_t canonical = pairingCanonicalChar(c);
        if (canonical == 0 || code.size() == kLength)
            return std::nullopt;
        code.append(QChar(canonical));
    }
    if (code.size() != kLength)
        return std::nullopt;
    return PairingCode(std::move(code));
}

QString PairingCode::grouped() const
{
    QStringList groups;
    for (int at = 0; at < m_canonical.size(); at += kGroupLength)
        groups.append(m_canonical.mid(at, kGroupLength));
    return groups.join(QLatin1Char('-'));
}

} // namespace zorvan
