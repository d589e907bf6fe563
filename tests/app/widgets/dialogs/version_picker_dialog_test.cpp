/*
 * Checks that the version picker lists versions under their display labels and answers with the
 * index of the chosen one. The options are first examined as plain data, then the dialog is opened
 * twice and driven by keys, once to choose and once to dismiss.
 */
#include "app/widgets/dialogs/version_picker_dialog.h"

#include "app/i18n/translations.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::playButtonQml;

class VersionPicker : public test::UiScene
{
protected:
    void SetUp() override { loadHome(playButtonQml); }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    // Only the second version has a name, so the labels are compared for both a named and an
    // unnamed one.
    const QList<MediaVersion> versions{
            MediaVersion{.id = u"a"_s, .videoResolution = u"4k"_s, .container = u"mkv"_s},
            MediaVersion{
                    .id = u"b"_s, .videoResolution = u"1080"_s, .container = u"mp4"_s, .name = u"Director's Cut"_s}};
};

TEST_F(VersionPicker, ListsEachVersionByLabelAndAnswersItsIndex)
{
    const QList<DialogOption> options = versionPickerOptions(texts(), versions);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].label, versions[0].displayLabel(texts()));
    EXPECT_EQ(options[1].label, versions[1].displayLabel(texts()));
    EXPECT_EQ(options[1].value.toInt(), 1);

    manager->inputMode().setMode(InputMode::keyboard);
    std::optional<std::optional<int>> picked;
    auto task = test::captureInto(showVersionPickerDialog(home, texts(), versions, u"Play Version..."_s), &picked);
    frame(2);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Play Version..."_s);
    // Down moves from the first entry, index 0, to the second, so Return answers 1.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, 1);

    std::optional<std::optional<int>> dismissed;
    auto second = test::captureInto(showVersionPickerDialog(home, texts(), versions, u"Play Version..."_s), &dismissed);
    frame(2);
    press(Qt::Key_Escape);
    // Escape completes the dialog too: the outer optional is filled, and the empty inner one means
    // that nothing was chosen.
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(*dismissed, std::nullopt);
}

} // namespace
} // namespace zorvan
