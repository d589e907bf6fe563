#include "app/screens/settings/widgets/setting_rows.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focusable_wrapper.h"
#include "app/services/settings/settings_enums.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QQmlContext>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zorvan {
namespace {

using test::runTask;

const BoolPref sceneSwitchPref(QStringLiteral("test_scene_switch"), false);
const StringPref sceneColorPref(QStringLiteral("test_scene_color"), QStringLiteral("#nothex"));

// The rows as a settings page draws them, over the settings of a fresh
// context. A test makes its rows' states, names them to QML and loads its home.
class SettingRowsScene : public test::UiScene
{
protected:
    void TearDown() override
    {
        navigator.reset();
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        LogRedactionManager::clearTrackedValues();
    }

    // Names a row's state to QML; the scene keeps it until the page is gone.
    template <typename T>
    T *show(const char *name, std::unique_ptr<T> state)
    {
        T *shown = state.get();
        engine.rootContext()->setContextProperty(QString::fromLatin1(name), shown);
        states.push_back(std::move(state));
        return shown;
    }
    void focus(const char *name)
    {
        ASSERT_TRUE(requestFocusOnItem(item(name))) << name;
        frame();
    }

    // The cards of a group, top to bottom.
    std::vector<QQuickItem *> cardsOf(const char *group) const
    {
        std::vector<QQuickItem *> cards;
        collect(item(group), cards);
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return cards;
    }
    static void collect(QQuickItem *under, std::vector<QQuickItem *> &cards)
    {
        if (!under)
            return;
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == QStringLiteral("SettingsGroup:card"))
                cards.push_back(child);
            collect(child, cards);
        }
    }
    // { topLeft, topRight, bottomLeft, bottomRight } of a card.
    static std::vector<qreal> cornersOf(QQuickItem *card)
    {
        return {card->property("topLeftRadius").toReal(), card->property("topRightRadius").toReal(),
                card->property("bottomLeftRadius").toReal(), card->property("bottomRightRadius").toReal()};
    }

    SettingRowContext rows()
    {
        return {.preferences = context->preferences(),
                .texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); }};
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    std::vector<std::unique_ptr<QObject>> states;
};

// Two switch rows of one key, as on two stacked pages: Select on one flips
// both as drawn, with nothing of the page built again.
TEST_F(SettingRowsScene, TwoRowsOfOneKeyShowEveryChange)
{
    show("lowerTile",
         std::make_unique<SettingSwitchTileState>(rows(), sceneSwitchPref,
                                                  SettingSwitchTileOptions{.icon = 0xe2c4, .title = "Wi-Fi only"}));
    show("upperTile",
         std::make_unique<SettingSwitchTileState>(
                 rows(), sceneSwitchPref,
                 SettingSwitchTileOptions{.title = "Wi-Fi only", .subtitle = "Prevent downloads on cellular data"}));
    loadHome(R"(
import QtQuick
import Zorvan

Column {
    width: 400
    SettingSwitchTile { objectName: "lower"; tile: lowerTile }
    SettingSwitchTile { objectName: "upper"; tile: upperTile }
}
)");
    frame(2);
    QQuickItem *lowerRow = item("lower");
    QQuickItem *upperRow = item("upper");
    ASSERT_TRUE(lowerRow && upperRow);
    EXPECT_EQ(upperRow->property("subtitle").toString(), "Prevent downloads on cellular data");
    EXPECT_FALSE(lowerRow->property("checked").toBool());

    focus("upper");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return lowerRow->property("checked").toBool(); }));
    EXPECT_TRUE(upperRow->property("checked").toBool());
    EXPECT_TRUE(settings->read(sceneSwitchPref));
    EXPECT_EQ(item("lower"), lowerRow) << "the row itself, not a new one";

    // A write from elsewhere shows as well.
    runTask(settings->write(sceneSwitchPref, false));
    frame();
    EXPECT_FALSE(lowerRow->property("checked").toBool());
    EXPECT_FALSE(upperRow->property("checked").toBool());
}

// Every shown row of a group sits on a card: one row has large corners all
// round, the middle one of three small corners all round; a hidden row and a
// Repeater take none. Without a title the first card starts at the top.
TEST_F(SettingRowsScene, GroupCardsFollowTheRowsShown)
{
    loadHome(R"(
import QtQuick
import Zorvan

Column {
    width: 400
    SettingsGroup {
        objectName: "single"
        width: 400
        Rectangle { width: parent.width; height: 40 }
    }
    SettingsGroup {
        objectName: "triple"
        title: "Advanced"
        width: 400
        Rectangle { width: parent.width; height: 40 }
        Rectangle { objectName: "middleRow"; width: parent.width; height: 40 }
        Repeater {
            model: 1
            Rectangle { width: parent ? parent.width : 0; height: 40 }
        }
    }
}
)");
    frame(2);
    const qreal large = theme.radiusLarge();
    const qreal small = theme.radiusInner();

    const auto single = cardsOf("single");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(cornersOf(single[0]), (std::vector<qreal>{large, large, large, large}));
    EXPECT_EQ(single[0]->mapToItem(item("single"), QPointF(0, 0)).y(), 0) << "no header, no gap";

    auto triple = cardsOf("triple");
    ASSERT_EQ(triple.size(), 3u);
    EXPECT_EQ(cornersOf(triple[0]), (std::vector<qreal>{large, large, small, small}));
    EXPECT_EQ(cornersOf(triple[1]), (std::vector<qreal>{small, small, small, small}));
    EXPECT_EQ(cornersOf(triple[2]), (std::vector<qreal>{small, small, large, large}));
    EXPECT_GT(triple[0]->mapToItem(item("triple"), QPointF(0, 0)).y(), 0) << "below the title";
    EXPECT_EQ(triple[1]->y() - (triple[0]->y() + triple[0]->height()), theme.groupGap());

    item("middleRow")->setVisible(false);
    frame();
    triple = cardsOf("triple");
    ASSERT_EQ(triple.size(), 2u);
    EXPECT_EQ(cornersOf(triple[0]), (std::vector<qreal>{large, large, small, small}));
    EXPECT_EQ(cornersOf(triple[1]), (std::vector<qreal>{small, small, large, large}));
}

