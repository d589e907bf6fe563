#pragma once

#include "app/media/items/media_chapter.h"
#include "app/media/items/media_item.h"
#include "app/mpv/player_types.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadStorageService;
class PlaybackStateProvider;
class Player;
class SettingsService;
namespace i18n {
class Translations;
}

// The chapters of the playing item (ChapterSheet.qml): one row per chapter
// with its artwork, label and start; the chapter playing is marked and
// follows playback while the sheet is open. Choosing one (only for a viewer
// who may control playback) seeks to its start, reports the seek and closes
// the sheet.
class ChapterSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)
    Q_PROPERTY(bool chaptersLoaded READ chaptersLoaded NOTIFY inputsChanged)
    Q_PROPERTY(bool canControl READ canControl NOTIFY inputsChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY inputsChanged)
    // The chapter playing, -1 for none.
    Q_PROPERTY(int currentIndex READ currentIndexOrMinusOne NOTIFY currentChanged)
    // {label, start, thumb, localFile} per chapter, worded by the texts
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rows CONSTANT)

public:
    struct Inputs
    {
        Player *player = nullptr;
        QList<MediaChapter> chapters;
        bool chaptersLoaded = false;
        bool canControl = true;
        std::optional<QString> serverId;
        std::function<QCoro::Task<void>(PlayerDuration)> onSeek;
        std::function<void(PlayerDuration)> onSeekApplied;
        // The downloaded artwork of a chapter's thumb; empty: none.
        std::function<std::optional<QString>(const QString &serverId, const QString &path)> localArtwork;
    };

    explicit ChapterSheetState(QQuickItem *parent = nullptr);
    ~ChapterSheetState() override;
    // A new player or other chapters rebind the chapter of the position.
    void setInputs(Inputs inputs);

    bool chaptersLoaded() const { return m_inputs.chaptersLoaded; }
    bool canControl() const { return m_inputs.canControl; }
    QString serverId() const { return m_inputs.serverId.value_or(QString()); }
    std::optional<int> currentIndex() const { return m_currentIndex; }
    int currentIndexOrMinusOne() const { return m_currentIndex.value_or(-1); }
    KeyedListModel *rows() const { return m_rows; }

    // Ignored without playback control.
    Q_INVOKABLE void selectChapter(int index);
    QCoro::Task<void> handleChapterTap(PlayerDuration start);

Q_SIGNALS:
    void textsChanged();
    void inputsChanged();
    void currentChanged();
    void rowsChanged();

private:
    void bindChapterIndex();
    void setCurrentIndex(std::optional<int> index);
    QVariantList rowItems() const;
    void refreshRows();

    KeyedListModel *m_rows;
    Inputs m_inputs;
    std::optional<int> m_currentIndex;
    NotifierSubscription m_position;
    QPointer<i18n::Translations> m_texts;
    LifeGuard m_life;
};

// The play queue (QueueSheet.qml): one row per loaded entry, the entry
// playing marked; unwatched episodes blurred under "hide_spoilers". Choosing
// one plays it and closes the sheet.
class QueueSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // -1 when the entry playing is not among the loaded ones.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    // {title, subtitle, thumb, serverId, blur} per entry; follows the queue and "hide_spoilers"
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rows CONSTANT)

public:
    struct Inputs
    {
        PlaybackStateProvider *playbackState = nullptr;
        SettingsService *settings = nullptr;
        std::function<void(MediaItem)> onQueueItemSelected;
    };

    explicit QueueSheetState(QQuickItem *parent = nullptr);
    void setInputs(Inputs inputs);

    int currentIndex() const;
    KeyedListModel *rows() const { return m_rows; }
    Q_INVOKABLE void selectItem(int index);

Q_SIGNALS:
    void currentIndexChanged();
    void rowsChanged();

private:
    void queueChanged();
    bool hideSpoilers() const;
    QVariantList rowItems() const;
    void refreshRows();

    KeyedListModel *m_rows;
    Inputs m_inputs;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zorvan
