#include "app/utils/url_utils.h"

namespace zorvan {

QString stripTrailingSlash(const QString &url)
{
    QString trimmed = url.trimmed();
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

} // namespace zorvan
