#pragma once

#include <QByteArray>
#include <QString>

#include "app/utils/text/utf8.h"

#include <openssl/crypto.h>

#include <optional>

namespace zorvan {

// Overwrites plaintext that is no longer needed with zeros, in a way the
// compiler keeps. The arrays are this code's own (never literals or raw data).
inline void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
}

inline void wipe(QString &text)
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

// The text of opened plaintext, which must be strict UTF-8; none when it is
// not. The bytes are wiped either way.
inline std::optional<QString> takeUtf8Text(QByteArray &plain)
{
    std::optional<QString> text;
    if (isStrictUtf8(plain))
        text = QString::fromUtf8(plain);
    wipe(plain);
    return text;
}

} // namespace zorvan
