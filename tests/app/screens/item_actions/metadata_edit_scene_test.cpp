// The metadata editor of a Plex show and the match screen as QML draws them
// over their states. With ZORVAN_SCENE_SHOTS set to a folder, the scenes are
// saved there as PNG files to be looked at.
#include "app/i18n/translation_provider.h"
#include "app/screens/metadata_edit/plex_match_screen.h"
#include "app/theme/app_fonts.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/material_icons.h"
#include "tests/app/screens/item_actions/metadata_edit_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include <QDir>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zorvan::test {
namespace {

// Hosts one full-window page over its state. A test creates the state, pushes the page, mounts the
// state, waits for it to load and then reads the texts that the page shows.
class ItemActionScene : public UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        // Fonts and translations have to be in place before the first QML is loaded, since the
        // pages created on this engine use them.
        QmlSingletons::provide(engine, texts);
        loadHome("import QtQuick\nItem { width: 1280; height: 720 }");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
    }
    // Creates a page from the QML resources and hands it the state as its screen property at
    // creation, so the page's bindings never see it unset. If the QML fails to load, the test
    // fails with the component's own error text and the result is null, which callers check.
    QQuickItem *push(const QString &file, QObject *state)
    {
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/"_s + file));
        const QVariantMap properties{{u"screen"_s, QVariant::fromValue(state)}};
        auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (page)
            navigator->pushRoute(page);
        return page;
    }
    // Alternates events and frames ten times, because a state change may need an event to arrive,
    // a frame to lay it out, and further rounds when that layout causes new changes.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            frame();
        }
    }
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        // Without the variable no picture is taken and the test goes on. The folder has to exist,
        // as saving an image does not create it.
        if (folder.isEmpty())
            return;
        frame(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
    }
    // The whole scrolling page, one window-sized frame below the other (the
    // window's own size, 1280 x 720, per frame), as one picture.
    void shootScrolled(QQuickItem *page, const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        // Any first child serves only as a start value; a direct child of the page that is a
        // Flickable replaces it, the last one if there are several. The inherits check below then
        // turns away whatever is not a Flickable.
        auto *flick = page ? page->findChild<QQuickItem *>() : nullptr;
        for (QQuickItem *child : page ? page->childItems() : QList<QQuickItem *>())
            if (child->inherits("QQuickFlickable"))
                flick = child;
        if (folder.isEmpty() || !flick || !flick->inherits("QQuickFlickable"))
            return;
        const qreal viewHeight = flick->height();
        const qreal contentHeight = flick->property("contentHeight").toReal();
        QList<QImage> frames;
        QList<qreal> offsets;
        for (qreal y = 0;; y += viewHeight) {
            // The last step is pulled back so that it ends exactly at the end of the content. With
            // a view of 600 and a content of 1500 the offsets are 0, 600 and 900, and 900 + 600
            // ends the loop. Content shorter than the view gives the single offset 0.
            const qreal offset = std::min(y, std::max<qreal>(0, contentHeight - viewHeight));
            flick->setProperty("contentY", offset);
            // Scrolling can bring new rows into view, which need events and frames before the
            // window is grabbed.
            settle();
            frame(3);
            frames.append(window.grabWindow());
            offsets.append(offset);
            if (offset + viewHeight >= contentHeight)
                break;
        }
        // The part of the page above the Flickable appears in each grabbed frame, so the picture
        // is as high as that part plus the whole content.
        const qreal top = flick->y();
        QImage whole(frames.front().width(), int(top + contentHeight), QImage::Format_RGB32);
        whole.fill(Qt::black);
        QPainter painter(&whole);
        // Painting from the last frame to the first hides the repeated page header. With a header
        // of 120 and a view of 600, frame 1 starts at 600 and its header covers 600 to 720; frame
        // 0, painted later, puts its own last rows of content there.
        for (qsizetype i = frames.size() - 1; i >= 0; --i)
            painter.drawImage(QPointF(0, offsets[i]), frames[i]);
        painter.drawImage(QPointF(0, 0), frames.front());
        // The painter has to let go of the image before it is saved.
        painter.end();
        whole.save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
        // Leaves the page scrolled to the top again.
        flick->setProperty("contentY", 0);
    }
    // Collects texts depth first, an item's own before those of its children. A hidden item ends
    // its whole branch. Rows scrolled out of the window still count, because visibility says
    // nothing about the scroll position.
    static QStringList visibleTexts(QQuickItem *item)
    {
        QStringList texts;
        if (!item || !item->isVisible())
            return texts;
        const QVariant text = item->property("text");
        // An item without a text property gives an invalid variant, whose type is not a string, so
        // it is passed over.
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            texts << text.toString();
        for (QQuickItem *child : item->childItems())
            texts << visibleTexts(child);
        return texts;
    }

    // Uses the scene's locale and must exist before SetUp hands it to the engine.
    i18n::TranslationProvider texts{locale};
    PlexShowLoopback plex;
    std::shared_ptr<PlexClient> client = plex.client(locale);
};

