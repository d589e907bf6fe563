/*
 * Opens the profile screens and connects their state objects to the application's services,
 * dialogs and navigation. The screen functions share one order: make an empty page holder, build
 * hooks that read it, make the state with those hooks, make the QML page over the state, fill the
 * holder, then push the page and wait until it closes. Hooks look at the holder when they run,
 * because the page does not exist yet when they are written and may be gone after a wait. Work
 * that removes a connection, signs out or deletes a profile first builds a teardown scope, which
 * the running coroutine keeps alive until that work ends. ProfileScreens, at the end, offers these
 * flows as calls that return at once or as tasks to await.
 */
#include "app/screens/profile/profile_screens.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/profile/add_local_profile_screen.h"
#include "app/screens/profile/borrow_connection_screen.h"
#include "app/screens/profile/pin_entry_dialog.h"
#include "app/screens/profile/profile_detail_screen.h"
#include "app/screens/profile/profile_switch_screen.h"
#include "app/screens/profile/profile_teardown_screen.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zorvan {

namespace {

// The logger is a function-local static: it is made on the first call and shared by the later
// ones, so nothing depends on the order in which globals are initialised.
const AppLogger &profileScreensLog()
{
    static const AppLogger logger = appLogger(lcProfileSwitch());
    return logger;
}

// True while the item exists and sits in a window. Both halves matter: the QPointer turns null
// when the item is destroyed, but a living item that was taken out of its scene has a null
// window(). Ask again after a wait, since either can change meanwhile.
bool isShown(const QPointer<QQuickItem> &item)
{
    return item && item->window();
}

// Walks from the item to its QML engine, to that engine's RootNavigation, to the root navigator. A
// null at one step gives null at the end, so callers test just the result.
Navigator *rootNavigatorOf(QQuickItem *item)
{
    QQmlEngine *engine = item ? qmlEngine(item) : nullptr;
    RootNavigation *navigation = engine ? QmlSingletons::take<RootNavigation>(engine) : nullptr;
    return navigation ? navigation->rootNavigator() : nullptr;
}

// Makes the page of `file` with its state under `screen`; null (and a warning) when it cannot be made.
QQuickItem *makePage(Navigator &navigator, const QString &file, QObject *state)
{
    QQmlEngine *engine = qmlEngine(&navigator);
    if (!engine)
        return nullptr;
    // The URL is a bundled resource, so the component loads at once and can be instantiated on the
    // next lines without waiting for a status change.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/profile/") + file));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    // `screen` is passed as an initial property, so it is set before the page's bindings are first
    // evaluated and they do not start by reading null. The page takes the navigator's QML context.
    // The state is not owned by the page yet: when null comes back, the caller still has to delete
    // it.
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(&navigator)));
    if (!page)
        profileScreensLog().warning(QStringLiteral("The page ") + file + QStringLiteral(" could not be made"),
                                    component.errorString());
    return page;
}

// Moves focus, after the next frame, to the control named `label` inside `page`.
void focusLabelAfterFrame(const QPointer<QQuickItem> &page, const QString &label)
{
    // This check also covers the next statement, which dereferences both the page and its window.
    if (!isShown(page))
        return;
    FocusManager *focus = FocusManager::of(*page->window());
    if (!focus)
        return;
    // The callback holds the page weakly and copies the label, because it runs after this function
    // has returned and the page may be destroyed before the frame comes. That is why the page is
    // tested a second time inside.
    focus->frames().addPostFrameCallback([page, label] {
        if (!page)
            return;
        // Depth-first search that tests an item before its children and stops at the first match.
        // If the page's first child contains a match and its second child is itself a match, the
        // one inside the first child wins. The lambda captures itself by reference to recurse,
        // which is valid because it is called just while `find` is in scope.
        std::function<QQuickItem *(QQuickItem *)> find = [&find, &label](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == label)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        if (QQuickItem *target = find(page.data())) {
            // The search yields an item, while focus is requested on its FocusNode; a matching
            // item without a node leaves the focus where it was.
            if (FocusNode *node = FocusNode::of(target))
                node->requestFocus();
        }
    });
    // Asks for a frame explicitly, since the callback waits for one and an idle window may have no
    // other reason to draw.
    focus->frames().scheduleFrame();
}

