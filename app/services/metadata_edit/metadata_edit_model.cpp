/*
 * Holds the form state of one edited item and builds the field descriptions the form is made of.
 * The draft copies the values it is given as its baseline, and setValue then changes only the
 * current values, so a field counts as changed when the two copies differ under its key. The field
 * builders read just the translations, the media kind and the artwork names and touch no draft.
 * The key string is what links both halves: a field has to carry the key its value was stored
 * under.
 */
#include "app/services/metadata_edit/metadata_edit_model.h"

#include "app/i18n/translations.h"

namespace zorvan {

void MetadataEditValues::insert(const QString &key, MetadataEditValue value)
{
    // A key is recorded on its first insertion only, so replacing a value keeps its place:
    // inserting a, b and then a again leaves the keys as a, b. The check must come before the hash
    // insert, after which the key would always be found.
    if (!m_values.contains(key))
        m_keys.append(key);
    m_values.insert(key, std::move(value));
}

void MetadataEditValues::clear()
{
    // Both containers are emptied together because size() and keys() read the list while
    // contains() and value() read the hash.
    m_keys.clear();
    m_values.clear();
}

// The parameter `values` is already moved from when the baseline is set, hence `this->values`.
// This relies on `values` being declared before `baselineValues`, since members are initialised in
// declaration order.
MetadataEditDraft::MetadataEditDraft(MediaItem item, MediaItem loadedItem, MetadataEditValues values,
                                     QMap<QString, Json> extras)
    : item(std::move(item)),
      loadedItem(std::move(loadedItem)),
      values(std::move(values)),
      baselineValues(this->values),
      extras(std::move(extras))
{}

bool MetadataEditDraft::fieldChanged(const QString &key) const
{
    // A key absent from both copies reads as none on each side and so counts as unchanged.
    return !metadataEditValueEquals(values.value(key), baselineValues.value(key));
}

bool metadataEditFieldChanged(const MetadataEditDraft &draft, const MetadataEditField &field)
{
    const MetadataEditValue current = draft.values.value(field.key);
    const MetadataEditValue baseline = draft.baselineValues.value(field.key);
    // Going from [Drama, Comedy] to [Comedy, Drama] is no change here, while fieldChanged, which
    // compares lists element by element, would report one.
    if (field.type == MetadataEditFieldType::stringList)
        return !metadataEditStringListEquals(current, baseline);
    return !metadataEditValueEquals(current, baseline);
}

namespace {

MetadataEditField basicField(const char *key, QString label, MetadataEditFieldType type)
{
    return MetadataEditField{.key = QString::fromLatin1(key),
                             .label = std::move(label),
                             .type = type,
                             .saveMode = MetadataEditSaveMode::draft};
}

} // namespace

QList<MetadataEditField> metadataBasicFields(const i18n::Translations &texts, MediaKind kind,
                                             MetadataEditFieldType studioType)
{
    const auto *t = texts.metadataEdit();
    // These flags set the length of the form: a season gets 2 fields, an episode 5, a movie or
    // show all 8.
    const bool season = kind == MediaKind::season;
    const bool movieOrShow = kind == MediaKind::movie || kind == MediaKind::show;
    QList<MetadataEditField> fields;
    fields.append(basicField("title", t->title(), MetadataEditFieldType::text));
    if (!season)
        fields.append(basicField("titleSort", t->sortTitle(), MetadataEditFieldType::text));
    if (movieOrShow)
        fields.append(basicField("originalTitle", t->originalTitle(), MetadataEditFieldType::text));
    if (!season) {
        fields.append(basicField("originallyAvailableAt", t->releaseDate(), MetadataEditFieldType::date));
        fields.append(basicField("contentRating", t->contentRating(), MetadataEditFieldType::text));
    }
    if (movieOrShow) {
        fields.append(basicField("studio", t->studio(), studioType));
        fields.append(basicField("tagline", t->tagline(), MetadataEditFieldType::text));
    }
    fields.append(basicField("summary", t->summary(), MetadataEditFieldType::multilineText));
    return fields;
}

QString metadataArtworkKey(const QString &artworkKind)
{
    return QStringLiteral("artwork:") + artworkKind;
}

MetadataEditField metadataArtworkField(const QString &artworkKind, const QString &label, const QString &pickerTitle,
                                       int gridColumns, double previewWidth, double previewHeight,
                                       double gridAspectRatio, MetadataArtworkFit fit, ImageType imageType)
{
    // The kind is kept twice, prefixed in the key and bare in the config, so server calls can use
    // it without stripping the prefix.
    return MetadataEditField{.key = metadataArtworkKey(artworkKind),
                             .label = label,
                             .type = MetadataEditFieldType::artwork,
                             .saveMode = MetadataEditSaveMode::immediate,
                             .artwork = MetadataArtworkConfig{.artworkKind = artworkKind,
                                                              .pickerTitle = pickerTitle,
                                                              .previewWidth = previewWidth,
                                                              .previewHeight = previewHeight,
                                                              .gridColumns = gridColumns,
                                                              .gridAspectRatio = gridAspectRatio,
                                                              .fit = fit,
                                                              .imageType = imageType}};
}

QList<MetadataEditField> metadataArtworkFields(const i18n::Translations &texts, MediaKind kind,
                                               const MetadataArtworkKinds &kinds)
{
    const auto *t = texts.metadataEdit();
    constexpr double wide = 16.0 / 9.0;
    QList<MetadataEditField> fields;
    // Preview size and cell ratio describe the same shape and should change together: 80 by 45 is
    // 16:9, 40 by 60 is 2:3.
    if (kind == MediaKind::episode) {
        fields.append(metadataArtworkField(kinds.poster, t->poster(), t->selectPoster(), 2, 80, 45, wide,
                                           MetadataArtworkFit::cover, ImageType::thumb));
    } else {
        fields.append(metadataArtworkField(kinds.poster, t->poster(), t->selectPoster(), 3, 40, 60, 2.0 / 3.0,
                                           MetadataArtworkFit::cover, ImageType::poster));
    }
    if (kind == MediaKind::movie || kind == MediaKind::show || kind == MediaKind::episode) {
        fields.append(metadataArtworkField(kinds.background, t->background(), t->selectBackground(), 2, 80, 45, wide,
                                           MetadataArtworkFit::cover, ImageType::art));
    }
    if (kinds.logoKinds.contains(kind)) {
        // 80 by 32 gives the ratio 2.5. The logo is the one artwork fitted with `contain`, which
        // shows the whole image instead of cropping it to fill the box.
        fields.append(metadataArtworkField(kinds.logo, t->logo(), t->selectLogo(), 2, 80, 32, 2.5,
                                           MetadataArtworkFit::contain, ImageType::logo));
        if (kinds.squareKey) {
            fields.append(metadataArtworkField(*kinds.squareKey, t->squareArt(), t->selectSquareArt(), 3, 50, 50, 1.0,
                                               MetadataArtworkFit::cover, ImageType::avatar));
        }
    }
    return fields;
}

} // namespace zorvan
