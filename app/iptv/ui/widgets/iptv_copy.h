#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// Texts several IPTV screens show, in fixed English with the numbers grouped
// as the default locale groups thousands ("1,234" in US English).
class IptvCopy : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "1 channel"; otherwise "0 channels", "1,234 channels".
    static QString channelCount(qint64 count);
    // "Connecting…", "Loading channels… 120", "Loading guide… 4,500 programmes",
    // "Up to date", or the failure's message.
    static QString refreshProgress(const RefreshProgress &state);
    // "Loading “name”".
    static QString loadingPlaylist(const QString &name);
    // A count in the default locale's digits and grouping.
    static QString count(qint64 value);

    Q_INVOKABLE QString channelCountText(qint64 count) const { return channelCount(count); }
    Q_INVOKABLE QString loadingPlaylistText(const QString &name) const { return loadingPlaylist(name); }
};

} // namespace zorvan
