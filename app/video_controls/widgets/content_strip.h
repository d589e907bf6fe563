#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_chapter.h"
#include "app/media/items/media_item.h"
#include "app/mpv/player_types.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FrameScheduler;
class PlaybackStateProvider;
class Player;
class SettingsService;
namespace i18n {
class Translations;
}

// What the host gives the strip on every build.
struct ContentStripInputs
{
    Player *player = nullptr;
    QList<MediaChapter> chapters;
    bool canControl = true;
    std::optional<QString> serverId;
    bool showQueue = false;
    std::function<void(const MediaItem &)> onQueueItemSelected;
    std::function<QCoro::Task<void>(PlayerDuration)> onSeek;
    std::function<void(PlayerDuration)> onSeekApplied;
    // Focusable mode (desktop and TV) or touch mode.
    bool focusable = true;
    std::function<void()> onNavigateUp;
    std::function<void()> onUserActivity;
    // The play queue; none: no queue items.
    PlaybackStateProvider *playbackState = nullptr;
    // Where "hide_spoilers" is read (unwatched episodes of the queue blurred); none: off.
    SettingsService *settings = nullptr;
    // The downloaded artwork of a chapter's thumb; empty: none.
    std::function<std::optional<QString>(const QString &serverId, const QString &path)> localArtwork;
};

// The in-player strip of the item's chapters and of the play queue, one list
// at a time (ContentStrip.qml): the current chapter follows the position, a
// chapter choice seeks to its start, a queue choice plays the item, and in
// focusable mode Left and Right move along the list, Down goes from the
// chapters to the queue, Up back to the chapters or out of the strip. UI
// thread only.
class ContentStripState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(int activeTab READ activeTab NOTIFY activeTabChanged) // 0: chapters, 1: queue
    Q_PROPERTY(bool hasChapters READ hasChapters NOTIFY tabsChanged)
    Q_PROPERTY(bool hasQueue READ hasQueue NOTIFY tabsChanged)
    Q_PROPERTY(bool hasBothTabs READ hasBothTabs NOTIFY tabsChanged)
    Q_PROPERTY(bool focusable READ focusable NOTIFY focusableChanged)
    // Told whenever what the items show may have changed (the lists, the
    // texts, the spoiler setting), even at the same count: the delegates'
    // item...() calls bind through it.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    enum Tab { chapters = 0, queue = 1 };
    Q_ENUM(Tab)

    explicit ContentStripState(QQuickItem *parent = nullptr);
    ~ContentStripState() override;

    QObject *texts() const;
    void setTexts(QObject *texts);
    void setInputs(ContentStripInputs inputs);
    const ContentStripInputs &inputs() const { return m_inputs; }

    int activeTab() const { return m_activeTab; }
    bool hasChapters() const { return !m_inputs.chapters.isEmpty(); }
    bool hasQueue() const { return m_inputs.showQueue && m_inputs.onQueueItemSelected; }
    bool hasBothTabs() const { return hasChapters() && hasQueue(); }
    bool focusable() const { return m_inputs.focusable; }
    // The items of the active list and the current one among them (-1: none).
    int itemCount() const;
    int currentIndex() const;
    std::optional<int> currentChapterIndex() const { return m_chapterIndex; }
    std::optional<int> currentQueueIndex() const;
    Q_INVOKABLE QString itemTitle(int index) const;
    Q_INVOKABLE QString itemSubtitle(int index) const;
    // The item's artwork: its thumb path (empty: the placeholder), the server
    // it comes from, the downloaded file of a chapter's thumb, and whether it
    // is drawn blurred (an unwatched episode of the queue under "hide_spoilers").
    Q_INVOKABLE QString itemThumb(int index) const;
    Q_INVOKABLE QString itemServerId(int index) const;
    Q_INVOKABLE QString itemLocalFile(int index) const;
    Q_INVOKABLE bool itemBlurred(int index) const;

    // The items' focus targets as the list builds them (focusable mode).
    Q_INVOKABLE void registerItem(int tab, int index, QQuickItem *wrapper);
    // Focuses the current item of the active list (the first when none); an
    // item the list has not built yet takes the focus when it registers.
    Q_INVOKABLE void requestInitialFocus();
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void activate(int index);
    KeyResult handleItemKey(const AppKeyEvent &event, int index, int tab);
    // The item of `tab` at `index` that holds the focus, for tests and the view.
    QQuickItem *itemAt(int tab, int index) const;

Q_SIGNALS:
    void textsChanged();
    void activeTabChanged();
    void tabsChanged();
    void focusableChanged();
    void itemsChanged();
    void currentIndexChanged();

private:
    // The items of the lists and the current one among them.
    void notifyItems();
    void bindChapterIndex();
    void normalizeActiveTab();
    bool focusIndex(int tab, int index);
    void focusOrOwe(int tab, int index);
    void afterFrame(std::function<void()> work);
    QCoro::Task<void> chapterTap(PlayerDuration start);
    void userActivity();

    ContentStripInputs m_inputs;
    QPointer<i18n::Translations> m_texts;
    int m_activeTab = chapters;
    std::optional<int> m_chapterIndex;
    NotifierSubscription m_position;
    QMetaObject::Connection m_queueConnection;
    QMetaObject::Connection m_spoilerConnection;
    std::optional<MediaItem> queueItemAt(int index) const;
    QList<QPointer<QQuickItem>> m_items[2];
    // The item owed the initial focus: tab and index.
    std::optional<std::pair<int, int>> m_pendingFocus;
    LifeGuard m_life;
};

} // namespace zorvan
