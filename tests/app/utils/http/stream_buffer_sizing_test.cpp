#include "app/utils/http/stream_buffer_sizing.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(StreamBufferSizing, SixSecondsAsAPowerOfTwoWithinBounds)
{
    constexpr qint64 MiB = 1024 * 1024;
    const struct
    {
        const char *container; // null: none
        std::optional<qint64> kbps;
        std::optional<qint64> bytes;
    } cases[] = {
            {"mkv", 60000, 64 * MiB}, // 45 000 000 bytes rounded up
            {"mp4", 1000, 16 * MiB}, // clamped up from 1 MiB
            {"mp4,mov", 400000, 128 * MiB}, // clamped down
            {"mkv", 8000, std::nullopt}, // Matroska below 40000 kbps: the player's default
            {"mkv", 40000, 32 * MiB}, // 30 000 000 bytes
            {"mp4", std::nullopt, 64 * MiB}, {"mp4", 0, 64 * MiB},      {"mkv", std::nullopt, std::nullopt},
            {" MOV , foo", 20000, 16 * MiB}, // 15 000 000 bytes, parts trimmed and lower-cased
            {"webm", 100000, 128 * MiB}, // 75 000 000 bytes
            {"avi", 60000, std::nullopt},    {"", 60000, std::nullopt}, {nullptr, 60000, std::nullopt},
            {"mp4", 1LL << 40, 128 * MiB}, // an absurd bitrate stays at the cap
    };
    for (const auto &c : cases) {
        const std::optional<QString> container =
                c.container ? std::optional<QString>(QString::fromUtf8(c.container)) : std::nullopt;
        EXPECT_EQ(networkStreamRingBytes(c.kbps, container), c.bytes)
                << (c.container ? c.container : "(none)") << " at " << c.kbps.value_or(-1);
    }
}
