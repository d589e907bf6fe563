#pragma once

#include "app/composition/context/app_context.h"
#include "app/composition/root/main_app_state.h"

namespace zorvan {

// Test builds (ZORVAN_TEST_HOOKS) point the program at the end-to-end suite's
// loopback fakes through the environment (the ZORVAN_TEST_* variables, each
// described where it is read); a host but a loopback address over https is
// ignored. Other builds leave the options as they are.
void applyTestDeployment(AppContextOptions &options);
void applyTestDeployment(MainAppOptions &options);

} // namespace zorvan
