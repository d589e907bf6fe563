#pragma once

#include <QCoroTask>

namespace zorvan {

// Asks the application to end, as a screen that cannot be left otherwise
// does (the required profile picker's Back).
class AppExitService
{
public:
    virtual ~AppExitService() = default;
    // Ends the event loop with exit code 0 in a later turn; whether the exit
    // was accepted (always on this platform).
    virtual QCoro::Task<bool> requestExit();
};

} // namespace zorvan
