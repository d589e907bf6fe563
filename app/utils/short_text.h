#pragma once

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

inline std::uint64_t load64(const char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline std::uint32_t load32(const char *at)
{
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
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

// Whether the `size` bytes at `a` and at `b` are the same.
inline bool sameBytes(const char *a, const char *b, std::size_t size)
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
constexpr bool equal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (std::is_constant_evaluated())
        return a == b;
    return sameBytes(a.data(), b.data(), a.size());
}

} // namespace zorvan::short_text
