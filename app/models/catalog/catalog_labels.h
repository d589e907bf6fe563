#pragma once

#include "app/models/catalog/catalog_item.h"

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

} // namespace zorvan
