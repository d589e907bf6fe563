#pragma once

#include "app/utils/json_view.h"
#include "app/utils/short_text.h"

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

template <std::size_t N>
class MemberNames
{
public:
    static constexpr std::size_t kMaxLength = 40;

    consteval explicit MemberNames(const std::array<std::string_view, N> &names) : m_names(names)
    {
        // The names bucketed by length: a member is compared only with the
        // names as long as its own.
        std::array<std::uint16_t, kMaxLength + 2> starts{};
        for (const std::string_view name : names) {
            if (name.size() > kMaxLength)
                throw "member name too long"; // refused at compile time
            if (name.empty())
                throw "empty member name";
            ++starts[name.size() + 1];
        }
        for (std::size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        m_starts = starts;
        for (std::size_t i = 0; i < N; ++i)
            m_bySize[starts[names[i].size()]++] = std::uint16_t(i);
    }

    // The slot of `name`, or -1 when it is not one of the names.
    constexpr int slotOf(std::string_view name) const
    {
        if (name.size() > kMaxLength)
            return -1;
        // Names of one length mostly differ in their first letter: it is
        // compared before the whole name is.
        for (std::size_t i = m_starts[name.size()]; i < m_starts[name.size() + 1]; ++i) {
            const std::string_view candidate = m_names[m_bySize[i]];
            if (candidate.front() == name.front() && short_text::equal(candidate, name))
                return m_bySize[i];
        }
        return -1;
    }

    constexpr std::string_view name(std::size_t slot) const { return m_names[slot]; }
    static constexpr std::size_t size() { return N; }

private:
    std::array<std::string_view, N> m_names{};
    std::array<std::uint16_t, N> m_bySize{};
    std::array<std::uint16_t, kMaxLength + 2> m_starts{};
};

template <JsonTree V, std::size_t N>
class MemberSlots;

// Over a decoded body, owned (JsonValue) or borrowed (JsonRef): each slot
// holds its member's value (null when absent); a borrowed one costs no share
// of the body.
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
    const V &member(std::string_view name) const
    {
        static const V null;
        const int slot = m_names.slotOf(name);
        Q_ASSERT_X(slot >= 0, "MemberSlots::member", "a name that was not looked for");
        return slot >= 0 ? m_values[slot] : null;
    }

private:
    const MemberNames<N> &m_names;
    std::array<V, N> m_values{};
    std::array<bool, N> m_found{};
};

template <std::size_t N>
class MemberSlots<JsonValue, N> : public DecodedMemberSlots<JsonValue, N>
{
public:
    using DecodedMemberSlots<JsonValue, N>::DecodedMemberSlots;
};

template <std::size_t N>
class MemberSlots<JsonRef, N> : public DecodedMemberSlots<JsonRef, N>
{
public:
    using DecodedMemberSlots<JsonRef, N>::DecodedMemberSlots;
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
    const Json &member(std::string_view name) const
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
const V &member(const MemberSlots<V, N> &record, std::string_view name)
{
    return record.member(name);
}

} // namespace json_view

} // namespace zorvan
