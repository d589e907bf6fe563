#pragma once

// The player view's parts: the controls and the video surface it is given,
// the inputs the controls are built over, the size of the video area and the
// subtitle margin that keeps subtitles above the controls.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/mpv/video_state.h")

public:
    explicit VideoPlayerLayout(VideoPlayerScreenState &screen);
    ~VideoPlayerLayout() override;

    // The controls item of the player view, given its inputs on every rebuild.
    Q_INVOKABLE void attachControls(zorvan::VazeDerazOruveredState *controls);
    // The video surface of the player view: it is handed the player.
    Q_INVOKABLE void attachVideoSurface(zorvan::VideoState *surface);
    // The size of the video area, each time it is laid out.
    Q_INVOKABLE void videoAreaResized(double width, double height);

    // libmpv's "sub-margin-y" (in its 720-line scale) for a video area of
    // `areaHeight`: its own 22, raised over the control panel while the
    // controls show, so subtitles never sit under the transport row.
    static int subtitleBottomMargin(bool controlsShown, double areaHeight);
    void scheduleVideoLayoutUpdate(QSizeF size);
    static bool isSameVideoLayoutSize(QSizeF a, QSizeF b);
    void pushControlsInputs();
    QList<MediaSubtitleTrack> sourceSubtitleTracksForControls() const;
    std::optional<PlaybackSourceSubtitleChoice>
    selectedSourceSubtitleChoiceForControls(const QList<MediaSubtitleTrack> &tracks) const;
    // Tells the player the subtitle margin for the controls' visibility, once per change.
    void updateSubtitleMargin();

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    const std::optional<QSizeF> &videoLayoutSize() const { return m_videoLayoutSize; }
    Player *videoLayoutPlayer() const { return m_videoLayoutPlayer; }
    // `player` goes: the layout measured for it is forgotten.
    void forgetVideoLayoutFor(const Player *player)
    {
        if (m_videoLayoutPlayer != player)
            return;
        m_videoLayoutPlayer = nullptr;
        m_videoLayoutSize.reset();
    }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    QPointer<VazeDerazOruveredState> m_controls;
    std::optional<QSizeF> m_pendingVideoLayoutSize;
    bool m_videoLayoutUpdateScheduled = false;
    int m_videoLayoutUpdates = 0;
    // The subtitle margin last given to which player.
    std::optional<int> m_subtitleMargin;
    Player *m_subtitleMarginPlayer = nullptr;
    std::optional<std::pair<bool, bool>> m_watchTogetherPermissions;

    std::optional<QSizeF> m_videoLayoutSize;
    Player *m_videoLayoutPlayer = nullptr;
};

} // namespace zorvan
