#pragma once

#include "app/media/items/media_item.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class DownloadProvider;

// What a track row shows of one track's download (TrackDownloadStatus.qml):
// nothing without a server id or a downloads provider, else the triple
// (status, progress fraction, queueing) of its global key, told only when the
// triple changes. UI thread only.
class TrackDownloadStatusState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the row it belongs to")
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(bool queueing READ queueing NOTIFY queueingChanged)
    // A DownloadStatus index; -1 without a status.
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    struct Triple
    {
        std::optional<int> status;
        double progress = 0;
        bool queueing = false;
        bool operator==(const Triple &) const = default;
    };

    TrackDownloadStatusState(const MediaItem &track, DownloadProvider *provider, QObject *parent = nullptr);

    const Triple &triple() const { return m_triple; }
    bool hasStatus() const { return m_triple.status.has_value(); }
    bool queueing() const { return m_triple.queueing; }
    int statusValue() const { return m_triple.status.value_or(-1); }
    double progress() const { return m_triple.progress; }
    // Something is drawn: queueing, or a status.
    bool isVisible() const { return m_triple.queueing || m_triple.status.has_value(); }

Q_SIGNALS:
    // Each only when its part of the triple changed.
    void statusChanged();
    void progressChanged();
    void queueingChanged();
    void visibleChanged();

private:
    void refresh();

    QString m_key;
    bool m_applies = false;
    QPointer<DownloadProvider> m_provider;
    Triple m_triple;
};

} // namespace zorvan
