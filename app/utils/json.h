#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zorvan {

// The project's JSON value: member order is kept and integers stay apart from
// reals, which stored files and the value classes' writers rely on.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

} // namespace zorvan