// Fits the PIN dialog to a prompt that takes just a title, for callers with no earlier error to
// display. The page is held weakly, so keeping the returned function does not keep the page alive.
std::function<QCoro::Task<std::optional<QString>>(QString)> titledPinPrompt(QPointer<QQuickItem> page)
{
    return [page](QString title) -> QCoro::Task<std::optional<QString>> {
        return dialogPinPrompt(page, std::move(title), PlatformDetector::isTV())(std::nullopt);
    };
}

// A new PIN entered twice on `page`, with the mismatch snack bar there.
std::function<QCoro::Task<std::optional<QString>>()> pinCapture(QPointer<QQuickItem> page,
                                                                const i18n::Translations &texts)
{
    // The texts are captured by reference and must outlive the returned function and the capture
    // it starts; the page is captured weakly. The same page serves both prompts, the mounted test
    // and the mismatch message.
    return [page, &texts] {
        auto mismatch = [page, &texts] {
            if (isShown(page))
                showErrorSnackBar(page, texts.profiles()->pinsDontMatch());
        };
        return captureAndConfirmPin(
                titledPinPrompt(page), [page] { return isShown(page); }, mismatch, texts);
    };
}

// What every teardown started from these screens reads; kept alive by the
// screen that made it for as long as its operations run.
struct TeardownScopeHolder
{
    // Declared before `scope` on purpose: members are destroyed in reverse order, so the scope,
    // which is built over this storage, goes first. Swapping the two would leave the scope
    // pointing at released storage during destruction.
    std::shared_ptr<StorageService> storage;
    std::unique_ptr<SessionTeardownScope> scope;
};

// Gathers the services a teardown needs, waiting for the storage to open first. `from` is a
// QPointer because its item may be destroyed during that wait. The caller must keep the returned
// holder until the teardown has finished, since the operations receive a bare reference to the
// scope inside it.
QCoro::Task<std::shared_ptr<TeardownScopeHolder>> makeTeardownScope(AppContext &context, QPointer<QQuickItem> from)
{
    auto holder = std::make_shared<TeardownScopeHolder>();
    holder->storage = co_await context.preferences().storage();
    // The merge function below captures this raw pointer rather than `holder`. Capturing the
    // holder would make it own a function that owns the holder, and the cycle would never be
    // freed.
    StorageService *storage = holder->storage.get();
    PlexHomeService &plexHome = context.plexHomeService();
    MultiServerProvider &servers = context.serverProvider();
    // Looked up after the wait and held weakly. If `from` is already gone this is null, and the
    // sign-in step below then does nothing.
    QPointer<Navigator> root = rootNavigatorOf(from);
    // The user list and the server count are passed as functions, so a teardown reads their values
    // at the moment it asks and not those from when the scope was built.
    holder->scope = std::make_unique<SessionTeardownScope>(SessionTeardownScope{
            .mutations = context.identityMutations(),
            .identity = context.identityState(),
            .binder = context.bindingControl(),
            .currentPlexHomeUsers = [&plexHome] { return plexHome.current(); },
            .mergeLocalWithPlexHome =
                    [storage](const std::vector<Profile> &local, const QHash<QString, Connection> &connections,
                              const PlexHomeUsersByConnection &users) {
                        // The scope works with std::vector while the merge works with QList, so
                        // the profiles are copied into one on the way in and into the other on the
                        // way out; their order is kept by both copies.
                        const QList<Profile> merged = mergeLocalWithPlexHome(
                                connections, QList<Profile>(local.begin(), local.end()), users, *storage);
                        return std::vector<Profile>(merged.begin(), merged.end());
                    },
            .profileRegistry = context.profileRegistry(),
            .profileConnectionRegistry = context.profileConnectionRegistry(),
            .connectionRegistry = context.connectionRegistry(),
            .serverManager = context.serverManager(),
            .onlineServerCount = [&servers] { return servers.onlineServerCount(); },
            .reloadHiddenLibraries = {},
            .discoverProvider = nullptr,
            .downloadProvider = context.downloadProvider(),
            .database = context.database(),
            .storage = *holder->storage,
            .shelf = context.systemShelf(),
            .showSignIn =
                    [root] {
                        // A teardown can outlast the navigator it was started under, so the
                        // pointer is tested when sign-in is due.
                        if (root)
                            showSignInScreen(*root);
                    },
    });
    co_return holder;
}

