#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// Texts several IPTV screens show, in the words of the texts given, with the
// numbers grouped as the default locale groups thousands ("1,234" in US
// English).
class IptvCopy
{
public:
    IptvCopy() = delete;

    // "1 channel"; otherwise "0 channels", "1,234 channels".
    static QString channelCount(const i18n::Translations &texts, qint64 count);
    // "Connecting…", "Loading channels… 120", "Loading guide… 4,500 programmes",
    // "Up to date", or the failure's message.
    static QString refreshProgress(const i18n::Translations &texts, const RefreshProgress &state);
    // "Loading “name”".
    static QString loadingPlaylist(const i18n::Translations &texts, const QString &name);
    // A count in the default locale's digits and grouping.
    static QString count(qint64 value);
};

} // namespace zorvan
