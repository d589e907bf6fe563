#pragma once

#include "app/utils/logging/crash_reporter.h"

#include <QList>
#include <QPair>
#include <QString>

#include <exception>

namespace zorvan::test {

// Keeps what is reported, for a test to read; install it with ScopedCrashReporter.
class RecordingCrashReporter final : public CrashReporter
{
public:
    void captureException(std::exception_ptr error) override { captured.append(error); }
    void addBreadcrumb(const QString &message, const QString &category) override
    {
        breadcrumbs.append({message, category});
    }

    QList<std::exception_ptr> captured;
    QList<QPair<QString, QString>> breadcrumbs;
};

} // namespace zorvan::test