// Holds the profile id in its own frame, so the id stays valid after the hook that started the
// rebinding has returned. `binding` is just a reference and must outlive the run.
QCoro::Task<void> rebind(ProfileBindingControl &binding, QString profileId)
{
    co_await binding.rebindIfActive(profileId);
}

// Finishes when the pushed screen closes, or at once when the page is gone or has no navigator.
// The screen gets the profile's id and not the profile itself.
QCoro::Task<void> pushAddConnectionByType(QPointer<QQuickItem> page, Profile profile)
{
    Navigator *navigator = page ? Navigator::of(page) : nullptr;
    if (!navigator)
        co_return;
    QVariantMap properties;
    properties.insert(QStringLiteral("profileId"), profile.id());
    co_await pushPageByTypeName(*navigator, QStringLiteral("AddConnectionScreen"), std::move(properties));
}

QCoro::Task<bool> pushEditConnectionByType(QPointer<QQuickItem> page, JellyfinConnection connection)
{
    Navigator *navigator = page ? Navigator::of(page) : nullptr;
    if (!navigator)
        co_return false;
    QVariantMap properties;
    properties.insert(QStringLiteral("connectionId"), connection.id);
    const QVariant result = co_await pushPageByTypeName(*navigator, QStringLiteral("EditJellyfinConnectionScreen"),
                                                        std::move(properties));
    // An invalid QVariant converts to false, so a screen that could not be made, or that closed
    // without a result, counts as not saved.
    co_return result.toBool();
}

// False means either that the user declined or that the page was no longer shown; callers treat
// both as no permission. The strings are taken by value because the coroutine may outlive the
// caller's copies, while `texts` is a reference that must last until the dialog closes.
QCoro::Task<bool> confirmOn(QPointer<QQuickItem> page, const i18n::Translations &texts, QString title, QString message,
                            QString confirmText)
{
    if (!isShown(page))
        co_return false;
    DeleteConfirmationRequest request{.title = std::move(title),
                                      .message = std::move(message),
                                      .confirmText = std::move(confirmText),
                                      .warning = std::nullopt};
    co_return co_await showDeleteConfirmation(page, texts, std::move(request));
}

QCoro::Task<void> removeWithScope(AppContext &context, QPointer<QQuickItem> page, Profile profile,
                                  Connection connection)
{
    const std::shared_ptr<TeardownScopeHolder> holder = co_await makeTeardownScope(context, page);
    // The active id is read here, after the scope has been awaited, so a profile switch during
    // that wait is taken into account. `holder` stays in this coroutine's frame until the removal
    // ends, which keeps the scope valid for its whole run.
    co_await removeConnectionFromProfile(*holder->scope, std::move(profile), std::move(connection),
                                         context.activeProfileProvider().activeId());
}

// The scope is built before the question is asked, so it exists even when the user then declines.
// The result is false in that case, which tells the detail screen that the account is still there.
QCoro::Task<bool> signOutWithScope(AppContext &context, QPointer<QQuickItem> page, const i18n::Translations &texts,
                                   QString connectionId)
{
    const std::shared_ptr<TeardownScopeHolder> holder = co_await makeTeardownScope(context, page);
    co_return co_await confirmAndSignOutPlexAccount(page, *holder->scope, texts, std::move(connectionId));
}

// The detail screen's deletion: "Delete profile?" with its own message.
QCoro::Task<bool> deleteFromDetail(AppContext &context, QPointer<QQuickItem> page, const i18n::Translations &texts,
                                   Profile profile)
{
    const QString message = texts.profiles()->deleteProfileMessage({.displayName = profile.displayName()});
    const bool confirmed =
            co_await confirmOn(page, texts, texts.profiles()->deleteProfileTitle(), message, texts.common()->delete_());
    // The page is tested again because the dialog may have been open for a long time. A
    // confirmation given for a page that has since gone deletes nothing.
    if (!confirmed || !isShown(page))
        co_return false;
    const std::shared_ptr<TeardownScopeHolder> holder = co_await makeTeardownScope(context, page);
    try {
        // `profile` is passed without std::move because the handler below still needs its id and
        // display name.
        co_await deleteProfile(*holder->scope, profile);
    } catch (...) {
        // The failure ends here: it is logged and becomes a false result, so the awaiting screen
        // sees no exception. A failure while building the scope happens before the try block and
        // does reach the caller.
        profileScreensLog().warning(QStringLiteral("Failed to delete profile ") + profile.id(),
                                    errorText(std::current_exception()));
        // The deletion may have outlasted the page, so the message appears only when there is
        // still a page to carry it; the log entry is written in both cases.
        if (isShown(page))
            showErrorSnackBar(page, texts.errors()->failedToDeleteProfile({.displayName = profile.displayName()}));
        co_return false;
    }
    co_return true;
}

