/*
 * Turns the outcome of a tool's work into an exit code, and a thrown error into one text on
 * stderr.
 */
#include "tools/tool_run.h"

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/utils/errors.h"

#include <cstdio>

namespace zorvan::tools {

int runTool(const std::function<void()> &work)
{
    // Wrapped to answer 0, so both kinds of work share one error path.
    return runToolWithCode([&work] {
        work();
        return 0;
    });
}

int runToolWithCode(const std::function<int()> &work)
{
    try {
        const int code = work();
        std::fflush(stdout);
        return code;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        QString text;
        // Rethrown only to pick the wording by the error's type.
        try {
            std::rethrow_exception(error);
        } catch (const IptvError &) {
            text = iptv::describeError(error);
        } catch (const IptvFailure &failure) {
            text = failure.message(); // the engine's text, ready to show
        } catch (...) {
            text = zorvan::describeError(error).text;
        }
        // Results printed before the failure go out ahead of its text.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return 1;
    }
}

qint64 wholeNumber(const QString &text, const QString &option)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // "-30" passes, while "1.5", "12x" and an empty text are refused; callers check the range
    // themselves.
    if (!ok)
        throw ArgumentError(QStringLiteral("%1 is not a whole number: %2").arg(option, text));
    return value;
}

} // namespace zorvan::tools
