/*
 * Holds the process-wide display backend in an atomic pointer and falls back to a static one
 * without displays while none is set.
 */
#include "runner/display/display_environment.h"

#include <atomic>

namespace zorvan::runner {

namespace {
std::atomic<DisplayBackend *> g_backend{nullptr};
} // namespace

DisplayBackend &displayBackend()
{
    static NoDisplayBackend none;
    DisplayBackend *b = g_backend.load();
    return b ? *b : none;
}

void setDisplayBackend(DisplayBackend *backend)
{
    g_backend.store(backend);
}

} // namespace zorvan::runner
