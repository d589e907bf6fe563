/*
 * Keeps the reduced-effects flag in one atomic shared by the process, full effects until set.
 */
#include "app/services/device_performance.h"

#include <atomic>

namespace zorvan {

namespace {
std::atomic<bool> g_reduced{false};
} // namespace

bool DevicePerformance::isReduced() { return g_reduced.load(); }

void DevicePerformance::setReduced(bool reduced) { g_reduced.store(reduced); }

} // namespace zorvan
