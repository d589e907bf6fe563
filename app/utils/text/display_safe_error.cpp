#include "app/utils/text/display_safe_error.h"

#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QRegularExpression>

namespace zorvan {

QString displaySafeErrorText(const QString &text)
{
    // The query and fragment of an address run up to the next blank or quote.
    static const QRegularExpression addressTail(
            QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s?#"'<>]*)[?#][^\s"'<>]*)"));
    // A query left without its address ("/path?key=value&...").
    static const QRegularExpression bareQuery(QStringLiteral(R"(\?[^\s?#=&"'<>]+=[^\s"'<>]*)"));
    QString stripped = text;
    stripped.replace(addressTail, QStringLiteral("\\1"));
    stripped.replace(bareQuery, QString());
    return LogRedactionManager::redactForScreen(stripped);
}

QString displaySafeErrorText(const std::exception_ptr &failure)
{
    return displaySafeErrorText(describeError(failure).text);
}

} // namespace zorvan
