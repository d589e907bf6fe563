#include "app/widgets/text_input/focusable_text_field.h"
#include "app/widgets/text_input/text_editing_controller.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan {
namespace {

// A screen's state (and with it its controllers) torn down before the
// field that shows one, then the field's binding falling back to none.
TEST(FocusableTextField, AControllerDestroyedFirstLeavesTheFieldItsOwnWithoutAWarning)
{
    FocusableTextFieldBase field;
    auto screens = std::make_unique<TextEditingController>(QStringLiteral("typed"));
    field.setController(screens.get());
    EXPECT_EQ(field.text(), QStringLiteral("typed"));

    MemoryLogOutput::clearLogs();
    screens.reset();
    ASSERT_TRUE(field.controller());
    EXPECT_EQ(field.text(), QString());
    field.setController(nullptr);
    field.controller()->setText(QStringLiteral("again"));
    EXPECT_EQ(field.text(), QStringLiteral("again"));
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("Unexpected nullptr")));
}

} // namespace
} // namespace zorvan
