#include "app/screens/settings/widgets/setting_builders.h"
#include "app/screens/settings/widgets/setting_rows.h"

#include "app/i18n/locale_settings.h"
#include "app/services/settings/settings_enums.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/errors.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvan {
namespace {

using test::runTask;

const BoolPref rowsSwitchPref(QStringLiteral("test_rows_wifi_only"), false);
const IntPref rowsNumberPref(QStringLiteral("test_rows_seek"), 10);
const StringPref rowsColorPref(QStringLiteral("test_rows_color"), QStringLiteral("#FFFFFF"));

const QList<SettingChoice<ThemeMode>> rowsThemeChoices{{ThemeMode::system, QStringLiteral("System")},
                                                       {ThemeMode::light, QStringLiteral("Light")},
                                                       {ThemeMode::dark, QStringLiteral("Dark")},
                                                       {ThemeMode::oled, QStringLiteral("OLED")}};

QString rowsThemeLabel(ThemeMode mode)
{
    for (const auto &choice : rowsThemeChoices) {
        if (choice.value == mode)
            return choice.label;
    }
    return QString();
}

// Rows over the settings of a fresh context, initialised as start-up does.
class SettingRowsTest : public test::PrefsFixture
{
protected:
    void SetUp() override { service = settings(); }

    SettingRowContext rows()
    {
        return {.preferences = prefs(),
                .texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); }};
    }

    i18n::LocaleSettings locale;
    std::shared_ptr<SettingsService> service;
};

