#include "app/utils/member_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorvan;

namespace {

constexpr MemberNames kNames(std::to_array<std::string_view>({"Id", "Name", "Type", "Tags", "Missing"}));

// The slots answer what member() answers, on both trees: the first of two
// members of one name (the decoded tree keeps both), null for an absent one,
// values of any kind.
template <typename V>
void expectSlotsAgreeWithMember(const V &object)
{
    const MemberSlots<V, kNames.size()> slots(object, kNames);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const std::string_view name = kNames.name(i);
        EXPECT_EQ(json_view::kind(slots[i]), json_view::kind(json_view::member(object, name))) << name;
        EXPECT_EQ(json_view::textForm(json_view::member(slots, name)),
                  json_view::textForm(json_view::member(object, name)))
                << name;
    }
    EXPECT_TRUE(json_view::isNull(slots[4]));
}

} // namespace

TEST(MemberSlots, AgreeWithMemberLookupOnBothTrees)
{
    static_assert(kNames.slotOf("Type") == 2 && kNames.slotOf("Typo") == -1 && kNames.slotOf("") == -1);
    const QByteArray text = R"({"Other":1,"Id":"first","Name":null,"Tags":["a","b"],"Id":"second","Type":2.5})";
    expectSlotsAgreeWithMember(DecodedJson::parse(text));
    expectSlotsAgreeWithMember(parseJson(std::string_view(text.constData(), size_t(text.size()))));
}

namespace {

template <std::size_t N>
constexpr bool everyNameHasItsSlot(const MemberNames<N> &names)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names.slotOf(names.name(i)) != int(i))
            return false;
    }
    return true;
}

} // namespace

// Every name finds its own slot, names alike but for their middle among them,
// and a name of the right length and ends but another middle finds none, at
// build time as at run time.
TEST(MemberSlots, NamesAlikeAtTheirEndsKeepTheirOwnSlots)
{
    static constexpr MemberNames kAlike(
            std::to_array<std::string_view>({"DvVersionMajor", "DvVersionMinor", "A", "AB", "ABC", "ABCD", "ABCDEFGH",
                                             "ABCDEFGHI", "X0123456789abcdefY"}));
    static_assert(everyNameHasItsSlot(kAlike));
    static_assert(kAlike.slotOf("DvVersionMinor") == 1 && kAlike.slotOf("DvVersionMi0or") == -1);
    const std::vector<std::string> probes = {"DvVersionMajor",     "DvVersionMinor", "X0123456789abcdefY",
                                             "X0123456__9abcdefY", "ABCDEFGHJ",      "",
                                             std::string(41, 'A')};
    const std::vector<int> expected = {0, 1, 8, -1, -1, -1, -1};
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(kAlike.slotOf(probes[i]), expected[i]) << probes[i];
}
