#include "app/utils/logging/crash_reporter.h"

#include <atomic>

namespace zorvan {

namespace {

class NoCrashReporter final : public CrashReporter
{
public:
    void captureException(std::exception_ptr) override {}
    void addBreadcrumb(const QString &, const QString &) override {}
};

std::atomic<CrashReporter *> g_reporter{nullptr};

} // namespace

CrashReporter &appCrashReporter()
{
    static NoCrashReporter none;
    CrashReporter *reporter = g_reporter.load();
    return reporter ? *reporter : none;
}

void setAppCrashReporter(CrashReporter *reporter)
{
    g_reporter.store(reporter);
}

} // namespace zorvan
