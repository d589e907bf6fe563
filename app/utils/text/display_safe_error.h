#pragma once

#include <QString>

namespace zorvan {

// An error text fit to show or log: every web address keeps its scheme, host
// and path but loses its query and fragment (a transport error names the
// whole address it failed on), a query standing alone goes, and the rest
// passes the log redaction.
QString displaySafeErrorText(const QString &text);

} // namespace zorvan
