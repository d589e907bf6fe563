#pragma once

#include "app/media/media_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zorvan {

// A list played as a queue kept by the application (servers without play
// queues of their own): the items in play order, the one to start at and
// whether the order was shuffled.
struct LocalPlayQueue
{
    QList<MediaItem> items;
    int currentIndex = 0;
    bool shuffled = false;
};

// What is being played, for the screens of a profile: the local queue a list
// launch installed and the list (folder, collection, playlist or show) it came
// from. Emits changed() on every install.
class PlaybackStateProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs the queue's items, order, current index and shuffled flag,
    // played from the list `sourceId`.
    void setPlaybackFromLocalQueue(LocalPlayQueue queue, QString sourceId);

    // The installed queue, none before the first install.
    const std::optional<LocalPlayQueue> &localQueue() const { return m_queue; }
    const QString &sourceId() const { return m_sourceId; }

Q_SIGNALS:
    void changed();

private:
    std::optional<LocalPlayQueue> m_queue;
    QString m_sourceId;
};

} // namespace zorvan
