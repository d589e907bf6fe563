/*
 * Drives the artwork picker's state against a Plex server on loopback, first alone with hooks that
 * record what it reports, then inside the real dialog in a QML scene. A test scripts the server's
 * answers, opens the state for one artwork field, starts a change, and then reads the PUT
 * requests, the messages and whether the dialog closed. The adapter and the draft come from
 * loading the fixture's show, so SetUp has to finish before a field can be looked up. Requests
 * complete on the event loop, which is why results are read after spinUntil or runTask.
 */
#include "app/screens/metadata_edit/artwork_picker_dialog.h"

#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/screens/item_actions/metadata_edit_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan::test {
namespace {

// The Plex show's adapter, draft and artwork fields, with hooks that record.
class ArtworkPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapter = metadataEditAdapterFor(client, locale.currentTranslations());
        // The next line dereferences the adapter, so a null one ends the setup here.
        ASSERT_TRUE(adapter);
        draft = runTask(adapter->load(plex.show()));
        // The hooks read picked, pickFailure and typedUrl when they are called, so a test can
        // change the answer between two runs of the same state.
        hooks.pickImage = [this] { return pick(); };
        hooks.askText = [this](TextInputDialogRequest request) { return ask(std::move(request)); };
        hooks.showSuccess = [this](const QString &text) { successes << text; };
        hooks.showError = [this](const QString &text) { errors << text; };
        hooks.closeWithChange = [this] { ++closes; };
    }
    // Looks a field up by key in the schema built for the loaded draft. An unknown key fails the
    // test but still returns an empty field, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    MetadataEditField field(const QString &key)
    {
        for (const MetadataEditSection &section : adapter->schemaFor(*draft))
            for (const MetadataEditField &f : section.fields)
                if (f.key == key)
                    return f;
        ADD_FAILURE() << "no field " << key.toStdString();
        return {};
    }
    void serveCandidates(const QString &kind, Json entries)
    {
        plex.server.container(u"/library/metadata/42/"_s + kind, Json{{"Metadata", std::move(entries)}});
    }
    // Returns the state once its candidates have loaded. Server answers for the candidate list
    // must be set before this call, since start() requests them.
    std::unique_ptr<ArtworkPickerDialogState> open(const QString &key)
    {
        auto state = std::make_unique<ArtworkPickerDialogState>(adapter, draft, field(key),
                                                                locale.currentTranslations(), hooks);
        state->start();
        EXPECT_TRUE(spinUntil([&] { return !state->loading(); }));
        return state;
    }
    // The co_return makes this a coroutine, so the throw is stored in the task and reaches the
    // code that awaits it, not the code that calls the hook. A set pickFailure wins over picked.
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick()
    {
        if (pickFailure)
            throw *pickFailure;
        co_return picked;
    }
    // Records the request before answering; with typedUrl unset the answer is empty, like a prompt
    // that was cancelled.
    QCoro::Task<std::optional<QString>> ask(TextInputDialogRequest request)
    {
        asked.push_back(request);
        co_return typedUrl;
    }

    // Order matters: the client's initializer uses both locale and plex, so they are declared
    // before it and destroyed after it.
    i18n::LocaleSettings locale;
    PlexShowLoopback plex;
    std::shared_ptr<PlexClient> client = plex.client(locale);
    std::shared_ptr<MetadataEditAdapter> adapter;
    std::shared_ptr<MetadataEditDraft> draft;
    ArtworkPickerHooks hooks;
    std::optional<std::vector<PickedFile>> picked;
    std::optional<FilePickerPlatformError> pickFailure;
    std::optional<QString> typedUrl;
    std::vector<TextInputDialogRequest> asked;
    QStringList successes;
    QStringList errors;
    int closes = 0;
};

