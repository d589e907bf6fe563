/*
 * Loads the page for adding a server from real QML and works it by key events alone, against a
 * fake server. The fixture builds the screen state with stubbed dependencies and gives it to QML
 * as testScreen; keys reach the focused item, the state talks to the server, and the page follows
 * the state. Network answers arrive in their own time, so a case first spins until the state shows
 * the result and then calls settle() before it looks at items, which it finds by name.
 */
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/screens/settings/add_jellyfin_screen.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_jellyfin_server.h"

#include <QQmlContext>
#include <QSignalSpy>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;

// testScreen is not declared here; it is a context property that has to be set before this text is
// loaded.
constexpr auto screenQml = R"(
import QtQuick
import Zorvan

AddJellyfinScreen {
    screen: testScreen
}
)";

// The page as the first-run screen opens it: typed address, Return, the
// server's card, user name, Return, password, Return.
class AddJellyfinScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // Answers a sign-in with success by default; a case that wants a refusal registers another
        // answer for the same route.
        server.onJson("POST", "/Users/AuthenticateByName",
                      R"({"AccessToken":"tok-9","User":{"Id":"user-1","Name":"alice"}})");
        screen = std::make_unique<AddJellyfinScreenState>(deps(), MediaBrowserDialect::jellyfin);
        // The texts and the screen state have to be in place before loadHome(), because the page's
        // bindings read them as it is created.
        QmlSingletons::provide(engine, texts);
        engine.rootContext()->setContextProperty(QStringLiteral("testScreen"), screen.get());
        loadHome(screenQml);
        frame(2);
    }
    void TearDown() override
    {
        // Members of this class are destroyed before those of its base, so the inherited navigator
        // is released here, while the screen state and the texts still exist.
        navigator.reset();
        // The tracked values are static and would otherwise carry over into the next test.
        LogRedactionManager::clearTrackedValues();
    }

    AddJellyfinScreenDependencies deps()
    {
        return AddJellyfinScreenDependencies{
                .texts = [this]() -> const i18n::Translations * { return &locale.currentTranslations(); },
                .makeAuthService =
                        [this](JellyfinConnectionAuthService::Options options) {
                            // Only the transport is replaced; the options are otherwise the
                            // screen's own, and the auth service is the real one.
                            options.makeTransport = server.transportFactory();
                            return std::make_unique<JellyfinConnectionAuthService>(std::move(options),
                                                                                   locale.currentTranslations());
                        },
                .packageVersion = {},
                .deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("Den PC"); },
                .clientIdentifier = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); },
                .discover = [](MediaBrowserDialect) -> QCoro::Task<QList<DiscoveredJellyfinServer>> {
                    co_return QList<DiscoveredJellyfinServer>{};
                },
                .isTv = [] { return false; },
                .initializeProfiles = []() -> QCoro::Task<void> { co_return; },
                .activeProfile = [this] { return active; },
                .profileCount = [this] { return active ? 1 : 0; },
                .showRequiredProfilePicker = []() -> QCoro::Task<void> { co_return; },
                .persistAndBindConnection = [this](ProfileConnection link, JellyfinConnection,
                                                   std::optional<LocalProfile> firstRun) -> QCoro::Task<void> {
                    storedLinks << link.profileId + " " + link.connectionId;
                    // A first-run profile becomes the active one, after which activeProfile
                    // reports it and profileCount goes from 0 to 1.
                    if (firstRun)
                        active = Profile(*firstRun);
                    co_return;
                },
                .rebindIfActive = [](QString) -> QCoro::Task<void> { co_return; },
                .afterFrame = {},
        };
    }

    // Sends one key press per character to the window, not to a field, so the text lands wherever
    // the focus is. The key code is unknown and only the text of the event counts.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&window, &down);
        }
    }
    // Lets pending events change the state first and then renders two frames, so that visibility
    // and focus have followed.
    void settle()
    {
        test::drainEvents();
        frame(2);
    }

    i18n::TranslationProvider texts{locale};
    FakeJellyfinServer server;
    std::unique_ptr<AddJellyfinScreenState> screen;
    // Empty at the start, which makes each scene a first run.
    std::optional<Profile> active;
    QStringList storedLinks;
};

TEST_F(AddJellyfinScene, TheKeyboardAloneConnectsAServer)
{
    EXPECT_EQ(focusedName(), "AddJellyfin:Url");
    ASSERT_TRUE(item("AddJellyfin:FindServer"));
    EXPECT_TRUE(item("AddJellyfin:FindServer")->isVisible());
    EXPECT_FALSE(item("AddJellyfin:ServerCard")->isVisible());

    type(server.baseUrl());
    press(Qt::Key_Return);
    // Asserted, not just expected: without a resolved server the fields used next would not be
    // shown.
    ASSERT_TRUE(test::spinUntil([&] { return screen->isResolved(); }));
    settle();
    EXPECT_TRUE(item("AddJellyfin:ServerCard")->isVisible());
    EXPECT_EQ(item("AddJellyfin:ServerName")->property("text").toString(), "Den");
    EXPECT_FALSE(item("AddJellyfin:FindServer")->isVisible());
    EXPECT_EQ(focusedName(), "AddJellyfin:Username");

    QSignalSpy finished(screen.get(), &AddJellyfinScreenState::finished);
    type("alice");
    // Return on the user name only moves on to the password; the sign-in starts with the Return
    // after that.
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(focusedName(), "AddJellyfin:Password");
    type("pw");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return finished.size() == 1; }));
    ASSERT_EQ(storedLinks.size(), 1);
    // The part before the space is the id of a newly made profile, which differs from run to run,
    // so only the connection id is compared.
    EXPECT_TRUE(storedLinks[0].endsWith(" srv-1/user-1"));
    EXPECT_EQ(server.requestsTo("POST", "/Users/AuthenticateByName").value(0).body,
              R"({"Username":"alice","Pw":"pw"})");
}

