/*
 * Follows the library management sheet from its keys to its place on screen. One fixture sends
 * keys straight to the list's focus node and records what the sheet state reports back. The menu
 * actions run in a recording environment, first with scripted operations and then with a real
 * Jellyfin client against a local fake server. The last fixture opens the sheet over a home route,
 * where the TV answer decides between a dialog and a bottom sheet.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/device_identity.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/sheets/library_management_sheet.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/fake_jellyfin_server.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The name is built from the id, so library "2" appears as "Library 2" in the expected messages.
// The defaults put every library on one Plex server; tests pass a server only where it matters.
MediaLibrary numberedLibrary(const QString &id, MediaBackend backend = MediaBackend::plex,
                             const QString &server = u"s1"_s, std::optional<QString> serverName = {})
{
    MediaLibrary out;
    out.id = id;
    out.name = u"Library "_s + id;
    out.backend = backend;
    out.serverId = server;
    out.serverName = std::move(serverName);
    return out;
}

QStringList libraryIds(const QList<MediaLibrary> &libraries)
{
    QStringList out;
    for (const MediaLibrary &l : libraries)
        out.append(l.id);
    return out;
}

// Holds the sheet state without its QML. The callbacks write into plain lists and a counter, so a
// test reads off both what was reported and how often.
class ManagementSheetTest : public ::testing::Test
{
protected:
    ManagementSheetTest()
    {
        // The focus manager takes the manual frame scheduler, so its frames come when a test draws
        // them.
        manager = &FocusManager::install(window, {.frames = &frames});
        // Owned by the window's content item, so the raw pointer needs no delete.
        list = new QQuickItem(window.contentItem());
        list->setSize(QSizeF(300, 300));
    }
    // May be called again in one test: the new state replaces the old one and is attached to the
    // same list.
    void make(QList<MediaLibrary> libraries)
    {
        // The hidden keys are passed as a function and not as a copy, so a test can change the set
        // after the sheet is made. An order is saved as its ids joined by commas, one entry per
        // report.
        sheet = std::make_unique<LibraryManagementSheetState>(LibraryManagementSheetState::Inputs{
                .libraries = std::move(libraries),
                .hiddenKeys = [this] { return hidden; },
                .onOrderChanged =
                        [this](const QList<MediaLibrary> &order) { saved.append(libraryIds(order).join(u",")); },
                .onToggleVisibility = [this](const MediaLibrary &l) { toggled.append(l.id); },
                .onOpenMenu = [this](const MediaLibrary &l) { menus.append(l.id); },
                .onClose = [this] { ++closes; }});
        sheet->attachList(list);
        FocusNode::of(list)->requestFocus();
    }
    // Calls the node's handler directly, so the window need not be shown or active for a key to
    // arrive.
    void key(int key, KeyEventKind kind)
    {
        FocusNode *node = FocusNode::of(list);
        AppKeyEvent event{.kind = kind, .logicalKey = key};
        node->handleKey(event);
    }
    // Sends both halves of a key press, then draws a frame so that work put off to the next frame
    // is done before the test goes on.
    void press(int k)
    {
        key(k, KeyEventKind::down);
        key(k, KeyEventKind::up);
        frames.drawFrame();
    }

    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem *list = nullptr;
    // Declared after the window, so it is destroyed before the list it is attached to.
    std::unique_ptr<LibraryManagementSheetState> sheet;
    QSet<QString> hidden;
    QStringList saved;
    QStringList toggled;
    QStringList menus;
    int closes = 0;
};

TEST_F(ManagementSheetTest, DpadMovesSaveOnceAndBackPutsTheRowBack)
{
    make({numberedLibrary(u"a"_s), numberedLibrary(u"b"_s), numberedLibrary(u"c"_s), numberedLibrary(u"d"_s)});
    // Select, Down, Down, Back: the order stays, nothing is saved.
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // The picked-up row a moves two places: b a c d, then b c a d. This is the working order only;
    // nothing has been reported yet.
    EXPECT_EQ(libraryIds(sheet->workingLibraries()), (QStringList{u"b"_s, u"c"_s, u"a"_s, u"d"_s}));
    // With a row picked up, Back ends the move and not the sheet, so the close counter stays at 0.
    press(Qt::Key_Escape);
    EXPECT_EQ(libraryIds(sheet->workingLibraries()), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(sheet->focusedIndex(), 0);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(closes, 0);

    // Select, Down, Down, Select: saved once.
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // Two moves give one entry, since the order is reported when the row is put down and not at
    // each step.
    EXPECT_EQ(saved, QStringList{u"b,c,a,d"_s});

    // Columns: the visibility button and the menu of the focused row.
    press(Qt::Key_Right);
    // The first Right reaches the visibility button and the second the menu. Both act on a, which
    // kept the focus when it was put down at index 2.
    press(Qt::Key_Return);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(toggled, QStringList{u"a"_s});
    EXPECT_EQ(menus, QStringList{u"a"_s});

    // A drag drop is saved at once; Back while browsing closes.
    sheet->reorder(3, 0);
    // Moving index 3 to index 0 in b, c, a, d takes d to the front.
    EXPECT_EQ(saved.last(), u"d,b,c,a"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(ManagementSheetTest, RowsNameServersOnlyAcrossServersAndFollowTheHiddenSet)
{
    make({numberedLibrary(u"a"_s, MediaBackend::plex, u"s1"_s, u"One"_s),
          numberedLibrary(u"b"_s, MediaBackend::plex, u"s1"_s, u"One"_s)});
    // Both libraries are on s1, so a server name would tell them apart in no way and the row
    // leaves it empty, even though the library has one.
    EXPECT_EQ(sheet->rows()[0].toMap()[u"serverName"_s].toString(), QString());
    make({numberedLibrary(u"a"_s, MediaBackend::plex, u"s1"_s, u"One"_s),
          numberedLibrary(u"b"_s, MediaBackend::jellyfin, u"s2"_s, u"Two"_s)});
    EXPECT_EQ(sheet->rows()[1].toMap()[u"serverName"_s].toString(), u"Two"_s);
    // A hidden key is the server id and the library id joined by a colon. The rows are read again
    // without rebuilding the sheet and already show the change.
    hidden.insert(u"s1:a"_s);
    EXPECT_TRUE(sheet->rows()[0].toMap()[u"hidden"_s].toBool());
    EXPECT_FALSE(sheet->rows()[1].toMap()[u"hidden"_s].toBool());
}

// An environment for the menu actions that writes down each question, operation and message. The
// operation has three sources, tried in order: real ones if clients are set, then a thrown error
// if there is no client, and otherwise one that just records its call.
class RecordingActions final : public LibraryActionEnvironment
{
public:
    explicit RecordingActions(const i18n::Translations &texts) : m_texts(texts) {}
    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return true; }
    QCoro::Task<bool> confirm(const ContextMenuItem &entry) override
    {
        // The destructive mark is added to the recorded title, so one string checks both.
        confirmations.append(entry.confirmTitle + (entry.destructive ? u" (destructive)"_s : u""_s));
        co_return answer;
    }
    Operation operationFor(const QString &actionId, const MediaLibrary &library) override
    {
        if (clients)
            return libraryActionOperation(*clients, m_texts, actionId, library);
        // Thrown while the operation is being looked up, before there is anything to run, which is
        // why the test for this case expects no progress message.
        if (!hasClient)
            throw NoClientAvailableException(m_texts.errors()->noClientAvailable());
        // A coroutine lambda's captures live in the lambda and not in the coroutine's frame. The
        // body never suspends, so they are read while the lambda still exists; a co_await before
        // the append would make that depend on the caller.
        return [this, actionId, library]() -> QCoro::Task<void> {
            ran.append(actionId + u" "_s + library.id);
            co_return;
        };
    }
    void showSnackBar(const QString &text, int durationMs) override
    {
        // The duration goes into the recorded text, so "2000" at the end of an expected message is
        // the display time in milliseconds.
        messages.append(u"info "_s + text + u" "_s + QString::number(durationMs));
    }
    void showSuccessSnackBar(const QString &text) override { messages.append(u"success "_s + text); }
    void showErrorSnackBar(const QString &text) override { messages.append(u"error "_s + text); }

    bool answer = true;
    bool hasClient = true;
    // The real operations on these clients instead of the recording ones.
    const ProviderExtensions *clients = nullptr;
    QStringList confirmations;
    QStringList ran;
    QStringList messages;

private:
    const i18n::Translations &m_texts;
};

TEST(LibraryMenuActions, EntriesPerBackendConfirmationAndMessages)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    QStringList labels;
    // A Plex library offers four entries, in this order, while the Jellyfin library below offers
    // only the refresh.
    for (const ContextMenuItem &entry : libraryMenuItems(texts, numberedLibrary(u"1"_s)))
        labels.append(entry.label);
    EXPECT_EQ(labels, (QStringList{u"Scan Library Files"_s, u"Analyze"_s, u"Refresh Metadata"_s, u"Empty Trash"_s}));
    const QList<ContextMenuItem> jellyfin = libraryMenuItems(texts, numberedLibrary(u"2"_s, MediaBackend::jellyfin));
    ASSERT_EQ(jellyfin.size(), 1);
    EXPECT_EQ(jellyfin[0].id, u"refresh"_s);
    EXPECT_TRUE(jellyfin[0].destructive);
    EXPECT_EQ(jellyfin[0].confirmMessage, u"Are you sure you want to refresh metadata for \"Library 2\"?"_s);

    RecordingActions actions(texts);
    test::runTask(handleLibraryMenuAction(actions, u"refresh"_s, numberedLibrary(u"2"_s, MediaBackend::jellyfin)));
    EXPECT_EQ(actions.confirmations, QStringList{u"Refresh Metadata (destructive)"_s});
    EXPECT_EQ(actions.ran, QStringList{u"refresh 2"_s});
    // The order matters: progress is announced before the operation, success after it.
    EXPECT_EQ(actions.messages,
              (QStringList{u"info Refreshing metadata for \"Library 2\"... 2000"_s,
                           u"success Metadata refresh started for \"Library 2\""_s}));

    // Declined: nothing runs. No client: no progress, only the failure with "No client available".
    RecordingActions declined(texts);
    // Confirmation comes before the progress message, so declining leaves both lists empty.
    declined.answer = false;
    test::runTask(handleLibraryMenuAction(declined, u"scan"_s, numberedLibrary(u"1"_s)));
    EXPECT_TRUE(declined.ran.isEmpty());
    EXPECT_TRUE(declined.messages.isEmpty());
    RecordingActions orphan(texts);
    orphan.hasClient = false;
    test::runTask(handleLibraryMenuAction(orphan, u"empty_trash"_s, numberedLibrary(u"1"_s)));
    EXPECT_EQ(orphan.messages, QStringList{u"error Failed to empty trash: No client available"_s});
    // An action the library's menu does not offer does nothing.
    RecordingActions unknown(texts);
    // "scan" is a valid id for a Plex library but is not in the Jellyfin menu, so the action ends
    // before the question is asked.
    test::runTask(handleLibraryMenuAction(unknown, u"scan"_s, numberedLibrary(u"2"_s, MediaBackend::jellyfin)));
    EXPECT_TRUE(unknown.confirmations.isEmpty());
}

// One server's client for the lookups of the actions.
class OneServerLookup final : public ServerClientLookup
{
public:
    OneServerLookup(QString id, std::shared_ptr<MediaServerClient> client)
        : m_id(std::move(id)), m_client(std::move(client))
    {}
    // Null for any other id, so a library on a different server finds no client here.
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        return id == m_id ? m_client : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {m_id}; }

private:
    QString m_id;
    std::shared_ptr<MediaServerClient> m_client;
};

// Takes the ids, user and access token from the fake server's own options, so the client presents
// what that server was set up with. The device id and creation time are fixed to make runs alike.
JellyfinConnection jellyfinConnectionTo(const test::FakeJellyfinServer &server)
{
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(server.options().serverId, server.options().userId);
    fields.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    fields.dialect = MediaBrowserDialect::jellyfin;
    fields.baseUrl = server.baseUrl();
    fields.baseUrls = {server.baseUrl()};
    fields.serverName = server.options().serverName;
    fields.serverMachineId = server.options().serverId;
    fields.userId = server.options().userId;
    fields.userName = server.options().userName;
    fields.accessToken = server.options().accessToken;
    fields.deviceId = u"dev-1"_s;
    return JellyfinConnection(fields);
}

// "Refresh Metadata" of a Jellyfin library, confirmed, reaches the server on
// 127.0.0.1 as one POST /Items/{id}/Refresh (the id encoded) with the four
// refresh values; a server error is reported with the action's failure text.
TEST(LibraryMenuActions, AJellyfinRefreshPostsTheRefreshToTheServer)
{
    // Declared first so that it runs last, after the client is gone, and also when an assertion
    // leaves the test early. The tracked values are static and would otherwise carry over into
    // later tests.
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    test::FakeJellyfinServer server;
    ASSERT_TRUE(server.baseUrl().startsWith(u"http://127.0.0.1:"_s));
    // The client is given a pointer to this, so it has to be declared before the client.
    DeviceIdentityService identity{[] { return u"Living Room PC"_s; }};
    std::shared_ptr<JellyfinClient> client = test::runTask(JellyfinClient::create(
            jellyfinConnectionTo(server), [] {},
            {.identity = &identity, .makeTransport = server.transportFactory(), .clientVersion = "1.2"}));
    const QString serverId = server.options().serverId;
    OneServerLookup lookup(serverId, client);
    ProviderExtensions clients(&lookup, texts);
    // The space in the id is there to test the encoding: the raw request target must hold
    // "lib%201", while the fake server is asked by the decoded path.
    MediaLibrary films = numberedLibrary(u"lib 1"_s, MediaBackend::jellyfin, serverId);
    films.name = u"Films"_s;

    server.onStatus("POST", u"/Items/lib 1/Refresh"_s, 204);
    RecordingActions actions(texts);
    actions.clients = &clients;
    test::runTask(handleLibraryMenuAction(actions, u"refresh"_s, films));
    const QList<test::RecordedRequest> sent = server.requestsTo("POST", u"/Items/lib 1/Refresh"_s);
    ASSERT_EQ(sent.size(), 1);
    // The question mark is part of the check: it shows that the path ends right after "Refresh".
    EXPECT_TRUE(sent[0].target.startsWith("/Items/lib%201/Refresh?")) << sent[0].target.toStdString();
    const QUrlQuery &query = sent[0].query;
    // The count rules out extra parameters, which the four value checks would not notice.
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(query.queryItemValue(u"metadataRefreshMode"_s), u"FullRefresh"_s);
    EXPECT_EQ(query.queryItemValue(u"imageRefreshMode"_s), u"Default"_s);
    EXPECT_EQ(query.queryItemValue(u"replaceAllMetadata"_s), u"false"_s);
    EXPECT_EQ(query.queryItemValue(u"replaceAllImages"_s), u"false"_s);
    EXPECT_EQ(actions.messages,
              (QStringList{u"info Refreshing metadata for \"Films\"... 2000"_s,
                           u"success Metadata refresh started for \"Films\""_s}));

    // A status of 400 or above fails the action.
    server.onStatus("POST", u"/Items/lib 1/Refresh"_s, 500);
    RecordingActions failing(texts);
    failing.clients = &clients;
    test::runTask(handleLibraryMenuAction(failing, u"refresh"_s, films));
    // Unlike the case without a client, the operation did start here, so the progress message
    // comes first and the failure second. Only the start of the failure is compared, because the
    // rest is the error's own text.
    ASSERT_EQ(failing.messages.size(), 2);
    EXPECT_TRUE(failing.messages[1].startsWith(u"error Failed to refresh metadata: "_s))
            << failing.messages[1].toStdString();
}

// Where the sheet goes: the TV layout makes it a dialog route that Back and
// the barrier leave to the list; elsewhere it is a sheet.
class ManagementSheetPlacement : public test::UiScene
{
protected:
    // UiScene::loadHome with the focus manager's TV answer.
    void loadPlainHome(bool tv)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, translations);
        // The TV answer is given when the focus manager is installed, before the window is shown
        // or any route is pushed.
        manager = &FocusManager::install(window, {.frames = &frames, .tvMode = [tv] { return tv; }});
        window.resize(800, 600);
        window.setColor(Qt::black);
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(800, 600));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: 800; height: 600 }", QUrl(u"qrc:/test/home.qml"_s));
        home = qobject_cast<QQuickItem *>(component.create());
        // A failed assertion returns from this helper only, not from the test, so callers have to
        // check for a fatal failure before they use the home item.
        ASSERT_TRUE(home) << component.errorString().toStdString();
        // Home is the first route, so an open sheet or dialog makes the depth 2.
        navigator->pushRoute(home);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.drawFrame();
    }
    void open(bool tv)
    {
        loadPlainHome(tv);
        ASSERT_FALSE(HasFatalFailure());
        LibraryManagementSheetRequest request;
        request.onOrderChanged = [this] { ++orderChanges; };
        // The flag is set when the sheet's task finishes, so it shows that the caller was resumed
        // and not merely that the route is gone. Keeping the task in a member lets it live on
        // after this function returns.
        task.emplace(test::markDone(showLibraryManagementSheet(home, std::move(request)), &closed));
        frame(2);
    }
    // The list's Back, as a remote sends it.
    void back()
    {
        QQuickItem *list = item("libraryManagementList");
        ASSERT_TRUE(list);
        // Back is handled by the list, so the list gets the focus first, and a frame passes before
        // the key is sent.
        FocusNode::of(list)->requestFocus();
        frame();
        press(Qt::Key_Escape);
        frame(2);
    }

    i18n::TranslationProvider translations{locale};
    int orderChanges = 0;
    bool closed = false;
    std::optional<QCoro::Task<void>> task;
};

TEST_F(ManagementSheetPlacement, TheTvLayoutShowsADialogThatOnlyTheListCloses)
{
    open(true);
    EXPECT_TRUE(libraryManagementUsesDialog(home));
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute()->kind(), Route::Kind::dialog);
    QQuickItem *dialog = item("libraryManagementDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(item("libraryManagementClose"));
    // The system's back (a pop request) and the barrier are refused.
    EXPECT_FALSE(navigator->maybePop());
    // Reports nothing itself, so the refusal is seen from the depth, which is still 2 a frame
    // later.
    qobject_cast<DialogShellState *>(dialog)->barrierTapped();
    frame();
    EXPECT_EQ(navigator->depth(), 2);
    back();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(closed);
    // Opening and closing alone must not report an order.
    EXPECT_EQ(orderChanges, 0);
}

TEST_F(ManagementSheetPlacement, ElsewhereItIsASheet)
{
    open(false);
    EXPECT_FALSE(libraryManagementUsesDialog(home));
    EXPECT_FALSE(item("libraryManagementDialog"));
    EXPECT_TRUE(item("libraryManagementSheet"));
    ASSERT_EQ(navigator->depth(), 2);
    // The depth is 2 in both layouts; the kind of the route is what tells them apart.
    EXPECT_EQ(navigator->currentRoute()->kind(), Route::Kind::bottomSheet);
    back();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(closed);
}

// The dialog form drawn with rows of two servers, one of them hidden.
TEST_F(ManagementSheetPlacement, TheDialogFormDrawsItsRows)
{
    loadPlainHome(true);
    ASSERT_FALSE(HasFatalFailure());
    // Lives on the stack and is handed to the dialog as a plain pointer, so the route has to be
    // popped before the test ends.
    LibraryManagementSheetState sheet(
            {.isDialog = true,
             .libraries = {numberedLibrary(u"1"_s, MediaBackend::plex, u"s1"_s, u"Living room"_s),
                           numberedLibrary(u"2"_s, MediaBackend::plex, u"s1"_s, u"Living room"_s),
                           numberedLibrary(u"3"_s, MediaBackend::jellyfin, u"s2"_s, u"Attic"_s)},
             .hiddenKeys = [] { return QSet<QString>{u"s1:2"_s}; }});
    const QVariantMap properties{{u"sheet"_s, QVariant::fromValue<QObject *>(&sheet)}};
    // The component has home as its parent, which deletes it.
    pushScopedDialog(home, *new QQmlComponent(&engine, widgetsFile(u"dialogs/LibraryManagementDialog.qml"_s), home),
                     properties, {});
    frame(2);
    // Lets the event loop run for real time before the list's count and height are read.
    QTest::qWait(50);
    QQuickItem *list = item("libraryManagementList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 3);
    EXPECT_TRUE(item("libraryManagementClose"));
    // Three rows of at least 72 each need 216.
    EXPECT_GE(list->height(), 3 * 72);
    // Writes a picture for viewing only if the variable names a file; an ordinary run saves
    // nothing.
    if (const QByteArray path = qgetenv("ZORVAN_MANAGEMENT_DIALOG_PNG"); !path.isEmpty())
        window.grabWindow().save(QString::fromLocal8Bit(path));
    navigator->pop();
    frame();
}

} // namespace
} // namespace zorvan