// The switch screen's deletion: "Delete this profile?".
QCoro::Task<void> deleteFromSwitch(AppContext &context, QPointer<QQuickItem> page, const i18n::Translations &texts,
                                   Profile profile)
{
    // Here the confirmation is part of confirmAndDeleteProfile, so the scope is made before the
    // user is asked. The detail screen's version asks first and builds the scope after a yes.
    const std::shared_ptr<TeardownScopeHolder> holder = co_await makeTeardownScope(context, page);
    co_await confirmAndDeleteProfile(page, *holder->scope, texts, std::move(profile));
}

// Drops the signed-out result, because the switch screen's action is a task without a value.
QCoro::Task<void> signOutFromSwitch(AppContext &context, QPointer<QQuickItem> page, const i18n::Translations &texts,
                                    QString connectionId)
{
    co_await signOutWithScope(context, page, texts, std::move(connectionId));
}

// Pushes `page` (made for `state`) on `navigator` and gives its result. The
// state goes with the page, after the page's bindings: a state deleted first
// would leave them reading null while the page is still on its way out.
QCoro::Task<QVariant> pushAndRelease(Navigator &navigator, QQuickItem *page, QObject *state)
{
    // From here on, deleting the page deletes the state too, so callers must neither delete the
    // state nor use their raw pointer to it after the push. Before this point a caller whose page
    // could not be made deletes the state itself.
    state->setParent(page);
    co_return co_await navigator.push(page);
}

// Drops the added-or-not result to fit the switch screen's action, which has no value to return.
QCoro::Task<void> addLocalFromSwitch(AppContext &context, QPointer<QQuickItem> page)
{
    co_await showAddLocalProfileScreen(context, page);
}

// A switch started from the manage screen: its PIN dialog and errors on that page.
class PageSwitchUi final : public ProfileSwitchUi
{
public:
    // Takes the shared holder rather than a page, because the manage screen creates this object
    // before its page exists. Once the holder is filled, this object sees the page as well.
    explicit PageSwitchUi(std::shared_ptr<QPointer<QQuickItem>> page) : m_page(std::move(page)) {}
    bool isMounted() const override { return isShown(*m_page); }
    QCoro::Task<std::optional<QString>> promptPin(QString displayName, std::optional<QString> errorMessage) override
    {
        // The display name becomes the dialog's title, and the error, when there is one, is passed
        // on for the dialog to show.
        return dialogPinPrompt(*m_page, std::move(displayName), PlatformDetector::isTV())(std::move(errorMessage));
    }
    void showErrorSnackBar(const QString &text) override
    {
        // The namespace must be spelled out: inside the class the plain name finds this
        // one-argument member and hides the free function that takes a page.
        if (isShown(*m_page))
            zorvan::showErrorSnackBar(*m_page, text);
    }

private:
    std::shared_ptr<QPointer<QQuickItem>> m_page;
};

} // namespace

QCoro::Task<QVariant> pushPageByTypeName(Navigator &navigator, QString typeName, QVariantMap properties)
{
    QQmlEngine *engine = qmlEngine(&navigator);
    if (!engine)
        co_return QVariant();
    QQmlComponent component(engine);
    // Builds a tiny QML document that instantiates the type by name. For AddConnectionScreen the
    // source is an import of Zorvan followed by "AddConnectionScreen {}", and its URL ends in
    // AddConnectionScreenPage.qml. The content comes from the string and not from that URL, which
    // serves as the base for relative paths and as the name in error messages. The type name goes
    // into the source as it is, so it must be a plain type name from that module.
    component.setData(QByteArrayLiteral("import Zorvan\n") + typeName.toUtf8() + QByteArrayLiteral(" {}\n"),
                      QUrl(QStringLiteral("qrc:/Zorvan/screens/profile/") + typeName + QStringLiteral("Page.qml")));
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(&navigator)));
    if (!page) {
        profileScreensLog().warning(QStringLiteral("The screen ") + typeName + QStringLiteral(" could not be made"),
                                    component.errorString());
        // The invalid value reads as false to a caller that converts it to a bool, the same as a
        // screen closed without a result.
        co_return QVariant();
    }
    co_return co_await navigator.push(page);
}

