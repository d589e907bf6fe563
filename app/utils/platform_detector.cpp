#include "app/utils/platform_detector.h"

#include <atomic>

namespace zorvan {

namespace {
std::atomic<bool> g_isTv{false};
} // namespace

bool PlatformDetector::isTV() { return g_isTv.load(); }

void PlatformDetector::setTvDetectionResult(bool isTv) { g_isTv.store(isTv); }

} // namespace zorvan
