/*
 * Takes a stack of state mixins through mount, update and unmount and compares one log, shared by
 * the base, the form and the controllers, with the expected order of events.
 */
#include "app/mixins/controller_disposer.h"
#include "app/mixins/screen_state.h"
#include "tests/app/mixins/noted_screen_state.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A controller that notes in a shared log when it is released.
struct NotedController
{
    // Static so that the destructor can reach the log without a constructor argument. It must
    // point to a live list before the first controller is destroyed.
    static inline QStringList *log = nullptr;
    explicit NotedController(QString initial) : text(std::move(initial)) {}
    ~NotedController() { log->append(QStringLiteral("release ") + text); }
    QString text;
};

class FormState : public ControllerDisposerMixin<MountedSetStateMixin<test::NotedScreenState>, NotedController>
{
protected:
    void initState() override
    {
        // Must come first, so that the lower layers are initialised before the form adds its own
        // entry.
        ControllerDisposerMixin::initState();
        log << QStringLiteral("form init");
    }
};

TEST(ScreenState, InitRunsBaseFirstAndDisposeReleasesTheControllersLastMadeFirstThenRunsTheBase)
{
    FormState form;
    NotedController::log = &form.log;
    form.mount();
    // A repeated mount does nothing: "base init" appears once in the log.
    form.mount();
    for (const char *text : {"A", "B", "C"})
        EXPECT_EQ(form.createTextEditingController(QString::fromLatin1(text))->text, QString::fromLatin1(text));
    // This controller has an empty text and was made last, so its bare "release " entry comes
    // first among the releases.
    EXPECT_EQ(form.createTextEditingController()->text, QString());
    EXPECT_TRUE(form.setStateIfMounted([&] { form.log << QStringLiteral("update"); }));

    form.unmount();
    EXPECT_FALSE(form.setStateIfMounted([&] { form.log << QStringLiteral("late update"); }));
    // A second unmount must neither release nor dispose again.
    form.unmount();
    EXPECT_EQ(form.managedControllerCount(), 0u);
    EXPECT_EQ(form.log,
              (QStringList{QStringLiteral("base init"), QStringLiteral("form init"), QStringLiteral("update"),
                           QStringLiteral("build"), QStringLiteral("release "), QStringLiteral("release C"),
                           QStringLiteral("release B"), QStringLiteral("release A"), QStringLiteral("base dispose")}));
}

} // namespace
} // namespace zorvan
