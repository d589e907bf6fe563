#pragma once

#include "app/utils/json/json_view.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <string_view>

// The members of one object that a reader asks for, found in one walk over the
// object. Looking members up one by one searches the object from its start
// each time; a mapper reading fifty members of a record of forty pays for two
// thousand name comparisons that way, and for about one per member here.
//
//     static constexpr MemberNames<3> kNames({"Id", "Name", "Type"});
//     const MemberSlots<JsonValue, 3> record(value, kNames);
//     record[0]   // the "Id" member, a null value when absent
//
// As with member(), the first of two members of one name is the one found.
namespace zorvan {

namespace member_slots_detail {

// FNV-1a over the name's bytes, in constant expressions as at run time.
constexpr std::uint64_t nameHash(std::string_view name)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : name) {
        h ^= std::uint64_t(static_cast<unsigned char>(c));
        h *= 0x100000001B3ull;
    }
    return h;
}

} // namespace member_slots_detail

template <std::size_t N>
class MemberNames
{
public:
    static constexpr std::size_t kMaxLength = 40;

    consteval explicit MemberNames(const std::array<std::string_view, N> &names) : m_names(names)
    {
        for (const std::string_view name : names) {
            if (name.size() > kMaxLength)
                throw "member name too long"; // refused at compile time
            if (name.empty())
                throw "empty member name";
        }
        // A table eight times the names' count at least, and a multiplier
        // under which every name has a place of its own: a lookup is one hash
        // of the name, one place and one comparison.
        for (std::uint64_t attempt = 0; attempt < 100000; ++attempt) {
            m_multiplier = (0x2545F4914F6CDD1Dull + attempt * 0x9E3779B97F4A7C16ull) | 1;
            m_table = {};
            bool distinct = true;
            for (std::size_t i = 0; i < N && distinct; ++i) {
                auto &place = m_table[placeOf(names[i])];
                if (place != 0 && m_names[place - 1] != names[i])
                    distinct = false;
                else if (place == 0)
                    place = std::uint16_t(i + 1);
            }
            if (distinct)
                return;
        }
        throw "no perfect hash for these member names";
    }

    // The slot of `name`, or -1 when it is not one of the names. The first
    // of two equal names is the one found. Inlined: a reader's member names
    // are literals, whose hash the compiler works out as it builds.
    [[gnu::always_inline]] constexpr int slotOf(std::string_view name) const
    {
        if (name.empty() || name.size() > kMaxLength)
            return -1;
        const std::uint16_t place = m_table[placeOf(name)];
        if (place == 0 || m_names[place - 1] != name)
            return -1;
        return place - 1;
    }

    constexpr std::string_view name(std::size_t slot) const { return m_names[slot]; }
    static constexpr std::size_t size() { return N; }

private:
    static constexpr unsigned kBits = [] {
        unsigned bits = 4;
        while ((std::size_t(1) << bits) < 8 * N)
            ++bits;
        return bits;
    }();

    [[gnu::always_inline]] constexpr std::size_t placeOf(std::string_view name) const
    {
        return std::size_t((member_slots_detail::nameHash(name) * m_multiplier) >> (64 - kBits));
    }

    std::array<std::string_view, N> m_names{};
    // Slot + 1 of the name at each place, 0 for none.
    std::array<std::uint16_t, std::size_t(1) << kBits> m_table{};
    std::uint64_t m_multiplier = 1;
};

template <JsonTree V, std::size_t N>
class MemberSlots;

// Over a decoded body: each slot holds its member's value (null when absent).
template <typename V, std::size_t N>
class DecodedMemberSlots
{
public:
    DecodedMemberSlots(const V &object, const MemberNames<N> &names) : m_names(names)
    {
        std::size_t left = N;
        object.forEachMember([&](std::string_view name, const V &value) {
            const int slot = left ? names.slotOf(name) : -1;
            if (slot >= 0 && !m_found[slot]) {
                m_found[slot] = true;
                m_values[slot] = value;
                --left;
            }
        });
    }

    const V &operator[](std::size_t slot) const { return m_values[slot]; }
    std::string_view name(std::size_t slot) const { return m_names.name(slot); }
    // The member `name`, which must be one of the names (a null value if not).
    [[gnu::always_inline]] const V &member(std::string_view name) const
    {
        const int slot = m_names.slotOf(name);
        Q_ASSERT_X(slot >= 0, "MemberSlots::member", "a name that was not looked for");
        return m_values[slot >= 0 ? std::size_t(slot) : N];
    }

private:
    const MemberNames<N> &m_names;
    // The members' values, then a null value for a name not looked for.
    std::array<V, N + 1> m_values{};
    std::array<bool, N> m_found{};
};

template <std::size_t N>
class MemberSlots<JsonValue, N> : public DecodedMemberSlots<JsonValue, N>
{
public:
    using DecodedMemberSlots<JsonValue, N>::DecodedMemberSlots;
};

// Over the system's own tree: each slot points at its member (a shared null
// when absent).
template <std::size_t N>
class MemberSlots<Json, N>
{
public:
    MemberSlots(const Json &object, const MemberNames<N> &names) : m_names(names)
    {
        m_values.fill(nullptr);
        json_view::forEachMember(object, [&](std::string_view name, const Json &value) {
            const int slot = names.slotOf(name);
            if (slot >= 0 && !m_values[slot])
                m_values[slot] = &value;
        });
    }

    const Json &operator[](std::size_t slot) const
    {
        static const Json null;
        return m_values[slot] ? *m_values[slot] : null;
    }
    std::string_view name(std::size_t slot) const { return m_names.name(slot); }
    // The member `name`, which must be one of the names (a null value if not).
    [[gnu::always_inline]] const Json &member(std::string_view name) const
    {
        static const Json null;
        const int slot = m_names.slotOf(name);
        Q_ASSERT_X(slot >= 0, "MemberSlots::member", "a name that was not looked for");
        return slot >= 0 && m_values[slot] ? *m_values[slot] : null;
    }

private:
    const MemberNames<N> &m_names;
    std::array<const Json *, N> m_values{};
};

// The tree a record reader reads: the tree itself, or the tree of its slots.
template <typename R>
struct RecordTree
{
    using type = R;
};
template <JsonTree V, std::size_t N>
struct RecordTree<MemberSlots<V, N>>
{
    using type = V;
};
template <typename R>
using RecordTreeOf = typename RecordTree<R>::type;

namespace json_view {

// A member read through the slots, as member() reads it from the object.
template <JsonTree V, std::size_t N>
[[gnu::always_inline]] inline const V &member(const MemberSlots<V, N> &record, std::string_view name)
{
    return record.member(name);
}

} // namespace json_view

} // namespace zorvan
