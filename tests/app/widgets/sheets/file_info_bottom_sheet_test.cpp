/*
 * Checks how file details turn into the info sheet's rows, how a path is copied and how the sheet
 * is drawn. Most tests fill a MediaFileInfo by hand, pass it through fileInfoRows and look up the
 * resulting sections and fields by their English labels. The copying test drives the sheet state
 * with a recording clipboard, and the scene test loads the QML sheet into a window and searches
 * its items.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"
#include "tests/app/widgets/ui_scene.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

class FileInfoSheetTest : public ::testing::Test
{
protected:
    QList<FileInfoRow> rows(const MediaFileInfo &info, const QString &title = QString())
    {
        return fileInfoRows(info, title, texts, {.use24h = true});
    }
    // The result points into the given rows, so that list has to stay alive as long as the
    // pointers are used. Callers keep it in a named variable for this reason.
    static QList<const FileInfoSection *> sections(const QList<FileInfoRow> &rows)
    {
        QList<const FileInfoSection *> out;
        for (const FileInfoRow &row : rows) {
            if (row.kind == FileInfoRow::Kind::section)
                out << &row.section;
        }
        return out;
    }
    // Flattens the rows to one string each, so a single comparison checks order, headings and
    // notes together. A row without text gives an empty string.
    static QStringList titles(const QList<FileInfoRow> &rows)
    {
        QStringList out;
        for (const FileInfoRow &row : rows)
            out << (row.kind == FileInfoRow::Kind::section ? row.section.title : row.text);
        return out;
    }
    // Null means the field was left out, which is different from a field with an empty value. The
    // pointer is into the section passed in.
    static const FileInfoField *field(const FileInfoSection &section, const QString &label)
    {
        for (const FileInfoField &f : section.fields) {
            if (f.label == label)
                return &f;
        }
        return nullptr;
    }
    // Keeps "no such field" (nullopt) apart from "shown but empty" (an empty string).
    static std::optional<QString> value(const FileInfoSection &section, const QString &label)
    {
        const FileInfoField *f = field(section, label);
        return f ? std::optional<QString>(f->value) : std::nullopt;
    }
    // The section of the only stream of a part with that stream.
    const FileInfoSection streamSection(MediaStreamDetails stream)
    {
        MediaFileInfo info;
        info.versions << MediaFileVersion{.parts = {MediaFilePart{.streams = {std::move(stream)}}}};
        const QList<FileInfoRow> all = rows(info);
        const QList<const FileInfoSection *> shown = sections(all);
        // Copied, because the rows end with this function. The stream's section is the last one;
        // with no sections at all the empty one makes every lookup report a missing field.
        return shown.isEmpty() ? FileInfoSection{} : *shown.last();
    }

    // Must stay above the translations, which are a reference obtained from it during
    // construction.
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
};

TEST_F(FileInfoSheetTest, HeadlineVersionsAndParts)
{
    // The duration is 3723 seconds: 3600 + 120 + 3, which the last chip shows as "1h 2m 3s".
    MediaFileVersion first{.title = QStringLiteral("4K"),
                           .container = QStringLiteral("mkv"),
                           .durationMs = 3'723'000,
                           .width = 3840,
                           .height = 2160,
                           .videoCodec = QStringLiteral("hevc")};
    first.parts << MediaFilePart{.file = QStringLiteral("/m/a.mkv"),
                                 .streams = {MediaStreamDetails{.kind = MediaStreamKind::video,
                                                                .codec = QStringLiteral("hevc"),
                                                                .videoRange = MediaVideoRange::hdr10},
                                             MediaStreamDetails{.kind = MediaStreamKind::audio,
                                                                .codec = QStringLiteral("truehd"),
                                                                .audioSpatialFormat = QStringLiteral("DolbyAtmos")}}};
    first.parts << MediaFilePart{.file = QStringLiteral("/m/b.mkv")};
    MediaFileVersion second{.container = QStringLiteral("mp4")};
    MediaFileInfo info{.versions = {first, second}};

    const QList<FileInfoRow> all = rows(info, QStringLiteral("Film"));
    ASSERT_EQ(all[0].kind, FileInfoRow::Kind::headline);
    // The container, size, video codec and duration are set on the version, while the range and
    // the audio chips can only come from the streams of its first part. "DolbyAtmos" gains a space
    // on the way.
    EXPECT_EQ(all[0].chips, (QStringList{"MKV", "3840x2160", "HDR10", "HEVC", "TRUEHD", "Dolby Atmos", "1h 2m 3s"}));
    // Counting from 0, row 1 heads the first version and row 9 the second, which is why those two
    // are checked for the secondary text below. The second version has no parts, so no file
    // section follows its overview.
    EXPECT_EQ(titles(all),
              (QStringList{"Film", "Version 1 of 2", "Overview", "File 1 of 2", "Video", "Audio", "File 2 of 2",
                           "The server reported no streams for this file.", "", "Version 2 of 2", "Overview"}));
    EXPECT_EQ(all[1].secondary, "4K");
    EXPECT_EQ(all[9].secondary, "");

    EXPECT_TRUE(rows(info).first().kind != FileInfoRow::Kind::headline) << "no title: no headline, no chips";
    // A single version with a single part needs no numbering: the version heading goes and the
    // section is plain "File" instead of "File 1 of 1".
    MediaFileInfo one{.versions = {MediaFileVersion{.container = QStringLiteral("mkv"),
                                                    .parts = {MediaFilePart{.file = QStringLiteral("/a")}}}}};
    EXPECT_EQ(titles(rows(one)), (QStringList{"Overview", "File", "The server reported no streams for this file."}));

    // The same version with an SDR stream: standard range gets no chip, although the stream's own
    // Dynamic Range field can name it.
    MediaFileVersion sdr = first;
    sdr.parts[0].streams[0].videoRange = MediaVideoRange::sdr;
    EXPECT_FALSE(rows(MediaFileInfo{.versions = {sdr}}, QStringLiteral("Film"))[0].chips.contains("SDR"));
}

TEST_F(FileInfoSheetTest, StreamGroupsTitlesAndEmptySections)
{
    MediaFilePart part;
    // Ordinal 3 is skipped on purpose: the third stream is titled "Audio 4", so the number comes
    // from the stream and not from its position.
    for (int ordinal : {1, 2, 4})
        part.streams << MediaStreamDetails{
                .kind = MediaStreamKind::audio, .ordinal = ordinal, .codec = QStringLiteral("aac")};
    // Data and unknown streams share one title, and each still gets a section of its own.
    part.streams << MediaStreamDetails{.kind = MediaStreamKind::data, .codec = QStringLiteral("bin")};
    part.streams << MediaStreamDetails{.kind = MediaStreamKind::unknown, .codec = QStringLiteral("x")};
    // Only a display title and two flags are set here, which is not enough for a section, so no
    // subtitle title appears in the expected list.
    part.streams << MediaStreamDetails{.kind = MediaStreamKind::subtitle,
                                       .displayTitle = QStringLiteral("Signs"),
                                       .isDefault = true,
                                       .forced = true};
    const QList<FileInfoRow> all = rows(MediaFileInfo{.versions = {MediaFileVersion{.parts = {part}}}});
    EXPECT_EQ(titles(all), (QStringList{"Audio 1", "Audio 2", "Audio 4", "Data Streams", "Data Streams"}))
            << "a stream with only a headline and chips shows nothing";
    EXPECT_EQ(sections(all)[0]->subtitle, "aac");
}

TEST_F(FileInfoSheetTest, FieldRules)
{
    // Level 0 counts as not set. The language code is dropped because "eng" and "ENG" differ only
    // in case; the later stream with "English" and "eng" keeps it.
    const FileInfoSection video = streamSection(MediaStreamDetails{
            .kind = MediaStreamKind::video,
            .codec = QStringLiteral("h264"),
            .level = 0,
            .language = QStringLiteral("eng"),
            .languageCode = QStringLiteral("ENG"),
            .rotation = 90,
            .videoRange = MediaVideoRange::hdr10,
            .hdr10PlusPresent = true,
            .dolbyVision = MediaDolbyVisionInfo{
                    .profile = 8, .blSignalCompatibilityId = 1, .blPresent = true, .rpuPresent = true}});
    EXPECT_EQ(value(video, "Codec"), "H264");
    EXPECT_EQ(value(video, "Level"), std::nullopt);
    EXPECT_EQ(value(video, "Language Code"), std::nullopt);
    EXPECT_EQ(value(video, "Rotation"), "90°");
    EXPECT_EQ(value(video, "Dynamic Range"), "HDR10 + HDR10+");
    // Joined from profile 8 and compatibility id 1. The layers field names just the layers marked
    // present, so the enhancement layer is absent.
    EXPECT_EQ(value(video, "Dolby Vision"), "Profile 8.1");
    EXPECT_EQ(value(video, "Dolby Vision Layers"), "BL + RPU");
    EXPECT_EQ(value(video, "Base Layer Compatibility"), "1");

    struct Range
    {
        MediaVideoRange range;
        std::optional<QString> text;
    };
    // The HDR10+ flag is added to the stream's range without repeating it: a range that is already
    // HDR10+ stays as it is, an unknown one gives "HDR10+" alone, and SDR gives both parts.
    for (const Range &r : {Range{MediaVideoRange::hdr10Plus, "HDR10+"}, Range{MediaVideoRange::unknown, "HDR10+"},
                           Range{MediaVideoRange::sdr, "SDR + HDR10+"}}) {
        const FileInfoSection s = streamSection(MediaStreamDetails{.kind = MediaStreamKind::video,
                                                                   .codec = QStringLiteral("x"),
                                                                   .videoRange = r.range,
                                                                   .hdr10PlusPresent = true});
        EXPECT_EQ(value(s, "Dynamic Range"), r.text);
    }
    const FileInfoSection titled =
            streamSection(MediaStreamDetails{.kind = MediaStreamKind::video,
                                             .codec = QStringLiteral("x"),
                                             .language = QStringLiteral("English"),
                                             .languageCode = QStringLiteral("eng"),
                                             .dolbyVision = MediaDolbyVisionInfo{.title = QStringLiteral("DV 8")}});
    EXPECT_EQ(value(titled, "Dolby Vision"), "DV 8");
    EXPECT_EQ(value(titled, "Language Code"), "eng");
    // A level without a profile or title gives no Dolby Vision field at all.
    EXPECT_EQ(value(streamSection(MediaStreamDetails{.kind = MediaStreamKind::video,
                                                     .codec = QStringLiteral("x"),
                                                     .dolbyVision = MediaDolbyVisionInfo{.level = 6}}),
                    "Dolby Vision"),
              std::nullopt);

    // The values sit on both sides of the limit: 43 characters make a field wide, 42 do not.
    const QString long43(43, QLatin1Char('a'));
    const FileInfoSection wide = streamSection(MediaStreamDetails{
            .kind = MediaStreamKind::lyric, .title = long43, .comment = QString(42, QLatin1Char('b'))});
    EXPECT_TRUE(field(wide, "Track Title")->wide);
    EXPECT_FALSE(field(wide, "Comment")->wide);
    // Up to 455 a field takes the full width. From 456 two fields of 220 fit side by side with 16
    // left over (2 × 220 + 16), while a wide field still takes the whole row.
    EXPECT_EQ(fileInfoFieldWidth(455, false), 455);
    EXPECT_EQ(fileInfoFieldWidth(456, false), 220);
    EXPECT_EQ(fileInfoFieldWidth(456, true), 456);
}

TEST_F(FileInfoSheetTest, DeliveryAttachmentsAndTokens)
{
    // Index -1 means the track is off and reads "Off", not "#-1"; index 2 reads "#2".
    MediaFileVersion v{.id = QStringLiteral("v1"),
                       .defaultAudioStreamIndex = -1,
                       .defaultSubtitleStreamIndex = 2,
                       .displayOffset = 5};
    v.supportsDirectPlay = true;
    // An attachment without a file name is labelled by its index. With a name, its value joins the
    // MIME type and the codec.
    v.attachments << MediaFileAttachment{.index = 3}
                  << MediaFileAttachment{.fileName = QStringLiteral("font.ttf"),
                                         .mimeType = QStringLiteral("font/ttf"),
                                         .codec = QStringLiteral("ttf")};
    // The token parameter is spelled differently across these four fields, in name and in case,
    // and the expected texts below hold none of them.
    v.parts << MediaFilePart{
            .file = QStringLiteral("/Videos/1/a.mkv?api_key=SECRET"),
            .streams = {MediaStreamDetails{.kind = MediaStreamKind::subtitle,
                                           .codec = QStringLiteral("srt"),
                                           .key = QStringLiteral("/Videos/1/Subtitles/3/Stream.srt?API_KEY=SECRET&x=1"),
                                           .sourceKey = QStringLiteral("/s?X-Plex-Token=SECRET"),
                                           .path = QStringLiteral("/p?x-emby-token=SECRET#f")}}};
    const QList<FileInfoRow> all = rows(MediaFileInfo{.versions = {v}});
    const QList<const FileInfoSection *> shown = sections(all);
    // The delivery section comes last, with the attachments directly before it, so both are found
    // by counting from the end.
    const FileInfoSection *delivery = shown.last();
    EXPECT_EQ(value(*delivery, "Default Audio Track"), "Off");
    EXPECT_EQ(value(*delivery, "Default Subtitle Track"), "#2");
    EXPECT_EQ(value(*delivery, "Display Offset"), "5%");
    EXPECT_EQ(value(*delivery, "Direct Play"), "Yes");
    EXPECT_TRUE(field(*delivery, "Version ID")->monospace);

    const FileInfoSection *attachments = shown[shown.size() - 2];
    EXPECT_EQ(attachments->subtitle, "2");
    EXPECT_EQ(attachments->fields,
              (QList<FileInfoField>{{.label = "#3", .value = ""}, {.label = "font.ttf", .value = "font/ttf · ttf"}}));

    EXPECT_EQ(shown[0]->title, "File") << "an overview without fields is left out";
    EXPECT_EQ(shown[0]->path, "/Videos/1/a.mkv");
    // What is left stays a well-formed address: "x=1" moves up behind the question mark, a query
    // with nothing left loses the question mark too, and the fragment "#f" survives.
    const FileInfoSection *subtitle = shown[1];
    EXPECT_EQ(value(*subtitle, "Sidecar Path"), "/Videos/1/Subtitles/3/Stream.srt?x=1");
    EXPECT_EQ(value(*subtitle, "Copied From"), "/s");
    EXPECT_EQ(value(*subtitle, "Sidecar File"), "/p#f");
    // The other parameters keep their order, including "c", which has no value.
    EXPECT_EQ(withoutTokenParameters(QStringLiteral("/a?b=1&ApiKey=2&c")), "/a?b=1&c");
}

// Records the text even when told to fail, so "works" changes just the reported result and a test
// can still see what was attempted.
class RecordingClipboard final : public FileInfoClipboard
{
public:
    bool write(const QString &text) override
    {
        written << text;
        return works;
    }
    QStringList written;
    bool works = true;
};

TEST_F(FileInfoSheetTest, CopyingAPathSaysSoOnlyWhenItWorked)
{
    FileInfoBottomSheetState sheet;
    QQuickWindow window;
    sheet.setParentItem(window.contentItem());
    RecordingClipboard clipboard;
    QStringList snacks;
    sheet.setClipboard(&clipboard);
    sheet.setSnackBar([&](const QString &text) { snacks << text; });
    sheet.setFileInfo(MediaFileInfo{}, QString(), texts);

    sheet.copyPath(QStringLiteral("/Videos/1/a.mkv?api_key=SECRET"));
    EXPECT_EQ(clipboard.written, (QStringList{"/Videos/1/a.mkv"}));
    EXPECT_EQ(snacks, (QStringList{"File path copied"}));

    clipboard.works = false;
    sheet.copyPath(QStringLiteral("/b"));
    // The count is still the one from the first copy; the list is never cleared between the steps.
    EXPECT_EQ(snacks.size(), 1) << "a failed write shows nothing";
    clipboard.works = true;
    // The clipboard works again at this point, so the hidden sheet is the only reason left for the
    // missing message.
    sheet.setVisible(false);
    sheet.copyPath(QStringLiteral("/c"));
    EXPECT_EQ(snacks.size(), 1) << "a closed sheet shows nothing";
}

// Puts the real QML sheet in a page of fixed size. A failed assertion in SetUp keeps the test body
// from running, so tests use the sheet pointer without checking it again.
class FileInfoSheetScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // Comes before loadHome, as the engine needs the translations when it evaluates the QML.
        QmlSingletons::provide(engine, provider);
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    FileInfoBottomSheet { objectName: "page"; width: 600; height: 560 }
}
)");
        sheet = qobject_cast<FileInfoBottomSheetState *>(item("fileInfoSheet"));
        ASSERT_TRUE(sheet);
    }

    // Built from the base class's locale, which exists before any member of this class.
    i18n::TranslationProvider provider{locale};
    FileInfoBottomSheetState *sheet = nullptr;
};

TEST_F(FileInfoSheetScene, DrawsSectionsWithAFocusStopPerFieldAndACopyRow)
{
    MediaFileVersion version{.container = QStringLiteral("mkv")};
    version.parts << MediaFilePart{
            .file = QStringLiteral("/media/film.mkv"),
            .streams = {MediaStreamDetails{.kind = MediaStreamKind::audio, .codec = QStringLiteral("aac")}}};
    sheet->setFileInfo(MediaFileInfo{.versions = {version}}, QStringLiteral("Film"), locale.currentTranslations());
    // Gives the rows two frames to be created and laid out before they are searched.
    frame(2);
    QQuickItem *codec = item("FileInfoField(Codec)");
    ASSERT_TRUE(codec);
    EXPECT_EQ(FocusNode::of(codec, false)->debugLabel(), QStringLiteral("FileInfoField(Codec)"));
    EXPECT_GT(codec->width(), 0);
    QList<QQuickItem *> pathRows;
    // Walks the visual children, because items made by a view's delegate need not be QObject
    // children of the item they are drawn in. It is a std::function so that it can call itself.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
        if (at->objectName() == u"fileInfoPathRow" && at->isVisible())
            pathRows << at;
        for (QQuickItem *child : at->childItems())
            collect(child);
    };
    collect(window.contentItem());
    EXPECT_EQ(pathRows.size(), 1) << "only the File section has a path";
    // The page's height is fixed at 560, but the implicit height is a separate value, so this
    // shows that the content reports a size of its own.
    EXPECT_GT(item("page")->implicitHeight(), 100);
}

} // namespace
} // namespace zorvan
