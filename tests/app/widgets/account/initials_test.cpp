#include "app/widgets/account/initials.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TEST(Initials, TheFirstGraphemeOfTheTrimmedNameUpperCased)
{
    const std::pair<QString, QString> cases[] = {
            {QString(), QStringLiteral("?")},
            {QStringLiteral(" \t\n "), QStringLiteral("?")},
            {QStringLiteral("  émile"), QStringLiteral("É")},
            {QStringLiteral("e\u0301mile"), QStringLiteral("E\u0301")}, // decomposed: the accent stays on
            {QStringLiteral("\U0001F1EB\U0001F1F7 Paris"), QStringLiteral("\U0001F1EB\U0001F1F7")}, // a whole flag
            {QStringLiteral("ann"), QStringLiteral("A")},
            {QStringLiteral("1st"), QStringLiteral("1")},
    };
    for (const auto &[name, initial] : cases)
        EXPECT_EQ(initialOf(name), initial) << name.toStdString();
}

TEST(Initials, AColourPerNameFromTheUntrimmedText)
{
    const QColor primary(Qt::white);
    EXPECT_EQ(colorForName(QString(), primary), primary);
    // "A" is 65: entry 1 of the palette.
    EXPECT_EQ(colorForName(QStringLiteral("A"), primary), QColor::fromRgba(0xFF2E7D32));
    // "Ab": 65 x 31 + 98 = 2113, entry 1 as well; "Ac" moves on by one.
    EXPECT_EQ(colorForName(QStringLiteral("Ab"), primary), QColor::fromRgba(0xFF2E7D32));
    EXPECT_EQ(colorForName(QStringLiteral("Ac"), primary), QColor::fromRgba(0xFFAD1457));
    EXPECT_EQ(colorForName(QStringLiteral("Ann"), primary), colorForName(QStringLiteral("Ann"), primary));
    // The name is not trimmed: a trailing space is part of it.
    EXPECT_NE(colorForName(QStringLiteral("Ann "), primary), colorForName(QStringLiteral("Ann"), primary));
    // A long name wraps past 32 bits and still lands in the palette.
    const QColor longName = colorForName(QStringLiteral("x").repeated(1000), primary);
    EXPECT_EQ(longName.alpha(), 255);
    EXPECT_NE(longName, primary);
}

} // namespace
