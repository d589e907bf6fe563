/*
 * Loads icons and cursor areas in one QML scene, then reads their properties back through their
 * object names. The icon fonts are checked twice, once as the family an icon asks for and once as
 * the font that Qt really resolves.
 */
#include "app/utils/material_icons.h"
#include "tests/app/widgets/qml_scene.h"

#include <QRawFont>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::QmlScene;

namespace {

using SmallElementsScene = QmlScene;

TEST_F(SmallElementsScene, IconsCursorAndEmptyIcon)
{
    // The fonts have to be registered before the scene loads, or the family names below have
    // nothing to resolve to.
    ASSERT_TRUE(registerIconFonts());
    load(R"(
import QtQuick
import Zorvan
Row {
    AppIcon { objectName: "movie"; icon: 0xe02c; size: 24 }
    AppIcon { objectName: "outlined"; icon: 0xe02c; fill: 0 }
    AppIcon { objectName: "none" }
    ClickableCursor { objectName: "on"; Rectangle { width: 10; height: 10 } }
    ClickableCursor { objectName: "off"; clickable: false; Rectangle { width: 10; height: 10 } }
}
)");
    auto *movie = find("movie");
    auto *none = find("none");
    ASSERT_TRUE(movie && none);
    // An AppIcon without an icon takes no room, so a Row does not get a gap the size of a glyph.
    EXPECT_EQ(none->width(), 0);
    EXPECT_EQ(none->height(), 0);
    EXPECT_GT(movie->width(), 0);
    EXPECT_EQ(movie->property("font").value<QFont>().family(), QStringLiteral("MaterialSymbolsRounded"));
    EXPECT_EQ(find("outlined")->property("font").value<QFont>().family(),
              QStringLiteral("MaterialSymbolsRoundedOutlined"));
    // Both fonts have the glyph, and it differs between them.
    QFont filledFont(QStringLiteral("MaterialSymbolsRounded"));
    QFont outlinedFont(QStringLiteral("MaterialSymbolsRoundedOutlined"));
    // QFont::family() returns just the requested name, and Qt silently substitutes a missing
    // family. The raw font names the one really in use.
    const QRawFont filled = QRawFont::fromFont(filledFont);
    const QRawFont outlined = QRawFont::fromFont(outlinedFont);
    EXPECT_TRUE(filled.supportsCharacter(icons::movie.codePoint));
    EXPECT_TRUE(outlined.supportsCharacter(icons::movie.codePoint));
    EXPECT_EQ(filled.familyName(), QStringLiteral("MaterialSymbolsRounded"));
    EXPECT_EQ(outlined.familyName(), QStringLiteral("MaterialSymbolsRoundedOutlined"));

    auto cursorArea = [this](const char *name) {
        return find(name)->findChild<QQuickItem *>(QStringLiteral("clickableCursorArea"));
    };
    EXPECT_TRUE(cursorArea("on")->isEnabled());
    EXPECT_EQ(cursorArea("on")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(cursorArea("off")->isVisible()); // the cursor of what lies below
}

} // namespace
