/*
 * Checks in one table how mpv's cache state, a JSON text, and the playhead, a number as text,
 * become a buffer reading. A reading needs an object with a numeric cache end, a list of seekable
 * ranges, a finite playhead and a range that holds it; otherwise the result is nullopt.
 */
#include "app/iptv/core/playback/mpv_player_reading.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A range holds the playhead with up to a second of slack. A range that starts 0.8 s after it is
// accepted and its start moved back to the playhead; 1.2 s is too far. The newest range also
// extends to the cache end: 41.5 lies 1.5 s past the range's end at 40 but 0.5 s past the cache
// end at 41, so it is held and becomes the end. An older range gets no such extension.
TEST(MpvPlayerReading, TheRangeThatHoldsThePlayhead)
{
    struct Case
    {
        const char *name;
        // A null pointer here or in the playhead stands for a property without an answer.
        const char *cacheState;
        const char *timePos;
        std::optional<BufferReading> reading;
    };
    // With the playhead at 80, the range starting at 95 is still ahead, so the latest start before
    // it is 50. Two ranges share that start, and the first, ending at 90, is taken. Entries that
    // are not objects with a numeric start and end are passed over without spoiling the rest. Idle
    // or end of file leaves the range as it is and only sets reading to false.
    const Case cases[] = {
            {"one range", R"({"cache-end":40.5,"seekable-ranges":[{"start":10,"end":40}]})", "30",
             BufferReading{.position = 30, .start = 10, .end = 40.5, .reading = true}},
            {"starting 0.8 s after the playhead", R"({"cache-end":40,"seekable-ranges":[{"start":10.8,"end":40}]})",
             "10", BufferReading{.position = 10, .start = 10, .end = 40, .reading = true}},
            {"starting 1.2 s after the playhead", R"({"cache-end":40,"seekable-ranges":[{"start":11.2,"end":40}]})",
             "10", std::nullopt},
            {"1.5 s past the newest range, within a second of the cache end",
             R"({"cache-end":41,"seekable-ranges":[{"start":10,"end":40}]})", "41.5",
             BufferReading{.position = 41.5, .start = 10, .end = 41.5, .reading = true}},
            {"1.5 s past an older range",
             R"({"cache-end":61,"seekable-ranges":[{"start":10,"end":40},{"start":50,"end":60}]})", "41.5",
             std::nullopt},
            {"the newest of the ranges before the playhead, the first of equal starts",
             R"({"cache-end":90,"seekable-ranges":[{"start":0,"end":20},{"start":50,"end":90},{"start":50,"end":70},{"start":95,"end":99}]})",
             "80", BufferReading{.position = 80, .start = 50, .end = 90, .reading = true}},
            {"the playhead behind every range", R"({"cache-end":90,"seekable-ranges":[{"start":50,"end":90}]})", "20",
             std::nullopt},
            {"idle", R"({"cache-end":40,"idle":true,"seekable-ranges":[{"start":10,"end":40}]})", "20",
             BufferReading{.position = 20, .start = 10, .end = 40, .reading = false}},
            {"at the end of the file",
             R"({"cache-end":40,"eof":true,"idle":false,"seekable-ranges":[{"start":10,"end":40}]})", "20",
             BufferReading{.position = 20, .start = 10, .end = 40, .reading = false}},
            {"ranges that are not ranges skipped",
             R"({"cache-end":40,"seekable-ranges":[7,{"start":"0","end":40},{"start":5},{"start":10,"end":40}]})", "20",
             BufferReading{.position = 20, .start = 10, .end = 40, .reading = true}},
            {"no seekable ranges", R"({"cache-end":40})", "20", std::nullopt},
            {"seekable ranges not a list", R"({"cache-end":40,"seekable-ranges":{"start":10,"end":40}})", "20",
             std::nullopt},
            {"no cache end", R"({"seekable-ranges":[{"start":10,"end":40}]})", "20", std::nullopt},
            {"a cache end that is text", R"({"cache-end":"40","seekable-ranges":[{"start":10,"end":40}]})", "20",
             std::nullopt},
            {"not an object", R"([{"cache-end":40}])", "20", std::nullopt},
            {"malformed", R"({"cache-end":40,"seekable-ranges":[)", "20", std::nullopt},
            {"no playhead", R"({"cache-end":40,"seekable-ranges":[{"start":10,"end":40}]})", nullptr, std::nullopt},
            {"a playhead that is not a number", R"({"cache-end":40,"seekable-ranges":[{"start":10,"end":40}]})", "soon",
             std::nullopt},
            {"an endless playhead", R"({"cache-end":40,"seekable-ranges":[{"start":10,"end":40}]})", "inf",
             std::nullopt},
            {"no cache state", nullptr, "20", std::nullopt},
    };
    for (const Case &c : cases) {
        // Keeps a null pointer as nullopt; converted directly, it would become an empty string,
        // which is an answer.
        const auto text = [](const char *t) { return t ? std::optional(QString::fromUtf8(t)) : std::nullopt; };
        EXPECT_EQ(MpvPlayerReading::buffer(text(c.cacheState), text(c.timePos)), c.reading) << c.name;
    }
}

} // namespace
} // namespace zorvan
