#include "app/utils/text/short_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zorvan;

// The word-wise comparison reads the first and the last bytes of a text in
// overlapping words: a difference at any position, at every length around
// the word sizes, must be seen.
TEST(ShortText, EqualSeesADifferenceAtEveryPositionAndLength)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        const std::string text = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEF").substr(0, size);
        // Copies at another address, so that nothing is equal by pointer.
        const std::string same = text;
        EXPECT_TRUE(short_text::equal(text, same)) << size;
        EXPECT_EQ(short_text::hash(text), short_text::hash(same)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = '#';
            EXPECT_FALSE(short_text::equal(text, other)) << size << " at " << at;
            EXPECT_FALSE(short_text::sameBytes(text.data(), other.data(), size)) << size << " at " << at;
            EXPECT_NE(short_text::hash(text), short_text::hash(other)) << size << " at " << at;
        }
        if (size > 0)
            EXPECT_FALSE(short_text::equal(text, std::string_view(text).substr(0, size - 1))) << size;
    }
}

// Texts of a page that differ only a little (ids and names with a counter)
// spread over the low bits a pool's table indexes by.
TEST(ShortText, HashSpreadsNearTextsOverTheLowBits)
{
    std::set<std::uint64_t> buckets;
    for (int i = 0; i < 256; ++i)
        buckets.insert(short_text::hash("a1b2c3d4e5f6" + std::to_string(i)) & 1023);
    EXPECT_GT(buckets.size(), 200u);
}

// Equal in constant expressions too: the member-name tables compare there.
static_assert(short_text::equal("MediaStreams", "MediaStreams"));
static_assert(!short_text::equal("MediaStreams", "MediaSources"));
