#pragma once

// The lyrics pane of the now-playing screen: LyricsView.qml over
// LyricsViewState. The host declares
//
//     LyricsView {
//         service: <the session's MusicPlaybackService>
//         request: <a LyricsRequest of the current track>
//         FocusNode.debugLabel: "now_playing_lyrics_pane"
//         onExitRequested: <focus the transport controls>
//     }
//
// - `service`: where the view follows the playback (its positionStream and
//   position) and what it seeks when a line is chosen.
// - `request`: the lyrics of the track shown, an asynchronous value made with
//   LyricsRequest from the service's fetchLyrics; another request object (the
//   next track) resets the view to loading. The host keeps the requests.
// - The element's own FocusNode is the pane's focus node: the host labels it,
//   asks it for focus (`FocusNode.requestFocus()`) and is told to leave it
//   through `exitRequested` (Back, Down on the last synced line).

#include "app/media/playback/lyrics.h"
#include "app/music/services/music_playback_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class FocusManager;
class FocusNode;
struct AppKeyEvent;
enum class KeyResult;

// One track's lyrics as the host asked for them once: the view waits for the
// value (none: the track has no lyrics; a failure shows the empty state too).
class LyricsRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the now-playing screen from the service's fetchLyrics")

public:
    explicit LyricsRequest(SharedFuture<std::optional<Lyrics>> lyrics, QObject *parent = nullptr)
        : QObject(parent), m_lyrics(std::move(lyrics))
    {}
    const SharedFuture<std::optional<Lyrics>> &lyrics() const { return m_lyrics; }

private:
    SharedFuture<std::optional<Lyrics>> m_lyrics;
};

// The lines the pane shows, in order: the text ("…" for an empty one) and
// whether a tap can seek to it.
class LyricLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the lyrics view's lines")

public:
    enum Role { TextRole = Qt::UserRole + 1, HasStartRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setLines(QList<LyricLine> lines);

private:
    QList<LyricLine> m_lines;
};

// The index of the line being sung at `positionMs`: the last line that starts
// at or before it, -1 before the first or without lines. A binary search over
// the start times; a scan when a line has no start time.
int activeLyricLineIndex(const QList<LyricLine> &lines, qint64 positionMs);

// The state of LyricsView.qml: the lyrics of the request, the line being
// sung, the line under the D-pad focus, and when to scroll (`revealRequested`,
// `scrollByRequested`, which the view performs). A user's drag holds the
// automatic scrolling back for three seconds; D-pad moves always scroll.
class LyricsViewState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(zorvan::LyricsRequest *request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(zorvan::LyricsViewState::Section section READ section NOTIFY linesChanged)
    Q_PROPERTY(bool synced READ synced NOTIFY linesChanged)
    Q_PROPERTY(zorvan::LyricLinesModel *lines READ linesModel CONSTANT)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool paneFocused READ paneFocused NOTIFY paneFocusedChanged)
    // The window steers by keys: the focused line is drawn only then.
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)

public:
    // What the pane shows.
    enum class Section {
        loading, // waiting for the request: a progress indicator
        lines, // the lines in a scrolling column
        empty, // no lyrics (or none with a line): "No lyrics available"
    };
    Q_ENUM(Section)

    static constexpr qint64 userScrollHoldMs = 3000;
    static constexpr qreal revealAlignment = 0.4;
    static constexpr int revealDurationMs = 300;
    static constexpr qreal unsyncedStep = 64;
    static constexpr int unsyncedStepDurationMs = 150;

    explicit LyricsViewState(QQuickItem *parent = nullptr);
    ~LyricsViewState() override;

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    LyricsRequest *request() const { return m_request; }
    void setRequest(LyricsRequest *request);

    Section section() const;
    bool synced() const { return m_lyrics && m_lyrics->synced; }
    const std::optional<Lyrics> &lyrics() const { return m_lyrics; }
    LyricLinesModel *linesModel() { return &m_lines; }
    int activeIndex() const { return m_activeIndex; }
    int focusedIndex() const { return m_focusedIndex; }
    bool paneFocused() const { return m_hasFocus; }
    bool keyboardMode() const { return m_keyboardMode; }

    // A tap on a line: synced lyrics seek to its start.
    Q_INVOKABLE void tapLine(int index);
    // A scroll start or update that comes from the user's drag.
    Q_INVOKABLE void userScrolled();
    // The pane's keys (its focus node's handler).
    KeyResult handleKey(const AppKeyEvent &event);
    // Moves the focused line by `delta` (Up -1, Down +1).
    void moveFocus(int delta);
    // Where the lines' list scrolls: the item's top and height, the
    // viewport's height and the content's height give the content offset
    // that puts the item at 40% of the visible height, within the range.
    Q_INVOKABLE static qreal revealOffset(qreal itemTop, qreal itemHeight, qreal viewportHeight, qreal contentHeight);

Q_SIGNALS:
    void serviceChanged();
    void requestChanged();
    void linesChanged();
    void activeIndexChanged();
    void focusedIndexChanged();
    void paneFocusedChanged();
    void keyboardModeChanged();
    // Scroll line `index` to 40% of the visible height (revealOffset) over
    // `durationMs` with an ease-out-cubic curve; 0: at once.
    void revealRequested(int index, int durationMs);
    // Unsynced lyrics: scroll by `delta` logical pixels, within the range,
    // over `durationMs` with an ease-out-cubic curve.
    void scrollByRequested(qreal delta, int durationMs);
    // Leave the pane (the host focuses its transport controls).
    void exitRequested();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QCoro::Task<void> awaitRequest(SharedFuture<std::optional<Lyrics>> lyrics);
    void attachToWindow();
    void resetForRequest();
    void showLyrics(std::optional<Lyrics> lyrics);
    void applyPosition(qint64 positionMs, bool animate);
    void reveal(int index, bool animate, bool force);
    void focusChanged(bool hasFocus);
    void setFocusedIndex(int index);
    void seekTo(int index);
    FocusManager *focusManager() const;

    QPointer<MusicPlaybackService> m_service;
    QPointer<LyricsRequest> m_request;
    NotifierSubscription m_positions;
    LyricLinesModel m_lines;
    std::optional<Lyrics> m_lyrics;
    bool m_loading = true;
    int m_activeIndex = -1;
    int m_focusedIndex = 0;
    bool m_hasFocus = false;
    bool m_keyboardMode = false;
    std::optional<qint64> m_lastUserScrollMs;
    FocusNode *m_node = nullptr;
    QMetaObject::Connection m_modeConnection;
    LifeGuard m_loads;
    LifeGuard m_life;
};

} // namespace zorvan