TEST_F(ItemActionScene, TheEditorOfAPlexShow)
{
    ScriptedMetadataEditEnvironment environment(locale.currentTranslations(), client);
    MetadataEditScreenState state(environment, plex.show());
    QQuickItem *page = push(u"metadata_edit/MetadataEditScreen.qml"_s, &state);
    ASSERT_TRUE(page);
    // The page is pushed before mounting, so it is also drawn while the state is still loading.
    state.mount();
    ASSERT_TRUE(spinUntil([&] { return !state.loading(); }));
    settle();
    const QStringList shown = visibleTexts(page);
    for (const QString &text : {u"Edit Metadata"_s, u"Basic Info"_s, u"Tags"_s, u"Artwork"_s, u"Title"_s,
                                u"The Expanse"_s, u"Drama, Sci-Fi"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    // Section names count from 0, which makes Section3 the fourth.
    ASSERT_NE(item("MetadataEdit:Section3"), nullptr) << "Advanced Settings is the fourth card";
    ASSERT_NE(item("MetadataEdit:Row:pref:episodeSort"), nullptr);
    shoot("metadata_edit_plex_show_top");
    shootScrolled(page, "metadata_edit_plex_show");
}

TEST_F(ItemActionScene, TheMatchScreenWithResults)
{
    // The second result has no year, score or summary: its title must appear as plain "Expanse",
    // while the first one reads "The Expanse (2015)".
    plex.server.container(u"/library/metadata/42/matches"_s,
                          Json{{"SearchResult",
                                Json::array({Json{{"guid", "plex://show/1"},
                                                  {"name", "The Expanse"},
                                                  {"year", 2015},
                                                  {"score", 100},
                                                  {"summary", "Hundreds of years in the future."}},
                                             Json{{"guid", "plex://show/2"}, {"name", "Expanse"}}})}});
    // Just enough environment to show results: it supplies texts and a client, and drops messages
    // and pops, since this test only looks at what is drawn.
    class Environment final : public PlexMatchScreenEnvironment
    {
    public:
        Environment(const i18n::Translations &texts, std::shared_ptr<PlexClient> client)
            : m_texts(texts), m_client(std::move(client))
        {}
        const i18n::Translations &texts() const override { return m_texts; }
        std::shared_ptr<PlexClient> requirePlexClient(const std::optional<QString> &) override { return m_client; }
        bool isKeyboardMode() const override { return false; }
        // Runs the action in the next turn of the event loop, so it does not depend on a frame
        // being drawn.
        void afterNextFrame(std::function<void()> action) override { runInNextTurn(std::move(action)); }
        void showSuccessSnackBar(const QString &) override {}
        void showErrorSnackBar(const QString &) override {}
        void popPage(const QVariant &) override {}

    private:
        const i18n::Translations &m_texts;
        std::shared_ptr<PlexClient> m_client;
    } environment(locale.currentTranslations(), client);
    PlexMatchScreenState state(environment, plex.show());
    QQuickItem *page = push(u"metadata_edit/PlexMatchScreen.qml"_s, &state);
    ASSERT_TRUE(page);
    state.mount();
    // The spinner goes away once the search has answered; only then are there results to settle
    // and read.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::processEvents();
        return !state.showsSpinner();
    }));
    settle();
    const QStringList shown = visibleTexts(page);
    for (const QString &text : {u"Fix Match..."_s, u"The Expanse (2015)"_s, u"Expanse"_s, u"100"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    shoot("plex_match_screen");
}

} // namespace
} // namespace zorvan::test
