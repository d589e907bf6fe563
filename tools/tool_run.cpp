#include "tools/tool_run.h"

#include "app/iptv/core/refresh/iptv_errors.h"

#include <cstdio>

namespace zorvan::tools {

int runTool(const std::function<void()> &work)
{
    try {
        work();
        std::fflush(stdout);
        return 0;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const IptvError &) {
            text = iptv::describeError(error);
        } catch (...) {
            text = zorvan::describeError(error).text;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return 1;
    }
}

} // namespace zorvan::tools