QCoro::Task<void> showProfileDetailScreen(AppContext &context, QQuickItem *from, Profile profile)
{
    // The raw `from` is used just here, before the coroutine first suspends, so it need not be
    // guarded against deletion during a wait.
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    // There may be no current texts, in which case no screen opens. Otherwise the hooks and the
    // state keep a reference to them for as long as the screen lives.
    const i18n::Translations *texts = context.texts().current();
    if (!navigator || !texts)
        co_return;
    // Breaks a circle: the page needs the state, the state needs the hooks, and the hooks need the
    // page. The hooks share this empty holder, and it is filled once the page has been made.
    // Copying the inner QPointer into the hooks instead would leave them with null for good.
    auto page = std::make_shared<QPointer<QQuickItem>>();
    ProfileBindingControl &binding = context.bindingControl();
    AppContext *ctx = &context;
    const i18n::Translations &t = *texts;
    ProfileDetailHooks hooks{
            .isMounted = [page] { return isShown(*page); },
            .captureConfirmedPin = [page, &t] { return pinCapture(*page, t)(); },
            .showSuccess =
                    [page](QString text) {
                        if (isShown(*page))
                            showSuccessSnackBar(*page, text);
                    },
            .focusAfterFrame = [page](QString label) { focusLabelAfterFrame(*page, label); },
            .pushAddConnection = [page](Profile p) { return pushAddConnectionByType(*page, std::move(p)); },
            .pushEditConnection =
                    [page](JellyfinConnection c) { return pushEditConnectionByType(*page, std::move(c)); },
            .confirmDestructive = [page, &t](QString title, QString message,
                                             QString confirm) { return confirmOn(*page, t, title, message, confirm); },
            .removeConnection =
                    [ctx, page](Profile p, Connection c) {
                        return removeWithScope(*ctx, *page, std::move(p), std::move(c));
                    },
            .signOutParentAccount = [ctx, page, &t](QString id) { return signOutWithScope(*ctx, *page, t, id); },
            .deleteProfile = [ctx, page, &t](Profile p) { return deleteFromDetail(*ctx, *page, t, std::move(p)); },
            .rebindIfActive =
                    [&binding](QString id) {
                        // The hook returns without waiting, so the rebinding runs by itself and a
                        // failure is reported under this message rather than to the screen.
                        runDetached(rebind(binding, id), QStringLiteral("Rebinding after an edit failed"));
                    },
            .pop =
                    [page](bool result) {
                        Navigator *nav = *page ? Navigator::of(*page) : nullptr;
                        // Pops only when this page is the current route. A late or repeated
                        // request while another page lies on top would otherwise close that other
                        // page and hand it this result.
                        if (nav && nav->currentRoute() && nav->currentRoute()->item() == *page)
                            nav->pop(result);
                    },
    };
    auto *state =
            new ProfileDetailScreenState(profile, context.profileRegistry(), context.profileConnectionRegistry(),
                                         context.plexHomeService(), context.connectionRegistry(), t, std::move(hooks));
    // Set before the page is made, so the first drawing already has the avatar; a profile without
    // one gets an empty string.
    state->setAvatarUrl(context.activeProfileProvider().avatarUrlFor(profile.id()).value_or(QString()));
    QQuickItem *made = makePage(*navigator, QStringLiteral("ProfileDetailScreen.qml"), state);
    if (!made) {
        // The state has no parent yet, so it must be deleted by hand when there is no page to own
        // it.
        delete state;
        co_return;
    }
    *page = made;
    // Comes after the holder is filled, so that hooks called because of a delivery can find the
    // page, and before the push, so that the sources are open when the page appears.
    state->start();
    co_await pushAndRelease(*navigator, made, state);
}

