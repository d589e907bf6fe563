#pragma once

#include <QString>

#include <functional>

namespace zorvan::tools {

// Runs a tool's work: 0 when it ends normally; when it throws, the error's
// text goes to stderr ("The guide file isn't valid XMLTV" for the IPTV
// readers' faults, as the engine words them; an IptvFailure's own text) and
// the answer is 1.
int runTool(const std::function<void()> &work);
// The same for work that answers its own exit code.
int runToolWithCode(const std::function<int()> &work);

// The whole number `text` holds; ArgumentError naming `option` otherwise.
qint64 wholeNumber(const QString &text, const QString &option);

} // namespace zorvan::tools
