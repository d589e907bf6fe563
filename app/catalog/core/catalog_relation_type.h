#pragma once

#include "app/utils/enum_traits.h"

namespace zorvan {

// How a related entry stands to the one shown on a detail page.
ZORVAN_ENUM(CatalogRelationType, prequel, sequel, sideStory, spinOff, alternativeVersion, summary, parentStory,
            adaptation, other)

} // namespace zorvan
