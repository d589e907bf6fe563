/*
 * Checks that notify() calls a section's signal only when the section's values differ from those
 * last seen. The sections are pairs of a getter and a signal on one owner, and remember() or an
 * earlier notify() sets what the next notify() compares with.
 */
#include "app/utils/notify_sections.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// An owner whose "signals" only count; the sections read its fields.
struct Owner
{
    int a = 0;
    QString b;
    int aSignals = 0;
    int bSignals = 0;

    QVariantList aSection() const { return {a}; }
    // Depends on a only through the comparison, so going from 1 to 11 changes this section and
    // going from 11 to 12 does not.
    QVariantList bSection() const { return {b, a > 10}; }
    void aChanged() { ++aSignals; }
    void bChanged() { ++bSignals; }
};

} // namespace

TEST(NotifySections, OnlySectionsWhoseValuesChangedNotify)
{
    Owner owner;
    NotifySections<Owner> sections(owner, {{&Owner::aSection, &Owner::aChanged}, {&Owner::bSection, &Owner::bChanged}});
    sections.remember();
    const struct
    {
        int a;
        QString b;
        // Running totals since the start, not counts for one step.
        int aSignals;
        int bSignals;
    } steps[] = {
            {0, {}, 0, 0}, // nothing changed
            {1, {}, 1, 0}, // a alone
            {1, QStringLiteral("x"), 1, 1}, // b alone
            {11, QStringLiteral("x"), 2, 2}, // a, and b's derived value
            {12, QStringLiteral("x"), 3, 2}, // a, b's derived value stays
    };
    int step = 0;
    for (const auto &s : steps) {
        owner.a = s.a;
        owner.b = s.b;
        sections.notify();
        ++step;
        EXPECT_EQ(owner.aSignals, s.aSignals) << "step " << step;
        EXPECT_EQ(owner.bSignals, s.bSignals) << "step " << step;
    }
}

TEST(NotifySections, WithoutRememberTheFirstNotifyTellsEverySection)
{
    Owner owner;
    NotifySections<Owner> sections(owner, {{&Owner::aSection, &Owner::aChanged}, {&Owner::bSection, &Owner::bChanged}});
    sections.notify();
    EXPECT_EQ(owner.aSignals, 1);
    EXPECT_EQ(owner.bSignals, 1);
    // The first notify() stored what it saw, so a second one without a change stays silent.
    sections.notify();
    EXPECT_EQ(owner.aSignals, 1);
    EXPECT_EQ(owner.bSignals, 1);
}