QCoro::Task<bool> showAddLocalProfileScreen(AppContext &context, QQuickItem *from)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    const i18n::Translations *texts = context.texts().current();
    if (!navigator || !texts)
        co_return false;
    auto page = std::make_shared<QPointer<QQuickItem>>();
    const i18n::Translations &t = *texts;
    // Shared by two ways of closing: with a bool, and with an invalid QVariant when dismissed. It
    // keeps the rule that a page pops itself only while it is the current route.
    auto popWith = [page](QVariant result) {
        Navigator *nav = *page ? Navigator::of(*page) : nullptr;
        if (nav && nav->currentRoute() && nav->currentRoute()->item() == *page)
            nav->pop(result);
    };
    AddLocalProfileScreenHooks hooks{
            .pushAddConnection =
                    [page](LocalProfile profile) { return pushAddConnectionByType(*page, Profile(profile)); },
            .pop = [popWith](bool result) { popWith(result); },
            .isMounted = [page] { return isShown(*page); },
            .captureConfirmedPin = [page, &t] { return pinCapture(*page, t)(); },
            .dismiss = [popWith] { popWith(QVariant()); },
    };
    auto *state = new AddLocalProfileScreenState(context.profileRegistry(), std::move(hooks));
    QQuickItem *made = makePage(*navigator, QStringLiteral("AddLocalProfileScreen.qml"), state);
    if (!made) {
        delete state;
        co_return false;
    }
    *page = made;
    const QVariant result = co_await pushAndRelease(*navigator, made, state);
    // Finishing with true gives true. Finishing with false and being dismissed both give false, so
    // the caller cannot tell those two apart.
    co_return result.toBool();
}

QCoro::Task<bool> showBorrowConnectionScreen(AppContext &context, QQuickItem *from, Profile target, bool popOnBorrow)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    const i18n::Translations *texts = context.texts().current();
    if (!navigator || !texts)
        co_return false;
    auto page = std::make_shared<QPointer<QQuickItem>>();
    ProfileBindingControl &binding = context.bindingControl();
    PreferenceServices &preferences = context.preferences();
    // The storage is passed as a function that returns a task, so opening this screen does not
    // wait for it; the state awaits it when it needs it.
    BorrowSources sources{.plexHome = context.plexHomeService(),
                          .links = context.profileConnectionRegistry(),
                          .connections = context.connectionRegistry(),
                          .profiles = context.profileRegistry(),
                          .storage = [&preferences] { return preferences.storage(); },
                          .plexAccounts = context.plexAccountClients()};
    BorrowConnectionHooks hooks{
            .isMounted = [page] { return isShown(*page); },
            .promptPin =
                    [page](QString name, std::optional<QString> error) {
                        // Unlike the PIN capture of the other screens, this prompt passes an error
                        // through, so the dialog can say why it is being shown again.
                        return dialogPinPrompt(*page, std::move(name), PlatformDetector::isTV())(std::move(error));
                    },
            .showError =
                    [page](QString text) {
                        if (isShown(*page))
                            showErrorSnackBar(*page, text);
                    },
            .showSuccess =
                    [page](QString text) {
                        if (isShown(*page))
                            showSuccessSnackBar(*page, text);
                    },
            .pop =
                    [page](bool result) {
                        Navigator *nav = *page ? Navigator::of(*page) : nullptr;
                        if (nav && nav->currentRoute() && nav->currentRoute()->item() == *page)
                            nav->pop(result);
                    },
            .rebindIfActive =
                    [&binding](QString id) {
                        runDetached(rebind(binding, id), QStringLiteral("Rebinding after a borrow failed"));
                    },
    };
    // `target` is moved into the state and is empty of meaning afterwards, so read what is needed
    // from it before this line.
    auto *state = new BorrowConnectionScreenState(std::move(target), popOnBorrow, std::move(sources), *texts,
                                                  std::move(hooks));
    QQuickItem *made = makePage(*navigator, QStringLiteral("BorrowConnectionScreen.qml"), state);
    if (!made) {
        delete state;
        co_return false;
    }
    *page = made;
    state->start();
    const QVariant result = co_await pushAndRelease(*navigator, made, state);
    co_return result.toBool();
}

