#pragma once

#include <QString>

namespace zorvan {

// The host of an address, or "***" when there is none to show. IPTV
// addresses may carry credentials in their user information, path or query,
// so text forms and logs show them by this alone. An address typed without a
// scheme is read as http.
QString redactedHost(const QString &address);

} // namespace zorvan
