#include "app/screens/settings/logs_screen.h"
#include "tests/app/widgets/ui_scene.h"

#include <QImage>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The relative luminance and the contrast ratio of two opaque colours, as
// the accessibility guidelines define them.
double relativeLuminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The settings page's look: a titled group of two rows on the page's
// background, the first one focused by keys.
constexpr auto contrastSceneQml = R"(
import QtQuick
import Zorvan

Rectangle {
    width: 800
    height: 600
    color: FocusTheme.background

    SettingsGroup {
        y: 40
        width: 720
        title: "Advanced"

        SettingRow {
            objectName: "focusedRow"
            icon: 0xe868
            title: "Crash Reporting"
            subtitle: "No crash reports are sent"
        }
        SettingRow {
            objectName: "otherRow"
            icon: 0xeb8e
            title: "Debug Logging"
            subtitle: "Enable detailed logging for troubleshooting"
        }
    }
}
)";

class ThemeContrastScene : public test::UiScene
{
protected:
    QImage show(ThemeMode mode)
    {
        theme.setOptions({.mode = mode, .reducedEffects = true});
        if (!home)
            loadHome(contrastSceneQml);
        window.setColor(theme.background());
        manager->inputMode().setMode(InputMode::keyboard);
        manager->requestFocus(FocusNode::of(item("focusedRow"), true));
        frame(3);
        return window.grabWindow();
    }

    // The pixel of `text` (an item showing exactly that text) that stands
    // out most from `background`: a glyph's stem, its own colour.
    QColor strongestTextPixel(const QImage &image, const QString &text, const QColor &background) const
    {
        QQuickItem *label = findText(window.contentItem(), text);
        EXPECT_TRUE(label) << text.toStdString();
        if (!label)
            return background;
        const QRect box = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).toAlignedRect();
        QColor best = background;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (contrastRatio(pixel, background) > contrastRatio(best, background))
                    best = pixel;
            }
        }
        return best;
    }

    static QQuickItem *findText(QQuickItem *item, const QString &text)
    {
        if (!item)
            return nullptr;
        if (item->isVisible() && item->property("text").toString() == text
            && item->metaObject()->indexOfProperty("font") >= 0)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findText(child, text))
                return found;
        }
        return nullptr;
    }
};

// In every theme the focus ring of a settings row stands out at 3:1 or more
// from the page beside it and from the fill inside it, and the row's texts
// read at 4.5:1 or more on the focused and the plain row alike, as does the
// group's title on the page.
TEST_F(ThemeContrastScene, EveryThemesFocusRingAndTextsMeetTheContrastGuidelines)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::oled}) {
        SCOPED_TRACE(int(mode));
        const QImage image = show(mode);
        ASSERT_FALSE(image.isNull());
        QQuickItem *row = item("focusedRow");
        ASSERT_TRUE(row);
        const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const int middle = int(box.center().y());
        const QColor outside = image.pixelColor(int(box.left()) - 3, middle);
        const QColor ring = image.pixelColor(int(box.left()) + 1, middle);
        const QColor inside = image.pixelColor(int(box.left()) + 6, middle);
        EXPECT_EQ(outside, theme.background());
        EXPECT_GE(contrastRatio(ring, outside), 3.0)
                << ring.name().toStdString() << " beside " << outside.name().toStdString();
        EXPECT_GE(contrastRatio(ring, inside), 3.0)
                << ring.name().toStdString() << " around " << inside.name().toStdString();

        EXPECT_GE(contrastRatio(strongestTextPixel(image, u"Crash Reporting"_s, inside), inside), 4.5);
        EXPECT_GE(contrastRatio(strongestTextPixel(image, u"No crash reports are sent"_s, inside), inside), 4.5);
        const QColor surface = theme.surface();
        EXPECT_GE(contrastRatio(strongestTextPixel(image, u"Debug Logging"_s, surface), surface), 4.5);
        EXPECT_GE(contrastRatio(strongestTextPixel(image, u"Enable detailed logging for troubleshooting"_s, surface),
                                surface),
                  4.5);
        EXPECT_GE(contrastRatio(strongestTextPixel(image, u"Advanced"_s, outside), outside), 4.5);
    }
}

// The logs page writes its header, times, levels and stack traces in colours
// that read at 4.5:1 or more on every theme's background.
TEST(ThemeContrast, TheLogsColoursReadOnEveryThemesBackground)
{
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::oled}) {
        SCOPED_TRACE(int(mode));
        const FocusTheme theme({.mode = mode});
        const QColor background = theme.background();
        EXPECT_GE(contrastRatio(logMutedColor(theme.isDark()), background), 4.5);
        for (const LogLevel level :
             {LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::fatal})
            EXPECT_GE(contrastRatio(logLevelColor(level, theme.isDark()), background), 4.5) << int(level);
        EXPECT_GE(contrastRatio(theme.text(), background), 4.5);
    }
}

} // namespace
} // namespace zorvan