// Two rows of one key, as on two stacked pages: flipping one shows on both
// without anything rebuilding them, and the row's callback hears the value
// only once it is stored.
TEST_F(SettingRowsTest, RowsOfOneKeyFollowEveryWrite)
{
    std::vector<std::pair<bool, bool>> heard; // the value, and whether the key's holder had it by then
    auto onChanged = [&](bool value) -> QCoro::Task<void> {
        heard.emplace_back(value, service->listenableOf(rowsSwitchPref).value() == value);
        co_return;
    };
    SettingSwitchTileState lower(rows(), rowsSwitchPref, {.icon = 1, .title = "Wi-Fi only", .onChanged = onChanged});
    SettingSwitchTileState upper(rows(), rowsSwitchPref, {.title = "Wi-Fi only"});
    QSignalSpy lowerChanged(&lower, &SettingSwitchTileState::valueChanged);
    EXPECT_FALSE(lower.checked());

    upper.setChecked(true);
    ASSERT_TRUE(test::spinUntil([&] { return lower.checked(); }));
    EXPECT_TRUE(upper.checked());
    EXPECT_EQ(lowerChanged.size(), 1);
    EXPECT_TRUE(heard.empty()) << "the other row's callback is its own";

    lower.setChecked(false);
    ASSERT_TRUE(test::spinUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_FALSE(upper.checked());

    // A write from elsewhere (an import, another screen) shows as well.
    runTask(service->write(rowsSwitchPref, true));
    EXPECT_TRUE(lower.checked());
    EXPECT_EQ(lowerChanged.size(), 3);
}

// A write that fails leaves the row showing the stored value, runs no
// callback and is logged with its key.
TEST_F(SettingRowsTest, AFailedWriteLeavesTheRowAsItWas)
{
    MemoryLogOutput::clearLogs();
    bool called = false;
    auto onChanged = [&called](bool) -> QCoro::Task<void> {
        called = true;
        co_return;
    };
    SettingSwitchTileState row(rows(), rowsSwitchPref, {.title = "Wi-Fi only", .onChanged = onChanged});
    service->store().setFileWriter(
            [](const QString &, const QByteArray &) { throw PreferenceStoreError(QStringLiteral("disk full")); });
    // The row on screen, under the messenger that shows its failure.
    QQuickWindow window;
    SnackBarMessengerState messenger(window.contentItem());
    QQuickItem rowItem(&messenger);
    row.setChecked(true, &rowItem);
    const QString logLine = QStringLiteral("The setting \"test_rows_wifi_only\" could not be saved");
    ASSERT_TRUE(test::spinUntil([&] { return test::logged(LogLevel::warning, logLine); }));
    EXPECT_FALSE(row.checked());
    EXPECT_FALSE(called);
    ASSERT_TRUE(test::spinUntil([&] { return messenger.isShowing(); }));
    EXPECT_EQ(messenger.text(), locale.currentTranslations().settings()->saveFailed());
    service->store().setFileWriter({});
}

// The callback belongs to its row: once the row is gone it is not run, while
// the value is stored all the same.
TEST_F(SettingRowsTest, NoCallbackRunsAfterItsRowWent)
{
    bool called = false;
    auto onChanged = [&called](bool) -> QCoro::Task<void> {
        called = true;
        co_return;
    };
    auto row = std::make_unique<SettingSwitchTileState>(rows(), rowsSwitchPref,
                                                        SettingSwitchTileOptions{.title = "x", .onChanged = onChanged});
    const ObservableValue<bool> &holder = service->listenableOf(rowsSwitchPref);
    row->setChecked(true);
    row.reset();
    // The holder takes the value once it is stored, just before the callback's turn.
    ASSERT_TRUE(test::spinUntil([&] { return holder.value(); }));
    runTask(service->store().flush());
    EXPECT_FALSE(called);
}

// Every bound row needs the settings service that start-up initialises.
TEST_F(SettingRowsTest, RowsNeedTheInitialisedSettingsService)
{
    test::TempDataRoot otherRoot;
    const PreferenceServices fresh(otherRoot.paths());
    try {
        SettingSwitchTileState row(SettingRowContext{.preferences = fresh}, rowsSwitchPref, {.title = "x"});
        FAIL() << "bound without the service";
    } catch (const StateError &error) {
        EXPECT_EQ(
                error.message(),
                QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() first."));
    }
    EXPECT_THROW(settingsRead(fresh, rowsSwitchPref), StateError);
    EXPECT_THROW(SettingsBuilder(fresh, {rowsSwitchPref.clone()}), StateError);
}

// A choice row shows the label of the stored value; the chosen option is
// written even when it is the current one, and handed to the callback.
TEST_F(SettingRowsTest, TheChosenOptionIsAlwaysWritten)
{
    std::vector<ThemeMode> heard;
    auto onChanged = [&heard](ThemeMode mode) -> QCoro::Task<void> {
        heard.push_back(mode);
        co_return;
    };
    std::unique_ptr<SettingSelectionTileState> row(SettingSelectionTileState::create<ThemeMode>(
            rows(), SettingsCatalogue::themeMode,
            {.title = "Theme", .labelBuilder = rowsThemeLabel, .options = rowsThemeChoices, .onChanged = onChanged}));
    EXPECT_EQ(row->subtitle(), "OLED");
    EXPECT_EQ(row->currentIndex(), 3);

    QSignalSpy changed(row.get(), &SettingSelectionTileState::valueChanged);
    runTask(row->choose(3));
    EXPECT_EQ(heard, std::vector<ThemeMode>{ThemeMode::oled});
    EXPECT_EQ(service->store().getString("theme_mode"), std::optional<QString>("oled"));
    EXPECT_EQ(changed.size(), 0) << "the same value";

    runTask(row->choose(1));
    EXPECT_EQ(row->subtitle(), "Light");
    EXPECT_EQ(changed.size(), 1);
    runTask(row->choose(7));
    EXPECT_EQ(heard, (std::vector<ThemeMode>{ThemeMode::oled, ThemeMode::light})) << "no option 7";

    // A stored value that is none of the options: no option is current.
    std::unique_ptr<SettingSelectionTileState> narrow(SettingSelectionTileState::create<ThemeMode>(
            rows(), SettingsCatalogue::themeMode, {.title = "Theme", .options = rowsThemeChoices.mid(2)}));
    EXPECT_EQ(narrow->currentIndex(), -1);
    EXPECT_EQ(narrow->subtitle(), QString()) << "no label builder";
}

// Segments are told apart by position for QML; the stored value's segment is
// selected and pressing one writes its value.
TEST_F(SettingRowsTest, SegmentsSelectTheStoredValue)
{
    std::unique_ptr<SettingSegmentedTileState> row(SettingSegmentedTileState::create<ThemeMode>(
            rows(), SettingsCatalogue::themeMode, {.icon = 7, .title = "Theme", .segments = rowsThemeChoices}));
    const QVariantList segments = row->segments();
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[2].toMap(), (QVariantMap{{"value", 2}, {"label", "Dark"}, {"icon", 0}}));
    EXPECT_EQ(row->selected(), 3);

    row->select(0);
    ASSERT_TRUE(test::spinUntil([&] { return row->selected() == 0; }));
    EXPECT_EQ(service->read(SettingsCatalogue::themeMode), ThemeMode::system);
    QSignalSpy changed(row.get(), &SettingSegmentedTileState::valueChanged);
    row->select(-1);
    row->select(4);
    runTask(service->store().flush());
    EXPECT_EQ(row->selected(), 0);
    EXPECT_EQ(changed.size(), 0);
}

// The number row's subtitle is made from the stored number and follows it;
// the colour row's swatch from the stored text.
TEST_F(SettingRowsTest, SubtitlesAndSwatchesFollowTheirKey)
{
    SettingNumberTileState seek(rows(), rowsNumberPref,
                                {.title = "Seek",
                                 .subtitleBuilder = [](qint64 s) { return QString::number(s) + " seconds"; },
                                 .min = 1,
                                 .max = 120});
    EXPECT_EQ(seek.subtitle(), "10 seconds");
    QSignalSpy seekChanged(&seek, &SettingNumberTileState::subtitleChanged);
    runTask(service->write(rowsNumberPref, qint64(30)));
    EXPECT_EQ(seek.subtitle(), "30 seconds");
    EXPECT_EQ(seekChanged.size(), 1);

    SettingColorTileState color(rows(), rowsColorPref, {.title = "Colour"});
    EXPECT_EQ(color.color().rgba(), QColor(255, 255, 255).rgba());
    const struct
    {
        const char *stored;
        QColor swatch;
    } cases[] = {{"#FF8000", QColor(255, 128, 0)}, {"#nothex", QColor(0, 0, 0, 255)}, {"", QColor(0, 0, 0, 255)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        runTask(service->write(rowsColorPref, QString::fromLatin1(c.stored)));
        EXPECT_EQ(color.color().rgba(), c.swatch.rgba());
    }
}

// A row that opens a dialog needs the texts the dialog shows.
TEST_F(SettingRowsTest, DialogRowsNeedTheTexts)
{
    const SettingRowContext bare{.preferences = prefs()};
    EXPECT_THROW(SettingNumberTileState(bare, rowsNumberPref, {.title = "Seek"}), ArgumentError);
    EXPECT_THROW(SettingRegexTileState(bare, rowsColorPref, {.title = "Pattern"}), ArgumentError);
    EXPECT_THROW(SettingColorTileState(bare, rowsColorPref, {.title = "Colour"}), ArgumentError);
    EXPECT_NO_THROW(SettingSwitchTileState(bare, rowsSwitchPref, {.title = "Wi-Fi only"}));
}

TEST_F(SettingRowsTest, ANavigationRowRunsItsActionOrNeedsAPage)
{
    QQuickItem context;
    QQuickItem *tappedWith = nullptr;
    SettingNavigationTileState row(
            {.title = "About", .subtitle = "App information", .onTap = [&](QQuickItem *item) { tappedWith = item; }});
    row.activate(&context);
    EXPECT_EQ(tappedWith, &context);

    QSignalSpy subtitleChanged(&row, &SettingNavigationTileState::subtitleChanged);
    row.setSubtitle("App information");
    row.setSubtitle("Version 2");
    EXPECT_EQ(subtitleChanged.size(), 1);

    EXPECT_THROW(SettingNavigationTileState({.title = "Nothing"}), ArgumentError);
}

// The value of one key for QML and C++ alike; a read that follows nothing.
TEST_F(SettingRowsTest, AValueBuilderFollowsOneKeyAndAReadFollowsNone)
{
    EXPECT_EQ(settingsRead(prefs(), rowsNumberPref), 10);
    EXPECT_EQ(service->listenable(rowsNumberPref.key()), nullptr) << "a read binds no value holder";

    std::unique_ptr<SettingValueBuilder> plain(SettingValueBuilder::create(prefs(), rowsNumberPref, nullptr));
    std::unique_ptr<SettingValueBuilder> named(
            SettingValueBuilder::create<ThemeMode>(prefs(), SettingsCatalogue::themeMode, nullptr,
                                                   [](const ThemeMode &mode) { return QVariant(enumName(mode)); }));
    EXPECT_EQ(plain->value(), QVariant::fromValue(qint64(10)));
    EXPECT_EQ(named->value(), QVariant("oled"));

    QSignalSpy plainChanged(plain.get(), &SettingValueBuilder::valueChanged);
    runTask(service->write(rowsNumberPref, qint64(45)));
    runTask(service->write(rowsNumberPref, qint64(45)));
    EXPECT_EQ(plainChanged.size(), 1) << "the same value again is no change";
    EXPECT_EQ(plain->value().toLongLong(), 45);
    runTask(service->write(SettingsCatalogue::themeMode, ThemeMode::dark));
    EXPECT_EQ(named->value(), QVariant("dark"));
    EXPECT_EQ(settingsRead(prefs(), SettingsCatalogue::themeMode), ThemeMode::dark);
}

// The builder of several keys tells every change of any of them; the same
// keys in the same order keep its binding, any other list replaces it.
TEST_F(SettingRowsTest, ABuilderOfSeveralKeysRebindsOnlyForOtherKeys)
{
    SettingsBuilder builder(prefs(), {rowsSwitchPref.clone(), rowsNumberPref.clone()});
    QSignalSpy changed(&builder, &SettingsBuilder::changed);
    runTask(service->write(rowsSwitchPref, true));
    runTask(service->write(rowsNumberPref, qint64(20)));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(builder.revision(), 2);

    const struct
    {
        const char *name;
        PrefList prefs;
        bool rebinds;
    } cases[] = {
            {"equal", {rowsSwitchPref.clone(), rowsNumberPref.clone()}, false},
            {"reordered", {rowsNumberPref.clone(), rowsSwitchPref.clone()}, true},
            {"reordered again, equal", {rowsNumberPref.clone(), rowsSwitchPref.clone()}, false},
            {"shorter", {rowsNumberPref.clone()}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(builder.setPrefs(c.prefs), c.rebinds);
    }
    changed.clear();
    runTask(service->write(rowsSwitchPref, false));
    EXPECT_EQ(changed.size(), 0) << "no longer followed";
    runTask(service->write(rowsNumberPref, qint64(25)));
    EXPECT_EQ(changed.size(), 1) << "told once: no binding left over from an earlier list";
    EXPECT_EQ(builder.keys(), QStringList{"test_rows_seek"});
}

} // namespace
} // namespace zorvan
