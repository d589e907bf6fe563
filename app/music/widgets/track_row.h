#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class FocusableWrapperState;
class MusicPlaybackService;

// The second line of a track row: the track artist, none when empty; shown
// always with `showArtist`, else only when it differs from the album artist.
std::optional<QString> trackRowArtistLine(const MediaItem &track, bool showArtist);
// "m:ss" or "h:mm:ss" of a known duration, else empty.
QString trackRowLength(const MediaItem &track);

// One track in a list (TrackRow.qml): a leading track number or equalizer,
// the title with the artist line, the length, the download status and a
// trailing button, in two D-pad columns (0 the row, 1 the trailing button).
// The row is current when `isCurrent` is given and says so, else when the
// service's current track has the row's global key; it tells only changes of
// that answer and of the service's playing flag. UI thread only.
class TrackRowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the list that shows the row")
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString artistLine READ artistLine NOTIFY itemChanged)
    Q_PROPERTY(bool hasArtistLine READ hasArtistLine NOTIFY itemChanged)
    Q_PROPERTY(QString length READ length NOTIFY itemChanged)
    Q_PROPERTY(QString trackNumber READ trackNumber NOTIFY itemChanged)
    Q_PROPERTY(QString globalKey READ globalKey NOTIFY itemChanged)
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusChanged)
    Q_PROPERTY(int focusedColumn READ focusedColumn NOTIFY focusChanged)
    Q_PROPERTY(bool isFirst READ isFirst NOTIFY optionsChanged)
    Q_PROPERTY(bool isLast READ isLast NOTIFY optionsChanged)
    Q_PROPERTY(bool dimmed READ dimmed NOTIFY optionsChanged)
    Q_PROPERTY(bool showTrackNumber READ showTrackNumber NOTIFY optionsChanged)
    Q_PROPERTY(bool showDownloadStatus READ showDownloadStatus NOTIFY optionsChanged)
    Q_PROPERTY(bool enableContextMenu READ enableContextMenu NOTIFY optionsChanged)
    Q_PROPERTY(int trailingIcon READ trailingIcon NOTIFY optionsChanged)

public:
    // The vertical "more" icon of the rounded icon font.
    static constexpr int defaultTrailingIcon = 0xE5D4;

    struct Options
    {
        bool isFirst = false;
        bool isLast = false;
        bool showArtist = false;
        std::optional<bool> isCurrent;
        bool dimmed = false;
        bool showTrackNumber = false;
        bool showDownloadStatus = false;
        bool enableContextMenu = false;
        std::optional<int> trailingIcon;
    };
    struct Hooks
    {
        std::function<void()> onTap;
        std::function<void(const MediaItem &)> onItemChanged;
        std::function<void()> onNavigateUp;
        std::function<void()> onBack;
        std::function<void(bool)> onFocusChange;
        std::function<void()> onTrailingPressed;
        // Opens the item's menu at a global point, or centred on the element
        // when none; given by the host when the row has a menu.
        std::function<void(const MediaItem &, std::optional<QPointF>)> openContextMenu;
    };

    TrackRowState(MediaItem item, MusicPlaybackService *service, Options options, Hooks hooks,
                  QObject *parent = nullptr);
    ~TrackRowState() override;

    const MediaItem &item() const { return m_item; }
    void setItem(MediaItem item);
    void setOptions(Options options);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Options &options() const { return m_options; }

    QString title() const { return m_item.title().value_or(QString()); }
    QString artistLine() const { return trackRowArtistLine(m_item, m_options.showArtist).value_or(QString()); }
    bool hasArtistLine() const { return trackRowArtistLine(m_item, m_options.showArtist).has_value(); }
    QString length() const { return trackRowLength(m_item); }
    QString trackNumber() const;
    QString globalKey() const { return m_item.globalKey(); }
    bool isCurrent() const { return m_isCurrent; }
    bool isPlaying() const { return m_isPlaying; }
    bool isFocused() const { return m_focused; }
    int focusedColumn() const { return m_column; }
    bool isFirst() const { return m_options.isFirst; }
    bool isLast() const { return m_options.isLast; }
    bool dimmed() const { return m_options.dimmed; }
    bool showTrackNumber() const { return m_options.showTrackNumber; }
    bool showDownloadStatus() const { return m_options.showDownloadStatus; }
    bool enableContextMenu() const { return m_options.enableContextMenu; }
    int trailingIcon() const { return m_options.trailingIcon.value_or(defaultTrailingIcon); }

    // The key rules of the row's focus element, in order: Back (with onBack),
    // Select, Up, the columns; everything else is left to the traversal.
    KeyResult handleKey(const AppKeyEvent &event);
    void setFocused(bool focused);

    // The view hands over the row's focus element: its keys and focus
    // changes come here.
    Q_INVOKABLE void attach(zorvan::FocusableWrapperState *wrapper);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void trailingPressed();
    // Where the pointer went down (global), for the menu of a long press.
    Q_INVOKABLE void rememberPress(QPointF globalPoint) { m_lastPress = globalPoint; }
    // A long press or a secondary click at the remembered press position.
    Q_INVOKABLE void openMenuAtPress();
    // Centred on the element (a key, or the trailing button).
    Q_INVOKABLE void openMenuCentred();

Q_SIGNALS:
    void itemChanged();
    void playbackChanged();
    void focusChanged();
    void optionsChanged();

private:
    void followService();
    void openMenu(std::optional<QPointF> at);
    void setColumn(int column);

    MediaItem m_item;
    QPointer<MusicPlaybackService> m_service;
    Options m_options;
    Hooks m_hooks;
    QMetaObject::Connection m_serviceConnection;
    QPointer<FocusableWrapperState> m_wrapper;
    bool m_isCurrent = false;
    bool m_isPlaying = false;
    bool m_focused = false;
    int m_column = 0;
    std::optional<QPointF> m_lastPress;
};

// The music screens' header (MusicDetailHeader.qml): from 600 wide a row
// with the cover at 180, below it a column with the cover at the given size.
class MusicDetailHeaderLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(double coverSize MEMBER m_coverSize NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(double coverEdge READ coverEdge NOTIFY changed)

public:
    static constexpr double wideFrom = 600;
    static constexpr double wideCover = 180;

    using QObject::QObject;
    double availableWidth() const { return m_width; }
    void setAvailableWidth(double width);
    bool wide() const { return m_width >= wideFrom; }
    double coverEdge() const { return wide() ? wideCover : m_coverSize; }

Q_SIGNALS:
    void changed();

private:
    double m_width = 0;
    double m_coverSize = 200;
};

// One action of the album and artist screens' action bar.
struct MusicAction
{
    QString id;
    // The icon of the rounded icon font; 0 for the play button and for the
    // actions that bring their own look.
    int icon = 0;
    // "common.shuffle", "music.instantMix"; empty when the action brings its own.
    QString tooltipKey;
    std::function<void()> onPressed;
};

// The ordered actions: play, shuffle, instant mix (when given), then the
// download and trailing actions (when given), each with its own id.
QList<MusicAction> buildMusicActions(std::function<void()> onInstantMix, std::function<void()> onPlay,
                                     std::function<void()> onShuffle, std::optional<MusicAction> download = {},
                                     std::optional<MusicAction> trailing = {});

} // namespace zorvan
