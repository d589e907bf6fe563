#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zorvan {

class MediaDetailScreenState;
class MediaServerClient;

struct DownloadButtonLook;

// The colour a look's `colour` name stands for: the download badges' status
// colour ("amber", "red", "grey", "teal", "orange"); none for the button's
// normal colour.
std::optional<QColor> downloadButtonTint(const QString &colour);

// The download action of the detail page: what the button shows in each
// download state and what a press does there, and the sync-rule menu. It
// follows the download engine's changes while the screen is mounted. Part of
// a MediaDetailScreenState. UI thread only.
class MediaDetailDownloadAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    // {kind (a ButtonKind), icon, colour, tint (the colour's
    // QColor; none: the normal colour), tooltip, fraction (-1: none),
    // badgeStatus (the badge status the ring is drawn as), pressable}
    Q_PROPERTY(QVariantMap button READ downloadButtonRow NOTIFY changed)

public:
    // What the download button shows: the queueing spinner, an icon or the
    // progress ring.
    enum class ButtonKind { spinner, icon, progress };
    Q_ENUM(ButtonKind)

    explicit MediaDetailDownloadAction(MediaDetailScreenState &screen);

    // From mount to unmount: a download change notifies.
    void follow();
    void stopFollowing() { m_downloadSubscription.cancel(); }

    QString syncRuleKeyForMetadata(const MediaItem &item) const;
    DownloadButtonLook downloadButtonLook(const MediaItem &item) const;
    QVariantMap downloadButtonRow() const;
    QCoro::Task<void> handleDownloadButtonPressed(MediaItem item);
    QCoro::Task<void> retryDownload(MediaItem item, QString downloadKey);
    QCoro::Task<std::optional<DownloadVersionConfig>> resolveDownloadVersion(MediaItem item,
                                                                             std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> showSyncRuleActions(MediaItem item, QString downloadKey, QString ruleKey);
    // Asks, then deletes the item's download.
    QCoro::Task<void> confirmAndDelete(MediaItem item, QString downloadKey);

Q_SIGNALS:
    void changed();

private:
    // Ends the coroutines of this part quietly once it is gone.
    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    NotifierSubscription m_downloadSubscription;
};

// What the download button shows.
struct DownloadButtonLook
{
    using Kind = MediaDetailDownloadAction::ButtonKind;
    Kind kind = Kind::icon;
    int icon = 0;
    // Empty: the button's normal colour.
    QString colour;
    QString tooltip;
    // The ring's fraction; none spins without a value.
    std::optional<double> fraction;
    bool pressable = true;
};

} // namespace zorvan
