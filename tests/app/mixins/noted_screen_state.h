#pragma once

#include "app/mixins/screen_state.h"

#include <QStringList>

namespace zorvan::test {

// The bottom of a mixin stack, noting its own init, dispose and rebuilds.
class NotedScreenState : public ScreenState
{
public:
    QStringList log;

protected:
    void initState() override { log << QStringLiteral("base init"); }
    void dispose() override { log << QStringLiteral("base dispose"); }
    void markNeedsBuild() override { log << QStringLiteral("build"); }
};

} // namespace zorvan::test
