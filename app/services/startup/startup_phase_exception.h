#pragma once

#include "app/services/startup/startup_diagnostics.h"
#include "app/utils/errors.h"

#include <QString>

#include <exception>
#include <optional>

namespace zorvan {

// What a required start-up gate throws around the failure of its action: the
// gate's phase and the original error (possibly a further phase error). Its
// stack trace is that of the wrapped error. Its text form is
// "StartupPhaseException(<phase id>): " and the wrapped error's safe description.
class StartupPhaseException : public Error
{
public:
    StartupPhaseException(StartupPhase phase, std::exception_ptr error,
                          std::optional<QString> stackTrace = std::nullopt)
        : Error(QStringLiteral("StartupPhaseException(") + startupPhaseId(phase) + QStringLiteral("): ")
                + StartupFailureRecord::describeErrorSafely(error)),
          m_phase(phase),
          m_error(std::move(error)),
          m_stackTrace(std::move(stackTrace))
    {}
    ZORVAN_ERROR_KIND(StartupPhaseException)

    StartupPhase phase() const { return m_phase; }
    const std::exception_ptr &error() const { return m_error; }
    const std::optional<QString> &stackTrace() const { return m_stackTrace; }

private:
    StartupPhase m_phase;
    std::exception_ptr m_error;
    std::optional<QString> m_stackTrace;
};

} // namespace zorvan
