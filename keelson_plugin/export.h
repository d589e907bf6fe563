#pragma once

// What the transport-controls library offers its host: the registration entry.
// Everything else is built hidden and stays inside the library.
#if defined(ZORVAN_KEELSON_BUILD)
#define KEELSON_EXPORT __attribute__((visibility("default")))
#else
#define KEELSON_EXPORT
#endif