TEST_F(ArtworkPickerTest, CandidatesInServerOrderWithTheCurrentOneMarked)
{
    // The two entries differ in shape on purpose of the checks below: one has a ratingKey and a
    // thumb, the other only a key and the selected flag. Labels count from 1, so row 1 reads as
    // option 2.
    serveCandidates(u"posters"_s,
                    Json::array({Json{{"ratingKey", "upload://a"}, {"thumb", "/t/a"}},
                                 Json{{"key", "https://img.example/b.jpg"}, {"selected", true}}}));
    // The candidates are listed under the plural posters, but the change is sent to the singular
    // poster.
    plex.server.on("PUT", u"/library/metadata/42/poster"_s, ScriptedResponse::text("", 200));
    auto state = open(u"artwork:posters"_s);
    const QVariantList rows = state->optionRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()[u"label"_s], u"Artwork option 1"_s);
    EXPECT_EQ(rows[1].toMap()[u"label"_s], u"Artwork option 2, selected"_s);
    EXPECT_EQ(state->gridColumns(), 3);
    EXPECT_FALSE(state->contain());

    state->selectArtwork(1); // the current one is sent all the same
    EXPECT_TRUE(state->busy());
    state->selectArtwork(0); // ignored while the first runs
    state->uploadFile();
    ASSERT_TRUE(spinUntil([&] { return !state->busy(); }));
    // A single PUT carrying the second candidate's key shows that selectArtwork(0) was dropped,
    // not queued behind the running change.
    const QList<RecordedRequest> puts = plex.puts();
    ASSERT_EQ(puts.size(), 1);
    // The address travels percent-encoded inside the query; FullyDecoded turns it back into plain
    // text for the comparison.
    EXPECT_EQ(puts[0].query.queryItemValue(u"url"_s, QUrl::FullyDecoded), u"https://img.example/b.jpg"_s);
    EXPECT_EQ(successes, QStringList{u"Artwork updated"_s});
    EXPECT_EQ(closes, 1);
}

TEST_F(ArtworkPickerTest, NoCandidatesStillUploadsAFile)
{
    // No candidate list is scripted for clearLogos, so loading ends with the empty view, while the
    // upload target is still there.
    plex.server.on("PUT", u"/library/metadata/42/clearLogo"_s, ScriptedResponse::text("", 200));
    auto state = open(u"artwork:clearLogos"_s);
    EXPECT_TRUE(state->showsEmpty()) << "nothing served: \"No artwork available\"";
    EXPECT_TRUE(state->contain()) << "logos are shown whole";

    // A cancelled picker, a file without bytes: nothing at all.
    for (std::optional<std::vector<PickedFile>> answer :
         {std::optional<std::vector<PickedFile>>(), std::optional<std::vector<PickedFile>>(std::vector<PickedFile>{}),
          std::optional<std::vector<PickedFile>>(std::vector<PickedFile>{PickedFile{.path = u"/tmp/x.png"_s}})}) {
        // Each round replaces the hook's answer and runs the upload to its end on the same state,
        // so the checks after the loop cover all three answers together.
        picked = answer;
        runTask(state->runUpload());
    }
    EXPECT_TRUE(plex.puts().isEmpty());
    EXPECT_TRUE(errors.isEmpty() && successes.isEmpty());

    // Two files with bytes: the request body must equal the first one's bytes unchanged, and the
    // second must cause no request.
    picked = std::vector<PickedFile>{PickedFile{.path = u"/tmp/logo.png"_s, .bytes = QByteArray("\x89PNG-bytes")},
                                     PickedFile{.path = u"/tmp/other.png"_s, .bytes = QByteArray("other")}};
    runTask(state->runUpload());
    const QList<RecordedRequest> puts = plex.puts();
    ASSERT_EQ(puts.size(), 1) << "only the first picked file counts";
    EXPECT_EQ(puts[0].body, QByteArray("\x89PNG-bytes"));
    EXPECT_EQ(closes, 1);
}

// A file too large to read is said so and uploads nothing; other picker
// failures stay silent.
TEST_F(ArtworkPickerTest, AFileTooLargeToUploadShowsAnErrorAndSendsNothing)
{
    auto state = open(u"artwork:posters"_s);
    // The first argument is the code that decides what happens: read_failed leaves errors empty,
    // while file_too_large shows the exception's own message behind "Error: ".
    pickFailure = FilePickerPlatformError(u"read_failed"_s, u"The picked file could not be read"_s);
    runTask(state->runUpload());
    EXPECT_TRUE(errors.isEmpty());
    pickFailure = FilePickerPlatformError(u"file_too_large"_s, u"The picked file is larger than 20 MB"_s);
    runTask(state->runUpload());
    EXPECT_EQ(errors, QStringList{u"Error: The picked file is larger than 20 MB"_s});
    EXPECT_TRUE(plex.puts().isEmpty());
    // The failure also has to release the busy flag, as the dialog stays open and can be used
    // again.
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(closes, 0);
}

TEST_F(ArtworkPickerTest, AFailedUrlChangeStaysOpen)
{
    // The server refuses the change with status 500, so the one PUT is sent and then reported as
    // an error without closing the dialog.
    plex.server.on("PUT", u"/library/metadata/42/art"_s, ScriptedResponse::withStatus(500));
    auto state = open(u"artwork:arts"_s);
    typedUrl = u" https://img.example/art.jpg "_s;
    runTask(state->runFromUrl());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"From URL"_s);
    EXPECT_EQ(asked[0].labelText, u"Image URL"_s);
    EXPECT_EQ(asked[0].hintText, u"Enter image URL"_s);
    // The prompt itself is told not to accept an empty address.
    EXPECT_FALSE(asked[0].allowEmpty);
    ASSERT_EQ(plex.puts().size(), 1);
    EXPECT_EQ(errors, QStringList{u"Failed to update artwork"_s});
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(state->busy());
}

