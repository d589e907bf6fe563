/*
 * Builds the sheet limits for C++ callers from the same constant QML reads, so both agree.
 */
#include "app/iptv/ui/desktop/iptv_desktop.h"

namespace zorvan {

std::optional<SheetConstraints> IptvDesktop::sheetConstraints(const IptvFeature &feature)
{
    if (!feature.isDesktop())
        return std::nullopt;
    SheetConstraints constraints;
    constraints.maxWidth = sheetMaxWidth();
    return constraints;
}

} // namespace zorvan