QCoro::Task<void> showManageProfilesScreen(AppContext &context, QQuickItem *from)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    const i18n::Translations *texts = context.texts().current();
    if (!navigator || !texts)
        co_return;
    auto page = std::make_shared<QPointer<QQuickItem>>();
    AppContext *ctx = &context;
    const i18n::Translations &t = *texts;
    // The switch action captures this shared pointer, so the interface object lives as long as the
    // actions held by the state, well past the end of this setup.
    auto ui = std::make_shared<PageSwitchUi>(page);
    ProfileSwitchActions actions{
            .switchTo =
                    [ctx, ui, &t](Profile profile) {
                        // The scope is put together anew for each switch, with the services
                        // fetched from the context at that moment. It refers to `*ui`, which the
                        // enclosing action keeps alive.
                        return switchProfileFromUi(ProfileSwitchScope{.mutations = ctx->identityMutations(),
                                                                      .identity = ctx->identityState(),
                                                                      .binding = ctx->bindingControl(),
                                                                      .shelf = ctx->systemShelf(),
                                                                      .downloads = ctx->downloadOwnership(),
                                                                      .plexHome = ctx->plexHomePinVerifier(),
                                                                      .ui = *ui,
                                                                      .texts = t},
                                                   std::move(profile));
                    },
            .closeWithSuccess =
                    [page] {
                        // Closing after a switch pops with true and the plain close pops with no
                        // value. Both first check that this page is the current route, so a switch
                        // that ends while another page is on top closes nothing.
                        Navigator *nav = *page ? Navigator::of(*page) : nullptr;
                        if (nav && nav->currentRoute() && nav->currentRoute()->item() == *page)
                            nav->pop(true);
                    },
            .close =
                    [page] {
                        Navigator *nav = *page ? Navigator::of(*page) : nullptr;
                        if (nav && nav->currentRoute() && nav->currentRoute()->item() == *page)
                            nav->pop();
                    },
            .requestExit = {},
            .manageProfile = [ctx, page](Profile p) { return showProfileDetailScreen(*ctx, *page, std::move(p)); },
            .deleteProfile = [ctx, page, &t](Profile p) { return deleteFromSwitch(*ctx, *page, t, std::move(p)); },
            .signOutPlexAccount = [ctx, page, &t](QString id) { return signOutFromSwitch(*ctx, *page, t, id); },
            .addLocalProfile = [ctx, page] { return addLocalFromSwitch(*ctx, *page); },
            .promptPin =
                    [page](QString name) {
                        return dialogPinPrompt(*page, std::move(name), PlatformDetector::isTV())(std::nullopt);
                    },
            .tryPin = [ctx](Profile p, QString pin) { return ctx->identityMutations().tryPin(std::move(p), pin); },
            .showError =
                    [page](QString text) {
                        if (isShown(*page))
                            showErrorSnackBar(*page, text);
                    },
    };
    auto *state = new ProfileSwitchScreenState(false, t, std::move(actions));
    ActiveProfileProvider &profiles = context.activeProfileProvider();
    // Filled once by hand, because the signal connected below reports later changes and not the
    // present profiles. The page therefore starts with a full list.
    state->update(ProfileSwitchSnapshot::of(profiles));
    QPointer<ProfileSwitchScreenState> guarded(state);
    // `state` is the connection's context object, so Qt drops the connection when the state is
    // destroyed with its page. Each change rebuilds the whole snapshot from the provider instead
    // of applying a difference.
    QObject::connect(&profiles, &ActiveProfileProvider::changed, state, [guarded, &profiles] {
        if (guarded)
            guarded->update(ProfileSwitchSnapshot::of(profiles));
    });
    QQuickItem *made = makePage(*navigator, QStringLiteral("ProfileSwitchScreen.qml"), state);
    if (!made) {
        delete state;
        co_return;
    }
    *page = made;
    co_await pushAndRelease(*navigator, made, state);
}

ProfileScreens::ProfileScreens(AppContext &context, QObject *parent) : ProfileFlows(parent), m_context(context) {}

// The factory that a QML singleton type uses. It makes nothing itself but takes the instance
// belonging to the engine, so QML and C++ work with the same object.
ProfileScreens *ProfileScreens::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<ProfileScreens>(engine);
}

// Returns before the screen has closed; the outcome reaches QML through `done`.
void ProfileScreens::openBorrowConnection(QQuickItem *from, const QString &profileId, bool popOnBorrow,
                                          const QJSValue &done)
{
    runDetached(borrow(from, profileId, popOnBorrow, done), QStringLiteral("Opening the borrow screen failed"));
}

