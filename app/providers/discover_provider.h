#pragma once

#include <QCoroTask>

namespace zorvan {

// The home screen's discover content. Its hubs are not part of this build
// yet: a reload completes at once.
class DiscoverProvider
{
public:
    virtual ~DiscoverProvider() = default;
    // Asks for a full reload of the discover content.
    virtual QCoro::Task<void> load();
};

} // namespace zorvan