TEST_F(ArtworkPickerTest, AClosedDialogDropsItsCandidates)
{
    serveCandidates(u"posters"_s, Json::array({Json{{"ratingKey", "upload://a"}}}));
    // Built by hand because open() waits until loading has ended, and here the state has to go
    // away while its request is still running.
    auto state = std::make_unique<ArtworkPickerDialogState>(adapter, draft, field(u"artwork:posters"_s),
                                                            locale.currentTranslations(), hooks);
    state->start();
    state.reset();
    // The request still reaches the server after the state is gone. Draining events afterwards
    // gives the reply time to arrive, and it must neither touch the destroyed state nor report an
    // error.
    ASSERT_TRUE(spinUntil([&] { return !plex.server.requestsTo(u"/library/metadata/42/posters"_s).isEmpty(); }));
    drainEvents(20);
    EXPECT_TRUE(errors.isEmpty());
}

// The root is a SnackBarMessenger so that the lookup from home finds one and the dialog's error
// text can be read from it.
constexpr auto artworkPickerDialogSceneQml = R"(
import QtQuick
import Zorvan

SnackBarMessenger {
    width: 1280
    height: 720
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40 }
}
)";

// Shows the real dialog over a home page, to check what the state alone cannot: key handling, the
// route depth and the dialog's result.
class ArtworkPickerScene : public UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        loadHome(artworkPickerDialogSceneQml);
        // Window and navigator get the size of the QML root, so the dialog is laid out in the same
        // 1280 x 720 area.
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        adapter = metadataEditAdapterFor(client, locale.currentTranslations());
        draft = runTask(adapter->load(plex.show()));
    }
    MetadataEditField posters()
    {
        for (const MetadataEditField &f : adapter->schemaFor(*draft).at(2).fields)
            if (f.key == u"artwork:posters"_s)
                return f;
        return {};
    }

    PlexShowLoopback plex;
    std::shared_ptr<PlexClient> client = plex.client(locale);
    std::shared_ptr<MetadataEditAdapter> adapter;
    std::shared_ptr<MetadataEditDraft> draft;
    FilePickerService files;
};

TEST_F(ArtworkPickerScene, BackWaitsForAChangeToEnd)
{
    plex.server.container(u"/library/metadata/42/posters"_s,
                          Json{{"Metadata", Json::array({Json{{"ratingKey", "upload://a"}}})}});
    // The reply is held back for 1000 ms, which keeps the change running until the test advances
    // the clock.
    plex.server.on("PUT", u"/library/metadata/42/poster"_s, ScriptedResponse::withStatus(500).after(1000));
    // Stays empty until the dialog's task has finished, so has_value() tells whether the dialog
    // has returned and the inner bool what it returned.
    std::optional<bool> answer;
    auto task = captureInto(
            showArtworkPickerDialog(home, locale.currentTranslations(), files, adapter, draft, posters()), &answer);
    ASSERT_TRUE(spinUntil([&] {
        frame();
        return item("ArtworkPicker:Option0") != nullptr;
    }));
    auto *state = item("ArtworkPickerDialog")->property("dialog").value<ArtworkPickerDialogState *>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->parent(), item("ArtworkPickerDialog")) << "the state lives with the dialog";
    state->selectArtwork(0);
    // Escape has to fall into the time the change is running, so the test first waits until the
    // server has seen the request.
    ASSERT_TRUE(spinUntil([&] { return !plex.server.requestsTo(u"/library/metadata/42/poster"_s).isEmpty(); }));
    press(Qt::Key_Escape);
    frame();
    // Depth 2 is the home page plus the dialog.
    EXPECT_EQ(navigator->depth(), 2) << "Back is refused while the change runs";

    clock.advance(1000);
    ASSERT_TRUE(spinUntil([&] { return !state->busy(); }));
    auto *messenger = SnackBarMessengerState::nearest(home);
    ASSERT_NE(messenger, nullptr);
    EXPECT_EQ(messenger->text(), u"Failed to update artwork"_s);
    // With the failed change over, the same key now closes the dialog, and the result is false
    // because no artwork was changed.
    press(Qt::Key_Escape);
    frame();
    EXPECT_EQ(navigator->depth(), 1);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}

} // namespace
} // namespace zorvan::test
