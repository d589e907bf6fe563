/*
 * An index below the list's size is reported as the wrong kind, which takes in an invalid value
 * there; any other counts as missing.
 */
#include "app/iptv/store/backend/request_args.h"

namespace zorvan {

void RequestArgs::fail(int index) const
{
    const QString what = index < m_args.size() ? QStringLiteral("of the wrong kind") : QStringLiteral("missing");
    throw ArgumentError(QStringLiteral("Argument ") + QString::number(index) + QLatin1Char(' ') + what
                                + QStringLiteral(" for ") + m_method,
                        QStringLiteral("method"), m_method);
}

} // namespace zorvan
