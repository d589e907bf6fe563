#pragma once

#include "app/utils/export.h"

#include <QString>

#include <exception>

namespace zorvan {

// The crash reporter, a platform facility: errors worth a report and the
// breadcrumbs leading to them. This platform sends nothing, so the reporter in
// force by default does nothing; tests install a recording one. Like the clock
// it is process-wide and replaceable, because pure readers deep below any
// service report through it. Capturing never throws and never changes what the
// caller does next.
class APP_EXPORT CrashReporter
{
public:
    virtual ~CrashReporter() = default;
    virtual void captureException(std::exception_ptr error) = 0;
    virtual void addBreadcrumb(const QString &message, const QString &category) = 0;
};

// The reporter in force for the process (the no-op one unless a test set another).
APP_EXPORT CrashReporter &appCrashReporter();
// Installs `reporter` for the process; nullptr restores the no-op one.
APP_EXPORT void setAppCrashReporter(CrashReporter *reporter);

// Installs a reporter for the life of a scope (tests).
class ScopedCrashReporter
{
public:
    explicit ScopedCrashReporter(CrashReporter &reporter) { setAppCrashReporter(&reporter); }
    ~ScopedCrashReporter() { setAppCrashReporter(nullptr); }
    ScopedCrashReporter(const ScopedCrashReporter &) = delete;
    ScopedCrashReporter &operator=(const ScopedCrashReporter &) = delete;
};

} // namespace zorvan
