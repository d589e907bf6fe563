#pragma once

#include <QString>

#include <exception>

namespace zorvan {

// An error text fit to show: every web address keeps its scheme, host and
// path but loses its query and fragment (a transport error names the whole
// address it failed on), a query standing alone goes, and the rest loses its
// secrets as in the log, with the addresses left as the user knows them
// (LogRedactionManager::redactForScreen). Every error text a screen shows
// goes through here; the log redacts on its own.
QString displaySafeErrorText(const QString &text);
// The text of a failure (describeError) fit to show, as above.
QString displaySafeErrorText(const std::exception_ptr &failure);

} // namespace zorvan
