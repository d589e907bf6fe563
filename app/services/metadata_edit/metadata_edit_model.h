#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_kind.h"
#include "app/services/metadata_edit/metadata_edit_value.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"
#include "app/utils/media_image_helper.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// How a field is shown and edited.
ZORVAN_ENUM(MetadataEditFieldType, text, multilineText, date, stringList, choice, artwork)
// draft: kept in the draft until the user saves; immediate: written as soon as it is edited.
ZORVAN_ENUM(MetadataEditSaveMode, draft, immediate)
// How an artwork image fills its box.
ZORVAN_ENUM(MetadataArtworkFit, cover, contain)

// One allowed value of a choice field. `value` may be the empty text.
struct MetadataEditOption
{
    QString value;
    QString label;

    friend bool operator==(const MetadataEditOption &, const MetadataEditOption &) = default;
};

// How an artwork field is previewed on the editor and picked in the artwork picker.
struct MetadataArtworkConfig
{
    // The server's name for this kind of artwork, passed back to it unchanged.
    QString artworkKind;
    QString pickerTitle;
    double previewWidth = 0;
    double previewHeight = 0;
    int gridColumns = 0;
    // Width over height of one picker cell.
    double gridAspectRatio = 1.0;
    MetadataArtworkFit fit = MetadataArtworkFit::cover;
    ImageType imageType = ImageType::poster;

    friend bool operator==(const MetadataArtworkConfig &, const MetadataArtworkConfig &) = default;
};

// One field of the editor's form. Keys: plain names for basic and tag fields
// ("title", "genre"), "pref:<id>" for Plex per-item preferences and
// "artwork:<artworkKind>" for artwork fields.
struct MetadataEditField
{
    QString key;
    QString label;
    MetadataEditFieldType type = MetadataEditFieldType::text;
    MetadataEditSaveMode saveMode = MetadataEditSaveMode::draft;
    // The values of a choice field in display order; empty for the other types.
    QList<MetadataEditOption> options;
    // Present on artwork fields only.
    std::optional<MetadataArtworkConfig> artwork;

    friend bool operator==(const MetadataEditField &, const MetadataEditField &) = default;
};

// A titled group of fields in display order. An empty section is not shown.
struct MetadataEditSection
{
    QString title;
    QList<MetadataEditField> fields;

    friend bool operator==(const MetadataEditSection &, const MetadataEditSection &) = default;
};

// One artwork candidate the server offers.
struct MetadataArtworkOption
{
    // The image shown in the picker grid.
    QString thumbUrl;
    // What applies this candidate (handed to applyArtworkFromUrl).
    QString url;
    // The server reports it as the item's current artwork.
    bool selected = false;

    friend bool operator==(const MetadataArtworkOption &, const MetadataArtworkOption &) = default;
};

// Draft values by key, in insertion order.
class MetadataEditValues
{
public:
    bool contains(const QString &key) const { return m_values.contains(key); }
    // None when absent.
    MetadataEditValue value(const QString &key) const { return m_values.value(key); }
    void insert(const QString &key, MetadataEditValue value);
    void clear();
    const QStringList &keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }

private:
    QStringList m_keys;
    QHash<QString, MetadataEditValue> m_values;
};

// The form state of one opened item, owned by the editor screen: the current
// values, the baseline they are compared with, adapter-private extras and the
// schema once built.
class MetadataEditDraft
{
public:
    // The baseline starts as a copy of `values`.
    MetadataEditDraft(MediaItem item, MediaItem loadedItem, MetadataEditValues values, QMap<QString, Json> extras = {});

    // The item the editor was opened for: every adapter call takes its id and kind.
    MediaItem item;
    // The fullest copy of the item the adapter knows.
    MediaItem loadedItem;
    MetadataEditValues values;
    MetadataEditValues baselineValues;
    // Kept until save (the Jellyfin adapter's server item under "raw").
    QMap<QString, Json> extras;
    // Filled once by MetadataEditAdapter::schemaFor.
    std::optional<QList<MetadataEditSection>> schema;

    MetadataEditValue value(const QString &key) const { return values.value(key); }
    void setValue(const QString &key, MetadataEditValue value) { values.insert(key, std::move(value)); }
    // values[key] differs from baselineValues[key] by metadataEditValueEquals.
    bool fieldChanged(const QString &key) const;
    // The baseline becomes a copy of the values.
    void acceptChanges() { baselineValues = values; }
    // Only this field's baseline moves to `value`.
    void acceptFieldValue(const QString &key, MetadataEditValue value) { baselineValues.insert(key, std::move(value)); }
};

// For a stringList field, the values differ as sets of texts; for any other,
// by metadataEditValueEquals.
bool metadataEditFieldChanged(const MetadataEditDraft &draft, const MetadataEditField &field);

// The basic fields of a kind, in form order: title; sort title (not for a
// season); original title (movie, show); release date and content rating (not
// for a season); studio (movie, show, of `studioType`); tagline (movie, show);
// summary.
QList<MetadataEditField> metadataBasicFields(const i18n::Translations &texts, MediaKind kind,
                                             MetadataEditFieldType studioType = MetadataEditFieldType::text);

// One artwork field: key "artwork:" + kind, saved immediately.
MetadataEditField metadataArtworkField(const QString &artworkKind, const QString &label, const QString &pickerTitle,
                                       int gridColumns, double previewWidth, double previewHeight,
                                       double gridAspectRatio, MetadataArtworkFit fit = MetadataArtworkFit::cover,
                                       ImageType imageType = ImageType::poster);

struct MetadataArtworkKinds
{
    QString poster;
    QString background;
    QString logo;
    // The kinds that get a logo (and square art, when squareKey is given).
    QList<MediaKind> logoKinds{MediaKind::movie, MediaKind::show};
    std::optional<QString> squareKey;
};

// The artwork fields of a kind: a poster (16:9 for an episode), a background
// (movie, show, episode), a logo (kinds in logoKinds) and square art (kinds in
// logoKinds when squareKey is given).
QList<MetadataEditField> metadataArtworkFields(const i18n::Translations &texts, MediaKind kind,
                                               const MetadataArtworkKinds &kinds);

// "artwork:" + kind.
QString metadataArtworkKey(const QString &artworkKind);

} // namespace zorvan
