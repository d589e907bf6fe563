#pragma once

#include "app/services/startup_diagnostics.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zorvan {

// What a required start-up gate throws around the failure of its action: the
// gate's phase and the original error (possibly a further phase error). Its
// stack trace is that of the wrapped error.
class StartupPhaseException : public std::exception {
public:
    StartupPhaseException(StartupPhase phase, std::exception_ptr error,
                          std::optional<QString> stackTrace = std::nullopt)
        : m_phase(phase), m_error(std::move(error)), m_stackTrace(std::move(stackTrace)),
          m_text((QStringLiteral("StartupPhaseException(") + startupPhaseId(phase) + QStringLiteral("): ")
                  + StartupFailureRecord::describeErrorSafely(m_error))
                     .toStdString())
    {
    }

    StartupPhase phase() const { return m_phase; }
    const std::exception_ptr &error() const { return m_error; }
    const std::optional<QString> &stackTrace() const { return m_stackTrace; }
    QString toString() const { return QString::fromStdString(m_text); }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    StartupPhase m_phase;
    std::exception_ptr m_error;
    std::optional<QString> m_stackTrace;
    std::string m_text;
};

} // namespace zorvan
