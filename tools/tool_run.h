#pragma once

#include <functional>

namespace zorvan::tools {

// Runs a tool's work: 0 when it ends normally; when it throws, the error's
// text goes to stderr ("The guide file isn't valid XMLTV" for the IPTV
// readers' faults, as the engine words them) and the answer is 1.
int runTool(const std::function<void()> &work);

} // namespace zorvan::tools
