#include "app/theme/app_fonts.h"
#include "app/theme/mono_tokens.h"
#include "app/utils/resource_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QResource>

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

// The fonts are stored uncompressed, so they are handed to the font database
// as the program's own bytes instead of a copy each (an icon font is 1.8 MB);
// a path that names no resource adds nothing.
TEST(AppFonts, ResourceFontsAreReadInPlace)
{
    for (const char *path :
         {":/Zorvan/fonts/Outfit-400.ttf", ":/Zorvan/fonts/MPLUSRounded1c-900.ttf",
          ":/Zorvan/fonts/MaterialSymbolsRounded-Filled.ttf", ":/Zorvan/fonts/MaterialSymbolsRounded-Outlined.ttf"}) {
        const QResource resource(QString::fromLatin1(path));
        ASSERT_TRUE(resource.isValid()) << path;
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << path;
    }
    EXPECT_EQ(addResourceFont(QStringLiteral(":/Zorvan/fonts/NoSuchFont.ttf")), -1);
    const int id = addResourceFont(QStringLiteral(":/Zorvan/fonts/Outfit-700.ttf"));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(kAppFontFamily)));
}
