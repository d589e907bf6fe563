/*
 * Loads the sign-in QML in a test window and checks its texts, its buttons and where the brand and
 * body stand at two widths. load() gives SignInScreens a maker, offers the singletons to the
 * engine and only then loads the QML, whose state the maker creates and leaves in made. The test
 * reads items by name through textOf(), at() and item() after frames have been run.
 */
#include "app/i18n/translation_provider.h"
#include "app/screens/auth/auth_screen.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <QQuickItem>

namespace zorvan {
namespace {

// AuthScreen.qml by its type, its state made through SignInScreens over an
// account client that never has to send anything.
class AuthScreenScene : public test::UiScene
{
protected:
    void load(qreal width)
    {
        // Has to be set before the QML loads, since creating the screen there calls it. The maker
        // passes owner on to the new state; made is a plain pointer for the test to look at.
        signIn.setAuthScreenMaker([this](const QString &initialError, bool recoveryRequired, QObject *owner) {
            const i18n::Translations *table = &locale.currentTranslations();
            AuthScreenDependencies deps{
                    .initialError = initialError.isEmpty() ? std::nullopt : std::optional<QString>(initialError),
                    .recoveryRequired = recoveryRequired,
                    .acknowledgeRecovery = {},
                    .texts = table,
                    .plexFlow = {.createService = [table]() -> QCoro::Task<std::unique_ptr<PlexAuthService>> {
                                     // Both API addresses point at the local machine, so a request
                                     // sent by mistake would not reach the public service.
                                     PlexHosts hosts = PlexHosts::published();
                                     hosts.accountApi = QStringLiteral("https://127.0.0.1:9/api/v2");
                                     hosts.clientsApi = hosts.accountApi;
                                     co_return std::make_unique<PlexAuthService>(
                                             PlexAuthService::Identity{.clientIdentifier = QStringLiteral("c")}, *table,
                                             PlexAuthServiceOptions{.hosts = hosts});
                                 },
                                 .launcher = nullptr,
                                 .isTv = [] { return false; },
                                 .texts = table},
            };
            made = new AuthScreenState(std::move(deps), owner);
            return made;
        });
        QmlSingletons::provide(engine, texts);
        QmlSingletons::provide(engine, signIn);
        loadHome("import Zorvan\nAuthScreen { initialError: \"Try again\" }\n");
        // Both sizes are set, then two frames are run so that the layout has settled before
        // positions are read.
        window.resize(int(width), 720);
        navigator->setSize(QSizeF(width, 720));
        frame(2);
    }
    // A missing item gives an empty text, so the check fails with a message instead of a null
    // access.
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Scene coordinates make items under different parents comparable. A missing item gives (-1,
    // -1).
    QPointF at(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    }

    i18n::TranslationProvider texts{locale};
    SignInScreens signIn{nullptr};
    AuthScreenState *made = nullptr;
};

TEST_F(AuthScreenScene, WideScreenShowsTheBrandBesideTheSignInButtons)
{
    load(1280);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(textOf("AuthScreen:Title"), QStringLiteral("ZORVAN"));
    EXPECT_EQ(textOf("AuthScreen:Error"), QStringLiteral("Try again")) << "the initial error shows from the start";
    ASSERT_TRUE(test::spinUntil([&] { return item("AuthScreen:SignInWithPlex")->isEnabled(); }))
            << "the Plex buttons wait for the account client";
    EXPECT_EQ(item("AuthScreen:SignInWithPlex")->property("label").toString(), QStringLiteral("Sign in with Plex"));
    EXPECT_EQ(item("AuthScreen:ShowQrCode")->property("label").toString(), QStringLiteral("Show QR Code"));
    EXPECT_EQ(item("AuthScreen:ConnectJellyfin")->property("label").toString(), QStringLiteral("Connect to Jellyfin"));
    EXPECT_EQ(item("AuthScreen:ConnectEmby")->property("label").toString(), QStringLiteral("Connect to Emby"));
    EXPECT_TRUE(item("AuthScreen:ConnectEmby")->isEnabled());
    EXPECT_LT(at("AuthScreen:Brand").x(), at("AuthScreen:Body").x());

    // The same screen is narrowed without a reload, so the layout has to switch while it is shown:
    // the brand moves from beside the body to above it, with both at the same left edge.
    window.resize(700, 720);
    navigator->setSize(QSizeF(700, 720));
    frame(2);
    EXPECT_LT(at("AuthScreen:Brand").y(), at("AuthScreen:Body").y()) << "700 wide is the narrow layout";
    EXPECT_EQ(at("AuthScreen:Brand").x(), at("AuthScreen:Body").x());
}

} // namespace
} // namespace zorvan
