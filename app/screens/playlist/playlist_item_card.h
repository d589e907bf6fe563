#pragma once

#include "app/media/items/media_item.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The second line of a playlist row: "S1E3 - Title" for an episode, the year
// (with a Plex edition) for a movie, artist · album for a track, else the
// kind's name.
QString playlistItemSubtitle(const i18n::Translations &texts, const MediaItem &item);
// The placeholder glyph of a row's poster by kind.
int playlistItemFallbackIcon(MediaKind kind);

// One entry of an editable playlist as a row (PlaylistItemCard.qml): drag
// handle, poster with the watched badge, title and subtitle, duration and a
// remove button, the D-pad focus on the row or its handle or remove button,
// and the row being moved. It holds no playlist logic: the list hands in the
// entry (with its freshest watch state), the inputs and the actions, and sets
// the focus record, which changes the row only when one of its three values
// changes. UI thread only.
class PlaylistItemCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the playlist's list")
    Q_PROPERTY(QString title READ title NOTIFY labelsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY labelsChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY labelsChanged)
    Q_PROPERTY(QString posterPath READ posterPath NOTIFY posterChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY posterChanged)
    Q_PROPERTY(bool squarePoster READ squarePoster NOTIFY posterChanged)
    Q_PROPERTY(int fallbackIcon READ fallbackIcon NOTIFY posterChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY watchStateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY watchStateChanged)
    Q_PROPERTY(int index READ index NOTIFY inputsChanged)
    Q_PROPERTY(bool dragHandleShown READ dragHandleShown NOTIFY inputsChanged)
    Q_PROPERTY(bool removeEnabled READ removeEnabled NOTIFY inputsChanged)
    Q_PROPERTY(QString removeTooltip READ removeTooltip CONSTANT)
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY focusChanged)
    // -1 when the row is not focused.
    Q_PROPERTY(int focusedColumn READ focusedColumnValue NOTIFY focusChanged)
    Q_PROPERTY(bool isMoving READ isMoving NOTIFY focusChanged)
    Q_PROPERTY(int handleIcon READ handleIcon NOTIFY focusChanged)

public:
    struct Inputs
    {
        int index = 0;
        bool dragHandleShown = false;
        std::function<void()> onRemove; // none: the button is disabled
        std::function<void()> onTap;
        std::function<void()> onContextMenu;
    };
    struct FocusRecord
    {
        bool isFocused = false;
        std::optional<int> focusedColumn;
        bool isMoving = false;
        bool operator==(const FocusRecord &) const = default;
    };

    PlaylistItemCardState(const i18n::Translations &texts, MediaItem entry, QObject *parent = nullptr);

    const MediaItem &entry() const { return m_entry; }
    void setEntry(MediaItem entry);
    void setInputs(Inputs inputs);
    // The row's inputs already hold for `index` with these edit rights.
    bool hasInputs(int index, bool editable) const
    {
        return m_inputs.index == index && m_inputs.dragHandleShown == editable && bool(m_inputs.onRemove) == editable
                && bool(m_inputs.onTap);
    }
    // False when the record is unchanged (nothing is redrawn).
    bool setFocusRecord(FocusRecord record);
    const FocusRecord &focusRecord() const { return m_focus; }

    QString title() const { return m_entry.displayTitle(); }
    QString subtitle() const;
    QString duration() const;
    QString posterPath() const;
    QString serverId() const { return m_entry.serverId().value_or(QString()); }
    bool squarePoster() const;
    int fallbackIcon() const { return playlistItemFallbackIcon(m_entry.kind()); }
    bool watched() const { return m_entry.isWatched(); }
    double progress() const;
    int index() const { return m_inputs.index; }
    bool dragHandleShown() const { return m_inputs.dragHandleShown; }
    bool removeEnabled() const { return bool(m_inputs.onRemove); }
    QString removeTooltip() const;
    bool isFocused() const { return m_focus.isFocused; }
    int focusedColumnValue() const { return m_focus.focusedColumn.value_or(-1); }
    bool isMoving() const { return m_focus.isMoving; }
    // Swap up and down while moving, else the drag indicator.
    int handleIcon() const { return m_focus.isMoving ? 0xE8D5 : 0xE945; }

    Q_INVOKABLE void tap();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void openContextMenu();

Q_SIGNALS:
    // A new entry emits all three.
    void labelsChanged();
    void posterChanged();
    void watchStateChanged();
    void inputsChanged();
    void focusChanged();

private:
    const i18n::Translations &m_texts;
    MediaItem m_entry;
    Inputs m_inputs;
    FocusRecord m_focus;
};

} // namespace zorvan