// The parameters are values, and `from` a QPointer, because they are needed across the wait for
// the screen. For an unknown profile id the loop leaves `target` empty, a warning is logged,
// `borrowed` stays false and `done` receives false.
QCoro::Task<void> ProfileScreens::borrow(QPointer<QQuickItem> from, QString profileId, bool popOnBorrow, QJSValue done)
{
    // A copy, not a pointer into the provider's list, since that list may change while the screen
    // is open. Should an id occur twice, the last match is taken.
    std::optional<Profile> target;
    for (const Profile &profile : m_context.activeProfileProvider().profiles())
        if (profile.id() == profileId)
            target = profile;
    bool borrowed = false;
    if (!target)
        profileScreensLog().warning(QStringLiteral("No profile to borrow a connection for"));
    else if (from)
        borrowed = co_await m_life.guard(showBorrowConnectionScreen(m_context, from, std::move(*target), popOnBorrow));
    // QML may leave the callback out, so it is called just when it is a function. It also runs
    // with false when `from` had already gone and no screen was opened.
    if (done.isCallable())
        done.call({QJSValue(borrowed)});
}

void ProfileScreens::openManageProfiles(QQuickItem *from)
{
    runDetached(showManageProfilesScreen(m_context, from), QStringLiteral("Opening the profiles screen failed"));
}

QCoro::Task<bool> ProfileScreens::switchProfileFrom(QQuickItem *from, Profile profile)
{
    const i18n::Translations *texts = m_context.texts().current();
    if (!from || !texts)
        co_return false;
    // The page already exists here, so the holder is filled from the start; it is used because
    // PageSwitchUi expects one.
    auto page = std::make_shared<QPointer<QQuickItem>>(from);
    // The scope refers to this object, and as a local of the coroutine it lives until the awaited
    // switch has finished.
    auto ui = std::make_shared<PageSwitchUi>(page);
    AppContext &context = m_context;
    ProfileSwitchScope scope{.mutations = context.identityMutations(),
                             .identity = context.identityState(),
                             .binding = context.bindingControl(),
                             .shelf = context.systemShelf(),
                             .downloads = context.downloadOwnership(),
                             .plexHome = context.plexHomePinVerifier(),
                             .ui = *ui,
                             .texts = *texts};
    // The switch replaces the profile's session and may outlive the page.
    co_return co_await switchProfileFromUi(std::move(scope), std::move(profile));
}

QCoro::Task<void> ProfileScreens::logoutFrom(QQuickItem *from)
{
    AppContext &context = m_context;
    // The session's companion remote ends its session before the data goes.
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    // Looked up before the first wait, while the raw `from` may still be used, and held weakly
    // because the navigation can go away during the logout.
    QPointer<RootNavigation> navigation = engine ? QmlSingletons::take<RootNavigation>(engine) : nullptr;
    // After this wait the coroutine works with its own locals and not with members of this object,
    // which is why `context` and `navigation` were taken beforehand.
    const std::shared_ptr<TeardownScopeHolder> holder = co_await m_life.guard(makeTeardownScope(context, from));
    UserProfileProvider &userProfile = context.userProfileProvider();
    std::function<QCoro::Task<void>()> resetCompanionRemote;
    if (navigation && navigation->resetCompanionRemoteForLogout)
        resetCompanionRemote = [navigation]() -> QCoro::Task<void> {
            // Tested again when the step runs: between building the session and reaching this
            // step, the navigation may have been destroyed or its hook cleared. In that case the
            // step completes without doing anything. When no hook was set to begin with, the
            // session gets an empty function instead.
            if (navigation && navigation->resetCompanionRemoteForLogout)
                co_await navigation->resetCompanionRemoteForLogout();
        };
    LogoutSession session{.resetCompanionRemote = std::move(resetCompanionRemote),
                          .logoutUserProfile = [&userProfile] { return userProfile.logout(); },
                          .clearShuffle = {}};
    // `holder` remains in this frame until the logout is complete, so the scope and its storage
    // stay valid through all the steps.
    co_await logoutAllProfiles(*holder->scope, std::move(session));
}

} // namespace zorvan
