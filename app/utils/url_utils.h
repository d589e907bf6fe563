#pragma once

#include <QString>

namespace zorvan {

// Trims the text and removes one trailing "/" when there is one. An empty
// text stays empty; only one slash is removed.
QString stripTrailingSlash(const QString &url);

} // namespace zorvan
