/*
 * Checks the external player settings from the list helpers up to the loaded page. The first tests
 * call the selection helper, the list model and the add dialog directly. The scene tests run the
 * screen state over real settings in a temporary directory and a platform probe that knows one
 * installed command, so detection gives the same answer on any machine. Settings are written
 * before show() builds the state and pushes the page; afterwards a test waits for detection or a
 * visible row, then compares player ids, the checked row and the stored values.
 */
#include "app/screens/settings/playback/external_player_screen.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Ids in list order, so a comparison checks the order as well and a failure prints readable names.
QStringList screenPlayerIds(const std::vector<ExternalPlayer> &players)
{
    QStringList ids;
    for (const ExternalPlayer &player : players)
        ids.append(player.id);
    return ids;
}

TEST(ExternalPlayerScreen, WithSelectedAppendsOnlyAnOfferedCatalogueEntryNotListed)
{
    // findById() returns something that can be empty, so the dereference needs an id the catalogue
    // has.
    const std::vector<ExternalPlayer> detected{KnownPlayers::systemDefault(), *KnownPlayers::findById(u"mpv"_s)};
    struct Case
    {
        QString selected;
        QStringList expected;
    };
    // mpv is listed already and is not doubled; vlc is missing and goes to the end; iina and
    // custom_1 add nothing, so the list comes back as it was.
    const Case cases[] = {
            {u"mpv"_s, {u"system_default"_s, u"mpv"_s}},
            {u"vlc"_s, {u"system_default"_s, u"mpv"_s, u"vlc"_s}},
            {u"iina"_s, {u"system_default"_s, u"mpv"_s}},
            {u"custom_1"_s, {u"system_default"_s, u"mpv"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        EXPECT_EQ(screenPlayerIds(withSelected(detected, c.selected)), c.expected);
    }
}

// A new selection over the same players keeps the rows (and the focus of the
// one chosen); another list makes them again.
TEST(ExternalPlayerScreen, TheListKeepsItsRowsWhenOnlyTheSelectionChanges)
{
    ExternalPlayerListModel model(true);
    // Watches the model for the rest of the test and ends the process at the first broken model
    // rule, such as a row count that changes without the matching signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::vector<ExternalPlayer> players{*KnownPlayers::findById(u"mpv"_s), *KnownPlayers::findById(u"vlc"_s)};
    model.setPlayers(players, u"mpv"_s, u"System Default"_s);
    // The counters are connected after the first setPlayers(), so the initial fill is not counted.
    int resets = 0;
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    model.setPlayers(players, u"vlc"_s, u"System Default"_s);
    EXPECT_EQ(resets, 0);
    // Two rows change, mpv losing the check and vlc gaining it, yet one signal is expected for
    // both.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.data(model.index(1), ExternalPlayerListModel::CheckedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), ExternalPlayerListModel::CheckedRole).toBool());
    // Going from two players to one is another list, hence the reset. The selected vlc is no
    // longer in it, and no row is added for it here.
    model.setPlayers({players.front()}, u"vlc"_s, u"System Default"_s);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(ExternalPlayerScreen, TheAddDialogSavesTrimmedTextsOnlyWhenBothAreFilled)
{
    i18n::LocaleSettings locale;
    AddCustomPlayerDialogState dialog(locale.currentTranslations());
    EXPECT_EQ(dialog.valueLabel(), u"Command"_s);
    EXPECT_EQ(dialog.valueHint(), u"/usr/bin/player"_s);
    dialog.name()->setText(u"  Mine "_s);
    // Three blanks trim to nothing, so the field counts as not filled although its text is not
    // empty.
    dialog.value()->setText(u"   "_s);
    EXPECT_FALSE(dialog.save(nullptr)) << "a blank value keeps the dialog open";
    // Changing the type swaps the label and the hint but leaves the name typed earlier, which the
    // record below still contains.
    dialog.setType(int(CustomPlayerType::urlScheme));
    EXPECT_EQ(dialog.valueLabel(), u"URL Scheme"_s);
    EXPECT_EQ(dialog.valueHint(), u"myplayer://play?url="_s);
    dialog.value()->setText(u" myplayer://play?url= "_s);
    const auto record = dialog.record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, u"Mine"_s);
    EXPECT_EQ(record->value, u"myplayer://play?url="_s);
    EXPECT_EQ(record->type, CustomPlayerType::urlScheme);
    // A map with the type given by its name turns back into a record; an invalid QVariant gives
    // none.
    const auto back = AddCustomPlayerDialogState::recordFrom(
            QVariantMap{{u"name"_s, u"Mine"_s}, {u"type"_s, u"urlScheme"_s}, {u"value"_s, u"x"_s}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, CustomPlayerType::urlScheme);
    EXPECT_FALSE(AddCustomPlayerDialogState::recordFrom(QVariant()));
}

// Detection answers from a list: only the commands named are installed.
class ListedCommandsProbe final : public PlatformProbe
{
public:
    // Looked up at each call, so the list may be filled after the probe has been handed to
    // KnownPlayers, as SetUp() does.
    QStringList commands;
    bool commandExists(const QString &name) override { return commands.contains(name); }
    // Files and URL schemes are answered with no, which leaves the command list as the one way for
    // this probe to report a player.
    bool fileExists(const QString &) override { return false; }
    QCoro::Task<bool> hasUrlSchemeHandler(QString) override { co_return false; }
    // Empty, so the variables of the machine running the tests do not reach detection.
    QProcessEnvironment environment() override { return {}; }
};

// Opening the page is left to the tests, not done in SetUp(), because some of them must write
// settings before the state is built.
class ExternalPlayerScene : public test::UiScene
{
public:
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
        probe->commands = {u"mpv"_s};
    }
    // Pops the pushed pages first and draws a frame, then lets the base class finish. The flush
    // comes last, while the temporary directory still exists, so no pending write is left for a
    // directory that is gone.
    void TearDown() override
    {
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
    }

    // Builds the state, puts testers on both of its models before the page can use them, then
    // creates and pushes the page. A failed ASSERT in here leaves show() alone, and the calling
    // test goes on.
    void show()
    {
        ExternalPlayerScreenParts parts;
        parts.preferences = &context->preferences();
        parts.texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        parts.knownPlayers = &known;
        state = std::make_unique<ExternalPlayerScreenState>(std::move(parts));
        detectedTester = std::make_unique<QAbstractItemModelTester>(
                state->detectedPlayers(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        customTester = std::make_unique<QAbstractItemModelTester>(
                state->customPlayers(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QQmlComponent component(&engine);
        component.setData("import Zorvan\nExternalPlayerScreen {}\n", QUrl(u"qrc:/test/external_player.qml"_s));
        // The screen is passed as an initial property, so it is set before the page's bindings are
        // first evaluated.
        auto *view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(state.get())}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        navigator->pushRoute(view);
        frame(2);
    }
    // False both for a row that does not exist and for one that is hidden.
    bool shown(const QString &name) const
    {
        QQuickItem *row = item(name.toUtf8().constData());
        return row && row->isVisible();
    }
    // The id of the first checked row, or an empty string when no row is checked, which the custom
    // player test relies on.
    QString checkedIn(const ExternalPlayerListModel *model) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (model->data(index, ExternalPlayerListModel::CheckedRole).toBool())
                return model->data(index, ExternalPlayerListModel::PlayerIdRole).toString();
        }
        return {};
    }
    QStringList idsIn(const ExternalPlayerListModel *model) const { return screenPlayerIds(model->players()); }

    // The order of these members matters. The initialisers use earlier ones: root for the context,
    // the context for the settings, the probe for the known players. Destruction runs backwards,
    // so the testers go before the state whose models they watch and the directory goes after
    // everything that stores in it.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::TranslationProvider translations{locale};
    std::shared_ptr<ListedCommandsProbe> probe = std::make_shared<ListedCommandsProbe>();
    KnownPlayers known{probe};
    std::unique_ptr<ExternalPlayerScreenState> state;
    std::unique_ptr<QAbstractItemModelTester> detectedTester;
    std::unique_ptr<QAbstractItemModelTester> customTester;
};

TEST_F(ExternalPlayerScene, OffShowsOnlyTheSwitch)
{
    show();
    EXPECT_TRUE(shown(u"ExternalPlayer:useExternalPlayer"_s));
    EXPECT_FALSE(shown(u"ExternalPlayer:selectPlayer"_s));
    EXPECT_FALSE(shown(u"ExternalPlayer:customPlayers"_s));
    // The list itself is empty while the switch is off, not merely hidden.
    EXPECT_EQ(state->detectedPlayers()->rowCount(), 0);

    state->useExternalPlayer()->setChecked(true);
    // The section is not expected within the setChecked() call, so the test keeps the event loop
    // running until the row shows.
    ASSERT_TRUE(test::spinUntil([&] { return shown(u"ExternalPlayer:selectPlayer"_s); }));
    EXPECT_EQ(idsIn(state->detectedPlayers()), (QStringList{u"system_default"_s, u"mpv"_s}));
    // No player was ever chosen in this fresh store, so the check falls to System Default.
    EXPECT_EQ(checkedIn(state->detectedPlayers()), u"system_default"_s);
    EXPECT_TRUE(shown(u"ExternalPlayer:detected:mpv"_s));
    EXPECT_TRUE(shown(u"ExternalPlayer:addCustomPlayer"_s));
    const QModelIndex first = state->detectedPlayers()->index(0);
    EXPECT_EQ(state->detectedPlayers()->data(first, ExternalPlayerListModel::TitleRole).toString(),
              u"System Default"_s);
}

// A selected catalogue player detection did not find shows last and checked;
// choosing another row stores it.
TEST_F(ExternalPlayerScene, ASelectedPlayerNotFoundShowsLastAndChecked)
{
    // Both settings have to be stored before show(), so the state finds them when it is built.
    runTask(settings->write(SettingsCatalogue::useExternalPlayer, true));
    runTask(settings->write(SettingsCatalogue::selectedExternalPlayer, *KnownPlayers::findById(u"vlc"_s)));
    show();
    ASSERT_TRUE(test::spinUntil([&] { return state->detectionFinished(); }));
    EXPECT_EQ(idsIn(state->detectedPlayers()), (QStringList{u"system_default"_s, u"mpv"_s, u"vlc"_s}));
    EXPECT_EQ(checkedIn(state->detectedPlayers()), u"vlc"_s);

    // vlc was listed just because it was selected. Choosing mpv drops it, and three rows become
    // two.
    runTask(state->runSelect(*KnownPlayers::findById(u"mpv"_s), nullptr));
    EXPECT_EQ(settings->read(SettingsCatalogue::selectedExternalPlayer).id, u"mpv"_s);
    EXPECT_EQ(idsIn(state->detectedPlayers()), (QStringList{u"system_default"_s, u"mpv"_s}));
    EXPECT_EQ(checkedIn(state->detectedPlayers()), u"mpv"_s);
}

// A selected custom player is checked among the custom players; deleting it
// checks System Default.
TEST_F(ExternalPlayerScene, DeletingTheSelectedCustomPlayerChecksSystemDefault)
{
    const auto mine =
            ExternalPlayer::custom(u"custom_1700000000000"_s, u"Mine"_s, CustomPlayerType::command, u"myplayer"_s);
    runTask(settings->write(SettingsCatalogue::useExternalPlayer, true));
    runTask(settings->write(SettingsCatalogue::customExternalPlayers, std::vector<ExternalPlayer>{mine}));
    runTask(settings->write(SettingsCatalogue::selectedExternalPlayer, mine));
    show();
    ASSERT_TRUE(test::spinUntil([&] { return state->detectionFinished(); }));
    EXPECT_EQ(checkedIn(state->customPlayers()), mine.id);
    // With a custom player selected no detected row is checked, System Default included.
    EXPECT_EQ(checkedIn(state->detectedPlayers()), QString());
    EXPECT_TRUE(shown(u"ExternalPlayer:custom:custom_1700000000000:delete"_s));
    // Deleting is offered on the custom row but not on a detected one.
    EXPECT_FALSE(shown(u"ExternalPlayer:detected:mpv:delete"_s));

    // Deletion has to change two settings: the player leaves the custom list, and the selection,
    // which pointed at it, falls back to System Default.
    runTask(state->runDelete(mine.id, nullptr));
    EXPECT_EQ(state->customPlayers()->rowCount(), 0);
    EXPECT_EQ(checkedIn(state->detectedPlayers()), u"system_default"_s);
    EXPECT_TRUE(settings->read(SettingsCatalogue::customExternalPlayers).empty());
}

} // namespace
} // namespace zorvan
