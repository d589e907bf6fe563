/*
 * Checks the parts of metadata editing that do not depend on a server: value comparison and
 * conversion, the field lists built for each media kind, and change tracking in the base adapter.
 * A value has two comparisons, a strict one and one that treats string lists as sets, and change
 * tracking relies on the difference. An adapter with a fixed schema and a scripted save result
 * stands in for a real one. Its draft compares current values with a baseline that moves when
 * changes are accepted.
 */
#include "app/i18n/locale_settings.h"
#include "app/services/metadata_edit/metadata_edit_adapter.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using V = MetadataEditValue;

// Keeps the order of the fields, so comparisons with the result check the order in the form as
// well as the selection.
QStringList fieldKeys(const QList<MetadataEditField> &fields)
{
    QStringList keys;
    for (const MetadataEditField &field : fields)
        keys.append(field.key);
    return keys;
}

TEST(MetadataEditValue, StringListNormalisation)
{
    // Padding, an empty text and a number in one list: entries are trimmed, and those that are
    // blank or not text are dropped, leaving Drama and War.
    const V mixed(V::List{V(QStringLiteral("  Drama ")), V(QString()), V(3), V(QStringLiteral("War"))});
    EXPECT_EQ(metadataStringList(mixed), (QStringList{"Drama", "War"}));
    EXPECT_EQ(metadataStringList(V(QStringLiteral("   "))), QStringList());
    // A single text counts as a list with one entry, whereas a number, a map or no value gives an
    // empty list.
    EXPECT_EQ(metadataStringList(V(QStringLiteral(" Solo "))), QStringList{"Solo"});
    EXPECT_EQ(metadataStringList(V()), QStringList());
    EXPECT_EQ(metadataStringList(V(4.5)), QStringList());
    EXPECT_EQ(metadataStringList(V::map({{QStringLiteral("a"), V(QStringLiteral("x"))}})), QStringList());
    EXPECT_EQ(metadataStringList(V(QStringList{"a", "a"})), (QStringList{"a", "a"})); // duplicates stay
    // Takes the first entry after the same clean-up, so the padding around "Drama" is gone.
    EXPECT_EQ(metadataFirstString(mixed), QStringLiteral("Drama"));
    EXPECT_EQ(metadataFirstString(V()), QString());
}

