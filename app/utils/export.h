#pragma once

// The app library hides its symbols; APP_EXPORT marks what the runner, the
// plug-ins and the tests that load the library call.
#if defined(ZORVAN_APP_BUILD)
#define APP_EXPORT __attribute__((visibility("default")))
#else
#define APP_EXPORT
#endif
