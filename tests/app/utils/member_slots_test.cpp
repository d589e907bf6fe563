#include "app/utils/member_slots.h"

#include <gtest/gtest.h>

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
