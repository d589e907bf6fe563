/*
 * Loads a shared library by file name and checks that the result is either complete, with
 * functions to hand out, or empty with a reason that names what was missing. One parameterized
 * test runs over a table holding libmpv itself, a file that does not exist and a library without
 * mpv's functions.
 */
#include "runner/player/libmpv.h"

#include <gtest/gtest.h>

#include <string>

using zorvan::runner::LibmpvLibrary;

namespace {

struct LoadCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *file;
    bool loads;
    const char *reasonHolds; // a part of the reason when it does not load
};

class LibmpvLoad : public ::testing::TestWithParam<LoadCase>
{};

TEST_P(LibmpvLoad, LoadsOrSaysWhy)
{
    const LoadCase &c = GetParam();
    const LibmpvLibrary library(c.file);
    EXPECT_EQ(library.isLoaded(), c.loads) << library.error().toStdString();
    if (c.loads) {
        EXPECT_TRUE(library.error().isEmpty());
        EXPECT_NE(library.function(0), nullptr);
    } else {
        EXPECT_TRUE(library.error().startsWith(QStringLiteral("libmpv could not be loaded: ")));
        EXPECT_TRUE(library.error().contains(QLatin1String(c.reasonHolds))) << library.error().toStdString();
        EXPECT_EQ(library.function(0), nullptr); // nothing half-resolved is handed out
    }
}

// The last case opens successfully and fails only at the function lookup, a different path from
// the missing file.
INSTANTIATE_TEST_SUITE_P(Files, LibmpvLoad,
                         ::testing::Values(LoadCase{"libmpv", LibmpvLibrary::kFileName, true, ""},
                                           LoadCase{"missing", "libmpv-not-there.so.2", false, "libmpv-not-there.so.2"},
                                           // A library, but not libmpv: the first missing function is named.
                                           LoadCase{"notLibmpv", "libz.so.1", false,
                                                    "libz.so.1 has no mpv_client_api_version"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