// Runs two tables, one for the strict comparison and one for the comparison of string lists as
// sets.
TEST(MetadataEditValue, Equality)
{
    const V list(QStringList{"a", "b"});
    // The two maps hold the same content with the keys inserted in a different order, and 1 in one
    // against 1.0 in the other. They must still be equal.
    const V a = V::map({{QStringLiteral("x"), V(1)}, {QStringLiteral("y"), list}});
    const V b = V::map({{QStringLiteral("y"), V(QStringList{"a", "b"})}, {QStringLiteral("x"), V(1.0)}});
    struct Case
    {
        const char *name;
        V left;
        V right;
        bool equal;
    };
    // Strict comparison looks at order, letter case and the kind of value: a list holding "a"
    // differs from the text "a", and no value differs from an empty text. Integers and fractions
    // are the exception and compare by number.
    const Case cases[] = {
            {"sameList", list, list, true},
            {"equalLists", list, V(QStringList{"a", "b"}), true},
            {"reorderedList", list, V(QStringList{"b", "a"}), false},
            {"numbers", V(2), V(2.0), true},
            {"mapsInAnotherOrder", a, b, true},
            {"mapMissingKey", a, V::map({{QStringLiteral("x"), V(1)}, {QStringLiteral("z"), list}}), false},
            {"listOfOneTextIsNotTheText", V(QStringList{"a"}), V(QStringLiteral("a")), false},
            {"noneOnlyEqualsNone", V(), V(), true},
            {"noneIsNotEmptyText", V(), V(QString()), false},
            {"texts", V(QStringLiteral("a")), V(QStringLiteral("a")), true},
            {"textCase", V(QStringLiteral("a")), V(QStringLiteral("A")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(metadataEditValueEquals(c.left, c.right), c.equal) << c.name;

    // Both sides are reduced to cleaned-up string lists first, so {" a ", ""} equals the text "a",
    // and no value equals an empty list. Order and repeats are then ignored, but letter case still
    // counts.
    const Case setCases[] = {
            {"reordered", list, V(QStringList{"b", "a"}), true},
            {"duplicateAdded", list, V(QStringList{"a", "b", "a"}), true},
            {"caseChanged", list, V(QStringList{"A", "b"}), false},
            {"blanksIgnored", V(QStringList{" a ", ""}), V(QStringLiteral("a")), true},
            {"noneAndEmpty", V(), V(QStringList{}), true},
    };
    for (const Case &c : setCases)
        EXPECT_EQ(metadataEditStringListEquals(c.left, c.right), c.equal) << c.name;
}

TEST(MetadataEditValue, VariantRoundTrip)
{
    // Text, bool, fraction and no value inside one list, so that each has to survive the
    // conversion as an element too.
    const V value(V::List{V(QStringLiteral("a")), V(true), V(2.5), V()});
    EXPECT_TRUE(metadataEditValueEquals(V::fromVariant(value.toVariant()), value));
    EXPECT_TRUE(V::fromVariant(QVariant()).isNone());
    // A QStringList in a variant is accepted directly and need not be a list of variants.
    EXPECT_EQ(metadataStringList(V::fromVariant(QStringList{"x", "y"})), (QStringList{"x", "y"}));
}

// The reference points to translations obtained from the locale object, so the locale has to be
// declared, and thereby constructed, first.
class MetadataEditFieldsTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
};

TEST_F(MetadataEditFieldsTest, BasicFieldsPerKind)
{
    EXPECT_EQ(fieldKeys(metadataBasicFields(texts, MediaKind::season)), (QStringList{"title", "summary"}));
    EXPECT_EQ(fieldKeys(metadataBasicFields(texts, MediaKind::episode)),
              (QStringList{"title", "titleSort", "originallyAvailableAt", "contentRating", "summary"}));
    // The last argument sets the type of the studio field, checked below at index 5. It lets an
    // adapter offer several studios where another has a single text.
    const QList<MetadataEditField> movie =
            metadataBasicFields(texts, MediaKind::movie, MetadataEditFieldType::stringList);
    EXPECT_EQ(fieldKeys(movie),
              (QStringList{"title", "titleSort", "originalTitle", "originallyAvailableAt", "contentRating", "studio",
                           "tagline", "summary"}));
    EXPECT_EQ(movie[0].label, QStringLiteral("Title"));
    EXPECT_EQ(movie[1].label, QStringLiteral("Sort Title"));
    EXPECT_EQ(movie[3].type, MetadataEditFieldType::date);
    EXPECT_EQ(movie[5].type, MetadataEditFieldType::stringList);
    EXPECT_EQ(movie[7].type, MetadataEditFieldType::multilineText);
    for (const MetadataEditField &field : movie)
        EXPECT_EQ(field.saveMode, MetadataEditSaveMode::draft);
}

// Artwork keys are "artwork:" followed by the name that the adapter supplies for the kind, so "P"
// gives "artwork:P". Which of the supplied kinds appear depends on the media kind.
TEST_F(MetadataEditFieldsTest, ArtworkFieldsPerKind)
{
    const MetadataArtworkKinds kinds{
            .poster = QStringLiteral("P"), .background = QStringLiteral("B"), .logo = QStringLiteral("L")};
    const QList<MetadataEditField> episode = metadataArtworkFields(texts, MediaKind::episode, kinds);
    ASSERT_EQ(fieldKeys(episode), (QStringList{"artwork:P", "artwork:B"}));
    // An episode's poster is a landscape still: thumb type, 16:9 and two columns, where a movie
    // has 2:3 and three columns. Its picker keeps the title "Select Poster".
    EXPECT_EQ(episode[0].artwork->imageType, ImageType::thumb);
    EXPECT_NEAR(episode[0].artwork->gridAspectRatio, 16.0 / 9.0, 1e-9);
    EXPECT_EQ(episode[0].artwork->gridColumns, 2);
    EXPECT_EQ(episode[0].artwork->pickerTitle, QStringLiteral("Select Poster"));
    // Artwork is applied at once, so these fields stay out of the draft's pending changes.
    EXPECT_EQ(episode[0].saveMode, MetadataEditSaveMode::immediate);

    EXPECT_EQ(fieldKeys(metadataArtworkFields(texts, MediaKind::season, kinds)), QStringList{"artwork:P"});
    // A copy, so the season and episode checks above ran without a square key and the rest run
    // with one.
    MetadataArtworkKinds withSquare = kinds;
    withSquare.squareKey = QStringLiteral("S");
    const QList<MetadataEditField> movie = metadataArtworkFields(texts, MediaKind::movie, withSquare);
    ASSERT_EQ(fieldKeys(movie), (QStringList{"artwork:P", "artwork:B", "artwork:L", "artwork:S"}));
    // Compares the whole configuration. Members not listed here have their defaults, so changing a
    // default for movie posters fails this check too.
    EXPECT_EQ(movie[0].artwork,
              (MetadataArtworkConfig{.artworkKind = "P",
                                     .pickerTitle = "Select Poster",
                                     .previewWidth = 40,
                                     .previewHeight = 60,
                                     .gridColumns = 3,
                                     .gridAspectRatio = 2.0 / 3.0}));
    // A logo must be shown whole, hence contain.
    EXPECT_EQ(movie[2].artwork->fit, MetadataArtworkFit::contain);
    EXPECT_EQ(movie[2].artwork->imageType, ImageType::logo);
    EXPECT_EQ(movie[3].artwork->imageType, ImageType::avatar);
    EXPECT_EQ(movie[3].label, QStringLiteral("Square Art"));
    // Square art only where a logo goes.
    EXPECT_EQ(fieldKeys(metadataArtworkFields(texts, MediaKind::episode, withSquare)),
              (QStringList{"artwork:P", "artwork:B"}));
}

// A fixed form with a draft field, a list field and an immediate choice.
class FixedSchemaAdapter final : public MetadataEditAdapter
{
public:
    explicit FixedSchemaAdapter(const i18n::Translations &texts) : MetadataEditAdapter(texts) {}
    int builds = 0;
    int saves = 0;
    // Returned by save, which lets the test play a refused save without a server.
    bool saveResult = true;

    std::shared_ptr<MediaServerClient> client() const override { return nullptr; }
    bool supportsKind(MediaKind) const override { return true; }
    QList<MetadataEditSection> buildSchema(const MetadataEditDraft &) const override
    {
        // The method is const but has to count its calls. Casting the const away is valid because
        // the test creates the adapter as a non-const object.
        ++const_cast<FixedSchemaAdapter *>(this)->builds;
        // The list type of genre matters: a reordered genre list is expected to count as
        // unchanged. The immediate field sits alone in the second section, where the test picks it
        // up by position.
        return {{QStringLiteral("A"),
                 {MetadataEditField{.key = QStringLiteral("title")},
                  MetadataEditField{.key = QStringLiteral("genre"), .type = MetadataEditFieldType::stringList}}},
                {QStringLiteral("B"),
                 {MetadataEditField{.key = QStringLiteral("pref:x"),
                                    .type = MetadataEditFieldType::choice,
                                    .saveMode = MetadataEditSaveMode::immediate}}}};
    }
    QCoro::Task<std::shared_ptr<MetadataEditDraft>> load(MediaItem) override
    {
        // Gives no draft; the test constructs its own.
        co_return std::shared_ptr<MetadataEditDraft>();
    }
    QCoro::Task<bool> save(std::shared_ptr<MetadataEditDraft>) override
    {
        // Counts the call and leaves the draft alone, so a baseline that moves afterwards was
        // moved by the base class.
        ++saves;
        co_return saveResult;
    }
    void syncReloadedItem(MetadataEditDraft &, const MediaItem &) const override {}
    QCoro::Task<QList<MetadataArtworkOption>> fetchArtwork(std::shared_ptr<MetadataEditDraft>,
                                                           MetadataEditField) override
    {
        co_return {};
    }
    QCoro::Task<bool> applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft>, MetadataEditField, QString) override
    {
        co_return false;
    }
    QCoro::Task<bool> uploadArtwork(std::shared_ptr<MetadataEditDraft>, MetadataEditField, QByteArray, QString) override
    {
        co_return false;
    }
};

// Walks one draft through edits, acceptance and two immediate saves. Each step starts from the
// values and baseline left by the one before.
TEST_F(MetadataEditFieldsTest, ChangesCountOnlyForDraftFieldsAndMoveWithTheBaseline)
{
    const auto adapter = std::make_shared<FixedSchemaAdapter>(texts);
    MetadataEditValues values;
    values.insert(QStringLiteral("title"), V(QStringLiteral("Old")));
    values.insert(QStringLiteral("genre"), V(QStringList{"Drama", "War"}));
    values.insert(QStringLiteral("pref:x"), V());
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie);
    // The values passed in serve as both current values and baseline, so a fresh draft has no
    // changes.
    auto draft = std::make_shared<MetadataEditDraft>(item, item, values);

    EXPECT_FALSE(adapter->hasChanges(*draft));
    draft->setValue(QStringLiteral("pref:x"), V(QStringLiteral("1")));
    EXPECT_FALSE(adapter->hasChanges(*draft)); // immediate fields never count
    draft->setValue(QStringLiteral("genre"), V(QStringList{"War", "Drama", "War"}));
    EXPECT_FALSE(adapter->hasChanges(*draft)); // order and repeats are no change
    EXPECT_TRUE(draft->fieldChanged(QStringLiteral("genre"))); // but the plain comparison sees one
    // "war" against "War" is a change, as the set comparison respects letter case.
    draft->setValue(QStringLiteral("genre"), V(QStringList{"war", "Drama"}));
    EXPECT_TRUE(adapter->hasChanges(*draft));
    draft->setValue(QStringLiteral("genre"), V(QStringList{"Drama", "War"}));
    EXPECT_FALSE(adapter->hasChanges(*draft)); // back to the baseline

    draft->setValue(QStringLiteral("title"), V(QStringLiteral("New")));
    EXPECT_TRUE(adapter->hasChanges(*draft));
    // Makes the current values the baseline, including the immediate field's "1", without calling
    // save.
    draft->acceptChanges();
    EXPECT_FALSE(adapter->hasChanges(*draft));
    EXPECT_EQ(draft->baselineValues.value(QStringLiteral("title")).text(), QStringLiteral("New"));
    // hasChanges has run many times by now, but the schema is kept in the draft after the first
    // call.
    EXPECT_EQ(adapter->builds, 1); // the schema is built once per draft

    // The base immediate save: set, save, accept on success only.
    adapter->saveResult = false;
    // Dereferencing the schema relies on the hasChanges calls above having built it.
    const MetadataEditField choice = (*draft->schema)[1].fields[0];
    // After a refused save the value stays at "2" while the baseline is still "1", so the field
    // remains changed. The next call sends "3", succeeds and brings both to "3".
    EXPECT_FALSE(test::runTask(adapter->saveImmediateField(draft, choice, QStringLiteral("2"))));
    EXPECT_EQ(draft->value(QStringLiteral("pref:x")).text(), QStringLiteral("2"));
    EXPECT_TRUE(draft->fieldChanged(QStringLiteral("pref:x")));
    adapter->saveResult = true;
    EXPECT_TRUE(test::runTask(adapter->saveImmediateField(draft, choice, QStringLiteral("3"))));
    EXPECT_FALSE(draft->fieldChanged(QStringLiteral("pref:x")));
    // Just the two immediate saves reached the adapter; checking and accepting changes made no
    // call.
    EXPECT_EQ(adapter->saves, 2);
}

// A null client gives false and is not dereferenced, and a client of another type is refused even
// for a movie. The kind is optional, so a caller may ask before it is known.
TEST(SupportsMetadataEdit, NeedsAPlexOrJellyfinClientAndAVideoKind)
{
    test::FakeMediaServerClient other;
    EXPECT_FALSE(supportsMetadataEdit(nullptr, MediaKind::movie));
    EXPECT_FALSE(supportsMetadataEdit(&other, MediaKind::movie));
    EXPECT_FALSE(supportsMetadataEdit(&other, std::nullopt));
}

} // namespace
