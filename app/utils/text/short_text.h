#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

// Inlined: the texts hashed are short, and a call would cost as much as the hash.
#define XXH_INLINE_ALL
#include <xxhash.h>

// Hashing and comparing the short texts of decoded bodies (member names,
// codecs, names, ids): a few machine words each, read whole instead of byte
// by byte, without a call into the C library for every comparison.
namespace zorvan::short_text {

namespace detail {

[[gnu::always_inline]] inline std::uint64_t load64(const char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

[[gnu::always_inline]] inline std::uint32_t load32(const char *at)
{
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The `size` (4 or 8) bytes of `text` from `at` as one little-endian word,
// in constant expressions as at run time.
[[gnu::always_inline]] constexpr std::uint64_t word(std::string_view text, std::size_t at, std::size_t size)
{
    if (std::is_constant_evaluated()) {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < size; ++i)
            w |= std::uint64_t(static_cast<unsigned char>(text[at + i])) << (8 * i);
        return w;
    }
    // Little-endian on every machine, as the constant form reads it: a table
    // placed at build time must answer the same at run time.
    if (size == 8) {
        const std::uint64_t w = load64(text.data() + at);
        return std::endian::native == std::endian::little ? w : __builtin_bswap64(w);
    }
    const std::uint32_t w = load32(text.data() + at);
    return std::endian::native == std::endian::little ? w : __builtin_bswap32(w);
}

} // namespace detail

// A hash of the `size` bytes at `data` (XXH3): every byte counts, and texts
// that differ in one byte differ in about half the bits.
inline std::uint64_t hash(const char *data, std::size_t size)
{
    return XXH3_64bits(data, size);
}

inline std::uint64_t hash(std::string_view text)
{
    return hash(text.data(), text.size());
}

// A hash of a non-empty text from its length and a word from each end. The
// two words cover every byte of a text of up to 16 bytes; of a longer one
// they leave out the middle (names alike but for their middle, as
// "DvVersionMajor" and "DvVersionMinor", still differ at their ends). Cheap
// enough to be worked out as the compiler builds a lookup of a literal.
[[gnu::always_inline]] constexpr std::uint64_t endsHash(std::string_view text)
{
    using detail::word;
    const std::size_t n = text.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
        head = word(text, 0, 8);
        tail = word(text, n - 8, 8);
    } else if (n >= 4) {
        head = word(text, 0, 4);
        tail = word(text, n - 4, 4);
    } else {
        head = static_cast<unsigned char>(text[0]) | std::uint64_t(static_cast<unsigned char>(text[n / 2])) << 8
                | std::uint64_t(static_cast<unsigned char>(text[n - 1])) << 16;
    }
    const std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + n) * 0xC2B2AE3D27D4EB4Full);
    return h ^ (h >> 29);
}

// Whether the `size` bytes at `a` and at `b` are the same.
[[gnu::always_inline]] inline bool sameBytes(const char *a, const char *b, std::size_t size)
{
    using namespace detail;
    if (size >= 8) {
        if (size > 16)
            return std::memcmp(a, b, size) == 0;
        return load64(a) == load64(b) && load64(a + size - 8) == load64(b + size - 8);
    }
    if (size >= 4)
        return load32(a) == load32(b) && load32(a + size - 4) == load32(b + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Whether `text` is `lowerWord`, a lower-case ASCII word, in any ASCII case.
// A byte outside ASCII never matches.
template <typename Char>
constexpr bool equalsLowerAscii(std::string_view text, std::basic_string_view<Char> lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        const unsigned lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        if (lower != static_cast<unsigned>(lowerWord[i]))
            return false;
    }
    return true;
}

// a == b, usable in constant expressions too.
[[gnu::always_inline]] constexpr bool equal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (std::is_constant_evaluated())
        return a == b;
    return sameBytes(a.data(), b.data(), a.size());
}

} // namespace zorvan::short_text