TEST_F(AddJellyfinScene, RejectedCredentialsShowUnderTheForm)
{
    server.onJson("POST", "/Users/AuthenticateByName", "{}", 401);
    type(server.baseUrl());
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isResolved(); }));
    settle();
    type("alice");
    press(Qt::Key_Return);
    settle();
    // The password stays empty, and the form still sends it; the 401 is the server's answer, not a
    // check on the page.
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !screen->errorTextOrEmpty().isEmpty(); }));
    settle();
    QQuickItem *error = item("AddJellyfin:Error");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), "Invalid username or password");
}

// What a field draws inside itself: its label, its placeholder and its icon.
struct AddJellyfinFieldParts
{
    QQuickItem *label = nullptr;
    QQuickItem *placeholder = nullptr;
    QQuickItem *icon = nullptr;

    // Searches the field's children by object name. A missing field gives three null parts, which
    // then read as empty or not shown instead of crashing.
    static AddJellyfinFieldParts of(QQuickItem *field)
    {
        const auto part = [field](const char *name) {
            return field ? field->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
        };
        return {part("fieldLabel"), part("fieldPlaceholder"), part("fieldLeadingIcon")};
    }
    // A hidden label and a missing one both read as empty, so comparing with an empty string means
    // that nothing is seen on the outline.
    QString labelText() const { return label && label->isVisible() ? label->property("text").toString() : QString(); }
    QString placeholderText() const
    {
        return placeholder && placeholder->isVisible() ? placeholder->property("text").toString() : QString();
    }
    // The width is checked too, since an icon without a size can count as visible and still draw
    // nothing.
    bool iconShown() const { return icon && icon->isVisible() && icon->width() > 0; }
};

// Every field names what it asks for: the focused empty address field shows
// "Server URLs" on its outline and the example address inside; a field
// without focus shows its label inside until it has text, which keeps the
// label on the outline. Each field has its icon.
TEST_F(AddJellyfinScene, FieldsShowTheirLabelsAndIcons)
{
    ASSERT_EQ(focusedName(), "AddJellyfin:Url");
    // Looked up once and used again after the server is known, so the address field must stay the
    // same item through that change.
    AddJellyfinFieldParts url = AddJellyfinFieldParts::of(item("AddJellyfin:Url"));
    EXPECT_EQ(url.labelText(), "Server URLs");
    EXPECT_EQ(url.placeholderText(), screen->urlPlaceholder());
    EXPECT_FALSE(url.placeholderText().isEmpty());
    EXPECT_TRUE(url.iconShown());

    type(server.baseUrl());
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isResolved(); }));
    settle();
    ASSERT_EQ(focusedName(), "AddJellyfin:Username");
    // Not focused, with text: the label stays on the outline, no placeholder.
    EXPECT_EQ(url.labelText(), "Server URLs");
    EXPECT_EQ(url.placeholderText(), QString());
    const AddJellyfinFieldParts user = AddJellyfinFieldParts::of(item("AddJellyfin:Username"));
    EXPECT_EQ(user.labelText(), "Username");
    EXPECT_TRUE(user.iconShown());
    // Empty and without focus: the label is the placeholder.
    const AddJellyfinFieldParts password = AddJellyfinFieldParts::of(item("AddJellyfin:Password"));
    EXPECT_EQ(password.labelText(), QString());
    EXPECT_EQ(password.placeholderText(), "Password");
    EXPECT_TRUE(password.iconShown());
}

// The fields keep a margin from both edges of the page, as the settings
// rows do, while entering an address and once the server is known.
TEST_F(AddJellyfinScene, TheFieldsKeepAMarginFromThePageEdges)
{
    const auto expectInside = [this](const char *name) {
        QQuickItem *field = item(name);
        ASSERT_TRUE(field) << name;
        // Measured in scene coordinates, so the margins of all enclosing items are included. In a
        // window 400 wide the field would have to reach from 16 to 384.
        const QRectF box = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        EXPECT_EQ(box.left(), 16) << name;
        EXPECT_EQ(box.right(), window.width() - 16) << name;
    };
    expectInside("AddJellyfin:Url");
    type(server.baseUrl());
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isResolved(); }));
    settle();
    // These two are measured only now because they belong to the form that follows a resolved
    // address.
    expectInside("AddJellyfin:Username");
    expectInside("AddJellyfin:Password");
}

} // namespace
} // namespace zorvan
