#pragma once

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/temp_data_root.h"

#include <memory>

namespace zorvan::test {

// A UI scene whose home holds one focusable button, beside an application
// context over a fresh data folder, for dialogs that act on stored state.
class ContextScene : public UiScene
{
protected:
    void SetUp() override
    {
        loadHome(R"(
import QtQuick
import Zorvan
Item { FocusableWrapper { objectName: "homeButton"; width: 80; height: 40; autofocus: true } }
)");
        frame(2);
    }
    // The services register credentials with the process-wide redaction.
    void TearDown() override
    {
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
};

} // namespace zorvan::test
