#pragma once

#include <QMutex>
#include <QStringList>

#include <memory>

namespace zorvan::log_redaction {

// The compiled search over the registered values (log_redaction_manager.cpp).
struct RegisteredIndex;

// The values registered for redaction (LogRedactionManager): part of the
// logger, which redacts every entry with them.
struct Registry
{
    QMutex lock;
    QStringList tokens;
    QStringList urls;
    QStringList customValues;
    std::shared_ptr<const RegisteredIndex> combined;
    bool stale = false; // the sets changed since `combined` was built
};

// The logger's registry (app_logger.cpp), as long-lived as the logger.
Registry &loggerRegistry();

} // namespace zorvan::log_redaction
