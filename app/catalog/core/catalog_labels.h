#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/catalog_relation_type.h"

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// "Winter", "Spring", "Summer", "Fall".
QString seasonName(const i18n::Translations &texts, CatalogSeasonName name);
// All-time ranks by scope ("#3 popular"); seasonal ones by period ("#5 in
// Spring 2024", "#2 in 2023"); nullopt for a seasonal rank without season
// and year.
std::optional<QString> rankLabel(const i18n::Translations &texts, const CatalogRank &rank);
// The season's name, with its year when it has one ("Spring 2024").
QString seasonLabel(const i18n::Translations &texts, const CatalogSeasonInfo &info);
// A pending, approved or processing 4K request reads "4K requested"; every
// other state reads the same for both variants.
QString requestStateLabel(const i18n::Translations &texts, CatalogRequestState state, bool is4k);
// "Available" or "Partly available"; the 4K variant only "4K available". An
// unavailable entry, and a 4K one that is not wholly available, have none.
std::optional<QString> availabilityLabel(const i18n::Translations &texts, CatalogAvailability availability, bool is4k);
// `other` reads "Related".
QString relationLabel(const i18n::Translations &texts, CatalogRelationType type);
QString creditRoleLabel(const i18n::Translations &texts, CatalogCreditRole role);
QString sourceMaterialLabel(const i18n::Translations &texts, CatalogSourceMaterial material);
// "OVA" and "ONA" in every language.
QString formatLabel(const i18n::Translations &texts, CatalogFormat format);
QString statusLabel(const i18n::Translations &texts, CatalogAirStatus status);
// "Ep 5 in 2h 30min" with the episode's number, else "Next in 2h 30min": the
// time until it airs in words, abbreviated; "0min" once it has aired.
QString nextEpisodeLabel(const i18n::Translations &texts, const CatalogNextEpisode &next, const QDateTime &now);

} // namespace zorvan
