#pragma once

#if defined(ZORVAN_ENGINE_BUILD)
#define ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define ENGINE_EXPORT
#endif
