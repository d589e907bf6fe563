/*
 * Tests the quality picker on two levels: the option rows as plain data, and the dialog opened in
 * a scene and answered by key presses. Expected rows are found through the shared display order
 * instead of being spelled out, so the rows and the answer are held to the same order.
 */
#include "app/widgets/dialogs/quality_picker_dialog.h"

#include "app/i18n/translations.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::playButtonQml;

class QualityPicker : public test::UiScene
{
protected:
    void SetUp() override { loadHome(playButtonQml); }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
};

TEST_F(QualityPicker, RowsFollowTheDisplayOrderWithTheirEstimates)
{
    const QList<TranscodeQualityPreset> &order = transcodeQualityDisplayOrder();
    const QList<DialogOption> known = qualityPickerOptions(texts(), std::nullopt, 7'200'000, 18'000'000'000);
    ASSERT_EQ(known.size(), order.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(known[i].value.toString(), enumName(order[i]));
        EXPECT_EQ(known[i].icon, 0);
        EXPECT_TRUE(known[i].label.startsWith(qualityPresetLabel(texts(), order[i]))) << known[i].label.toStdString();
    }
    const auto row = [&](TranscodeQualityPreset preset) { return known[order.indexOf(preset)].label; };
    // The two figures agree when GB is counted in steps of 1024: 2.68 GB is about 2.88 billion
    // bytes, which is 16% of the 18 billion passed in as the source size.
    EXPECT_EQ(row(TranscodeQualityPreset::p720_3mbps),
              qualityPresetLabel(texts(), TranscodeQualityPreset::p720_3mbps) + u" · 2.68 GB (16%)"_s);

    const QList<DialogOption> unknown = qualityPickerOptions(texts(), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(unknown.front().label, u"Original"_s) << "no estimate: the label alone";
}

TEST_F(QualityPicker, AnswersThePickedPresetOrNoneWhenDismissed)
{
    manager->inputMode().setMode(InputMode::keyboard);
    // The outer optional says whether the dialog has answered yet, the inner one holds the answer.
    // A single optional could not tell a dismissed dialog from one still open.
    std::optional<std::optional<TranscodeQualityPreset>> picked;
    auto task = test::captureInto(showQualityPickerDialog(home, texts(), 8000, 7'200'000, std::nullopt), &picked);
    frame(2);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Quality"_s);
    EXPECT_EQ(focusedName(), u"option0"_s);
    // One step down from option0 reaches the second row, hence index 1 below.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, transcodeQualityDisplayOrder().at(1));

    std::optional<std::optional<TranscodeQualityPreset>> dismissed;
    auto second = test::captureInto(showQualityPickerDialog(home, texts(), 8000, 7'200'000, std::nullopt), &dismissed);
    frame(2);
    press(Qt::Key_Escape);
    ASSERT_TRUE(dismissed.has_value());
    // Compares the inner optional: Escape does produce an answer, and that answer is no preset.
    EXPECT_EQ(*dismissed, std::nullopt);
}

} // namespace
} // namespace zorvan
