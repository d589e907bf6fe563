#pragma once

#include "app/utils/json_view.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <new>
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
        for (std::size_t i = 0; i < N; ++i) {
            const std::size_t at = starts[names[i].size()]++;
            m_bySize[at] = std::uint16_t(i);
            m_front[at] = names[i].front();
            m_back[at] = names[i].back();
        }
    }

    // The slot of `name`, or -1 when it is not one of the names.
    constexpr int slotOf(std::string_view name) const
    {
        if (name.empty() || name.size() > kMaxLength)
            return -1;
        // Names of one length mostly differ in their first or last letter,
        // kept side by side in the order of the buckets: those are compared
        // before the whole name is.
        const char front = name.front();
        const char back = name.back();
        for (std::size_t i = m_starts[name.size()]; i < m_starts[name.size() + 1]; ++i) {
            if (m_front[i] == front && m_back[i] == back && m_names[m_bySize[i]] == name)
                return m_bySize[i];
        }
        return -1;
    }

    constexpr std::string_view name(std::size_t slot) const { return m_names[slot]; }
    static constexpr std::size_t size() { return N; }

private:
    std::array<std::string_view, N> m_names{};
    std::array<std::uint16_t, N> m_bySize{};
    std::array<char, N> m_front{};
    std::array<char, N> m_back{};
    std::array<std::uint16_t, kMaxLength + 2> m_starts{};
};

template <JsonTree V, std::size_t N>
class MemberSlots;

// Over a decoded body: each slot holds its member's value (null when absent).
// A record names few of the members a reader knows: only the values found are
// made, in the order met, and the slots point at them.
template <std::size_t N>
class MemberSlots<JsonValue, N>
{
    static_assert(N < 255, "a slot's place is one byte");
    static constexpr std::uint8_t kAbsent = 255;

public:
    MemberSlots(const JsonValue &object, const MemberNames<N> &names) : m_names(names)
    {
        m_at.fill(kAbsent);
        object.forEachMember([&](std::string_view name, const JsonValue &value) {
            const int slot = m_count < N ? names.slotOf(name) : -1;
            if (slot >= 0 && m_at[std::size_t(slot)] == kAbsent) {
                new (m_store + m_count * sizeof(JsonValue)) JsonValue(value);
                m_at[std::size_t(slot)] = std::uint8_t(m_count++);
            }
        });
    }
    MemberSlots(const MemberSlots &) = delete;
    MemberSlots &operator=(const MemberSlots &) = delete;
    ~MemberSlots()
    {
        for (std::size_t i = 0; i < m_count; ++i)
            found(i).~JsonValue();
    }

    const JsonValue &operator[](std::size_t slot) const
    {
        const std::uint8_t at = m_at[slot];
        return at == kAbsent ? m_null : found(at);
    }
    std::string_view name(std::size_t slot) const { return m_names.name(slot); }
    // The member `name`, which must be one of the names (a null value if not).
    const JsonValue &member(std::string_view name) const
    {
        const int slot = m_names.slotOf(name);
        Q_ASSERT_X(slot >= 0, "MemberSlots::member", "a name that was not looked for");
        return slot >= 0 ? (*this)[std::size_t(slot)] : m_null;
    }

private:
    const JsonValue &found(std::size_t i) const
    {
        return *std::launder(reinterpret_cast<const JsonValue *>(m_store + i * sizeof(JsonValue)));
    }
    JsonValue &found(std::size_t i)
    {
        return *std::launder(reinterpret_cast<JsonValue *>(m_store + i * sizeof(JsonValue)));
    }

    const MemberNames<N> &m_names;
    // Per slot, the place of its value among those found, or kAbsent.
    std::array<std::uint8_t, N> m_at;
    std::size_t m_count = 0;
    const JsonValue m_null;
    alignas(JsonValue) unsigned char m_store[N * sizeof(JsonValue)];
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
