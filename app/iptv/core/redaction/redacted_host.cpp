/*
 * Reduces an address to its host and falls back to "***" when the text does not parse strictly or
 * names no host.
 */
#include "app/iptv/core/redaction/redacted_host.h"

#include <QUrl>

namespace zorvan {

QString redactedHost(const QString &address)
{
    const QString hidden = QStringLiteral("***");
    QString text = address.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    // Outer blanks are trimmed already, so this finds whitespace inside the address.
    for (const QChar c : text) {
        if (c.isSpace())
            return hidden;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return hidden;
    return url.host();
}

} // namespace zorvan
