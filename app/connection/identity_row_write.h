#pragma once

#include <functional>

namespace zorvan {

namespace db {
class Connection;
}

// One prepared write to an identity table (tokens already protected), run on
// the database worker inside the caller's transaction: several of them make
// one all-or-nothing write of rows that stand or fall together.
using IdentityRowWrite = std::function<void(db::Connection &)>;

} // namespace zorvan
