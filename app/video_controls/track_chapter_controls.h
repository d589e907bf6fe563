#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_chapter.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/video_controls/track_controls_state.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class FocusableWrapperState;
class Player;
class SleepTimerService;
class VazeDerazOruveredState;
namespace i18n {
class Translations;
}

// One button of the control row, as the row shows it.
struct TrackControlButton
{
    enum class Kind { settings, tracks, chapters, queue, videoFit, rotationLock, screenLock, alwaysOnTop, fullscreen };
    Kind kind;
    int icon = 0;
    QString label; // the accessible label
    QString tooltip;
    std::optional<QString> value; // the accessible value
    bool checked = false;
    bool active = false;
};

// What decides the row: the snapshot of the controls, the player's tracks and
// selection, whether chapters exist and whether the strip already offers them,
// the sleep timer and the form factor.
struct TrackControlsRowInputs
{
    const TrackControlsState *state = nullptr;
    std::optional<Tracks> tracks;
    TrackSelection selection;
    bool hasChapters = false;
    bool hideChapterAndQueueButtons = false;
    bool sleepTimerActive = false;
    // iOS or Android outside TV mode; never on this desktop.
    bool mobileLayout = false;
};

// The buttons in row order; a button not shown takes no position.
QList<TrackControlButton> trackControlButtons(const i18n::Translations &texts, const TrackControlsRowInputs &inputs);
// "Fill screen" (1), "Stretch" (2), else "Letterbox".
QString boxFitTooltip(const i18n::Translations &texts, int mode);
// The audio and subtitle picks as the tracks button tells them.
std::optional<QString> trackSelectionSemanticValue(const i18n::Translations &texts, const std::optional<Tracks> &tracks,
                                                   const TrackSelection &selection);
// The version and the preset as the settings button tells them.
std::optional<QString> versionQualitySemanticValue(const i18n::Translations &texts, const TrackControlsState &state);
// A sleep timer, an offset, a shader or a zoom off 1 is in effect.
bool playbackAdjustmentInEffect(const TrackControlsState &state, bool sleepTimerActive);

// The row of icon buttons at the right end of the bottom controls
// (TrackChapterControls.qml): playback settings, audio and subtitles,
// chapters, queue, fit, the locks, always on top and full screen. It opens
// the player's sheets on the overlay sheet host, stops the chrome's auto-hide
// while one is open, and moves the keyboard focus along the row and out of it.
class TrackChapterControlsState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/focus/focusable_wrapper.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(zorvan::VazeDerazOruveredState *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool hideChapterAndQueueButtons MEMBER m_hideChapterAndQueueButtons NOTIFY
                       hideChapterAndQueueButtonsChanged)
    // [{kind, icon, label, tooltip, value, checked, active}]; follows the inputs,
    // the player's tracks, the sleep timer, the texts and the flag above.
    Q_PROPERTY(zorvan::KeyedListModel *buttons READ buttonModel CONSTANT)

public:
    struct Inputs
    {
        Player *player = nullptr;
        QList<MediaChapter> chapters;
        bool chaptersLoaded = false;
        TrackControlsState state;
        std::function<QCoro::Task<void>(PlayerDuration)> onSeek;
        std::function<void(PlayerDuration)> onSeekApplied;
        SleepTimerService *sleepTimer = nullptr;
    };

    explicit TrackChapterControlsState(QQuickItem *parent = nullptr);
    ~TrackChapterControlsState() override;

    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    VazeDerazOruveredState *host() const;
    // The row reads everything from the controls: their player, chapters and snapshot.
    void setHost(VazeDerazOruveredState *host);
    // Without a host (tests).
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    QList<TrackControlButton> buttons() const;
    QVariantList buttonRows() const;
    KeyedListModel *buttonModel() const { return m_buttons; }
    // Left on the first button; Up and Down on any.
    std::function<void()> onNavigateLeftOut;
    std::function<void()> onNavigateUp;
    std::function<void()> onNavigateDown;
    // Told when a button gains or loses the focus.
    std::function<void(bool)> onFocusChange;

    // The button at `position` (its FocusableWrapper), for the row's key rules.
    Q_INVOKABLE void registerButton(int position, zorvan::FocusableWrapperState *button);
    Q_INVOKABLE void buttonFocusChanged(bool focused);
    // The registered button at `position`; null where there is none.
    FocusableWrapperState *buttonAt(int position) const;
    Q_INVOKABLE void activate(int position);
    // The row's key rules for the button at `position` of `count`.
    KeyResult handleButtonKeyEvent(const AppKeyEvent &event, int position, int count);

    QCoro::Task<void> openSheet(TrackControlButton::Kind kind);

Q_SIGNALS:
    void textsChanged();
    void hostChanged();
    void hideChapterAndQueueButtonsChanged();
    void buttonsChanged();
    void navigateLeftOut();
    void navigateUp();
    void navigateDown();

private:
    void refreshFromHost();
    void follow(Player *player);
    TrackControlsRowInputs rowInputs() const;
    bool focusButton(int position);

    KeyedListModel *m_buttons;
    QPointer<VazeDerazOruveredState> m_host;
    QMetaObject::Connection m_hostConnection;
    Inputs m_inputs;
    std::optional<Tracks> m_tracks;
    TrackSelection m_selection;
    Player *m_followed = nullptr;
    NotifierSubscription m_tracksSubscription;
    NotifierSubscription m_selectionSubscription;
    QMetaObject::Connection m_sleepConnection;
    QList<QPointer<FocusableWrapperState>> m_buttonItems;
    bool m_hideChapterAndQueueButtons = false;
    QPointer<i18n::Translations> m_texts;
    LifeGuard m_life;
};

} // namespace zorvan
