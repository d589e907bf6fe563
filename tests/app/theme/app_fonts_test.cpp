#include "app/theme/app_fonts.h"
#include "app/theme/mono_tokens.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace zorvan;

// The bundled font must answer to its family name at every weight the screens
// use; a file named after another family falls back silently to a system font.
TEST(AppFonts, EachWeightIsFoundUnderTheFamilyName)
{
    ASSERT_TRUE(registerAppFonts());
    const QString family = QString::fromLatin1(kAppFontFamily);
    ASSERT_TRUE(QFontDatabase::families().contains(family));
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        QFont font(family);
        font.setWeight(weight);
        const QRawFont raw = QRawFont::fromFont(font);
        EXPECT_EQ(raw.familyName(), family) << int(weight);
        EXPECT_EQ(raw.weight(), int(weight)) << int(weight);
    }
}
