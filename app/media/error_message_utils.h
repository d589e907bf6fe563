#pragma once

#include <QString>

#include <exception>

namespace zorvan {

namespace i18n {
class Translations;
}

// Logs a failed load ("Error loading <subject>") and answers the message to
// show, in `texts`: the connection time-out or connection-failed text for an
// unreachable media server, else the generic unable-to-load text for the subject.
QString localizedLoadErrorMessage(const i18n::Translations &texts, const std::exception_ptr &error,
                                  const QString &stackTrace, const QString &subject);

} // namespace zorvan
