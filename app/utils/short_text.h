#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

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

// The high and low halves of the 128-bit product, folded.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642full;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3ull;

} // namespace detail

// A hash of the `size` bytes at `data`: every byte counts, and texts that
// differ in one byte differ in about half the bits.
inline std::uint64_t hash(const char *data, std::size_t size)
{
    using namespace detail;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t state = kSeed0 ^ size;
    if (size <= 16) {
        if (size >= 8) {
            a = load64(data);
            b = load64(data + size - 8);
        } else if (size >= 4) {
            a = load32(data);
            b = load32(data + size - 4);
        } else if (size > 0) {
            a = (std::uint64_t(std::uint8_t(data[0])) << 16) | (std::uint64_t(std::uint8_t(data[size / 2])) << 8)
                    | std::uint8_t(data[size - 1]);
        }
    } else {
        std::size_t left = size;
        const char *at = data;
        while (left > 16) {
            state = mix(load64(at) ^ kSeed1, load64(at + 8) ^ state);
            at += 16;
            left -= 16;
        }
        a = load64(data + size - 16);
        b = load64(data + size - 8);
    }
    return mix(kSeed1 ^ size, mix(a ^ kSeed1, b ^ state) ^ kSeed2);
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