// The swatch is drawn in the stored colour: opaque black for a text that is
// no colour, and the new colour once another is stored.
TEST_F(SettingRowsScene, TheSwatchShowsTheStoredColour)
{
    show("colorTile",
         std::make_unique<SettingColorTileState>(rows(), sceneColorPref,
                                                 SettingColorTileOptions{.title = "Text colour"}));
    loadHome(R"(
import QtQuick
import Zorvan

Column {
    width: 400
    SettingColorTile { objectName: "color"; tile: colorTile }
}
)");
    frame(2);
    QQuickItem *swatch = item("SettingColorTile:swatch");
    ASSERT_TRUE(swatch);
    EXPECT_EQ(swatch->property("color").value<QColor>().rgba(), qRgba(0, 0, 0, 255));

    runTask(settings->write(sceneColorPref, QStringLiteral("#FF8000")));
    frame();
    EXPECT_EQ(swatch->property("color").value<QColor>().rgba(), qRgba(255, 128, 0, 255));
}

// Pressing a segment writes its value; the selection follows the stored one.
TEST_F(SettingRowsScene, APressedSegmentIsWritten)
{
    const QList<SettingChoice<ThemeMode>> segments{
            {ThemeMode::light, "Light"}, {ThemeMode::dark, "Dark"}, {ThemeMode::oled, "OLED"}};
    show("themeTile",
         std::unique_ptr<SettingSegmentedTileState>(SettingSegmentedTileState::create<ThemeMode>(
                 rows(), SettingsCatalogue::themeMode, {.title = "Theme", .segments = segments})));
    loadHome(R"(
import QtQuick
import Zorvan

Column {
    width: 400
    SettingSegmentedTile { objectName: "theme"; tile: themeTile }
}
)");
    frame(2);
    EXPECT_EQ(item("theme")->property("selected").toInt(), 2);

    focus("ButtonGroup[0]");
    press(Qt::Key_Return);
    // The store's cache takes the value at once; the row follows once the
    // write has completed.
    ASSERT_TRUE(test::spinUntil([&] { return item("theme")->property("selected").toInt() == 0; }));
    EXPECT_EQ(settings->read(SettingsCatalogue::themeMode), ThemeMode::light);
}

// The option dialog of a choice row: dismissed, it writes nothing and tells
// no one; the current option chosen again is written and told.
TEST_F(SettingRowsScene, OnlyAChosenOptionIsWritten)
{
    std::vector<ThemeMode> heard;
    auto onChanged = [&heard](ThemeMode mode) -> QCoro::Task<void> {
        heard.push_back(mode);
        co_return;
    };
    const QList<SettingChoice<ThemeMode>> options{
            {ThemeMode::light, "Light"}, {ThemeMode::dark, "Dark"}, {ThemeMode::oled, "OLED"}};
    auto label = [options](const ThemeMode &mode) {
        for (const auto &option : options) {
            if (option.value == mode)
                return option.label;
        }
        return QString();
    };
    show("themeTile",
         std::unique_ptr<SettingSelectionTileState>(SettingSelectionTileState::create<ThemeMode>(
                 rows(), SettingsCatalogue::themeMode,
                 {.title = "Theme", .labelBuilder = label, .options = options, .onChanged = onChanged})));
    loadHome(R"(
import QtQuick
import Zorvan

Column {
    width: 400
    SettingSelectionTile { objectName: "theme"; tile: themeTile }
}
)");
    frame(2);
    EXPECT_EQ(item("theme")->property("subtitle").toString(), "OLED");

    // A D-pad user: a physical Enter alone leaves the desktop in pointer mode.
    manager->inputMode().setMode(InputMode::keyboard);
    focus("theme");
    press(Qt::Key_Return);
    frame(2);
    ASSERT_EQ(navigator->depth(), 2) << "the option dialog";
    EXPECT_EQ(focusedName(), "option2") << "keyboard mode: the current option";
    press(Qt::Key_Escape);
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(settings->store().containsKey("theme_mode")) << "nothing written";

    focus("theme");
    press(Qt::Key_Return);
    frame(2);
    ASSERT_EQ(focusedName(), "option2");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<ThemeMode>{ThemeMode::oled});
    EXPECT_EQ(settings->store().getString("theme_mode"), std::optional<QString>("oled"));
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
}

} // namespace
} // namespace zorvan
