#pragma once

#include "app/utils/export.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zorvan {

// The random code a host shows and a remote types: 25 characters of the
// Crockford base32 alphabet (0-9, A-Z without I, L, O, U), 125 bits. Its
// canonical text is mixed into every shared secret, so only a device whose
// user read the code from the host's screen can derive the keys.
class APP_EXPORT PairingCode
{
public:
    static constexpr int kLength = 25;
    static constexpr int kGroupLength = 5;

    // A new code from the secure random source.
    static PairingCode generate();
    // The code a user typed or stored: any case, blanks and "-" ignored, O
    // read as 0, I and L as 1. None for any other character or a length
    // other than 25.
    static std::optional<PairingCode> parse(QStringView typed);

    // The 25 upper-case characters.
    const QString &canonical() const { return m_canonical; }
    // Five groups of five joined by "-" ("ABCDE-FGHJK-...").
    QString grouped() const;

    friend bool operator==(const PairingCode &, const PairingCode &) = default;

private:
    explicit PairingCode(QString canonical) : m_canonical(std::move(canonical)) {}

    QString m_canonical;
};

} // namespace zorvan
