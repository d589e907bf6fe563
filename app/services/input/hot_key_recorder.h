#pragma once

#include "app/keys/key_road.h"
#include "app/models/hot_key.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

// The physical keys that give a modifier, left key first: alt, control, shift
// and meta have a left and a right key (told apart by HID usage), caps lock
// (0x00070039) and fn (0x00000012) one each.
const std::vector<PhysicalKey> &hotKeyModifierKeys(HotKeyModifier modifier);
// The modifier one of whose keys `key` is, if any.
std::optional<HotKeyModifier> modifierOfKey(PhysicalKey key);

// The key caps of a hot key: each modifier's first key, then the main key.
QStringList hotKeyDisplayLabels(const HotKey &hotKey);
// The caps joined by " + ".
QString formatHotKeyDisplay(const HotKey &hotKey);

// Captures a hot key from the hardware keyboard for the shortcut settings.
// While recording it takes every real key-down and repeat before any focus
// node sees it (Back keys and key-ups pass on): the hot key shown becomes the
// event's key with the modifiers held now (alt, caps lock, control, fn, meta,
// shift), a modifier key alone waits for more, and any other key is recorded
// and handed to `onRecorded`; a Select key also arms the Select key-up
// suppressor, so its release does not press the focused control.
// UI thread only; stops listening when destroyed.
class HotKeyRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ isRecording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY hotKeyChanged)

public:
    HotKeyRecorder(KeyRoad &road, std::optional<HotKey> initial, std::function<void(const HotKey &)> onRecorded,
                   QObject *parent = nullptr);
    ~HotKeyRecorder() override;

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);
    const std::optional<HotKey> &hotKey() const { return m_hotKey; }
    // Shows `hotKey` (none: nothing) in place of what was shown.
    void setHotKey(std::optional<HotKey> hotKey);
    QStringList labels() const { return m_hotKey ? hotKeyDisplayLabels(*m_hotKey) : QStringList(); }

    // The hardware key handler; true when it took the event.
    bool handleKeyEvent(const AppKeyEvent &event);

Q_SIGNALS:
    void recordingChanged();
    void hotKeyChanged();

private:
    QPointer<KeyRoad> m_road;
    int m_handlerId = 0;
    std::optional<HotKey> m_hotKey;
    std::function<void(const HotKey &)> m_onRecorded;
    // The physical keys held now, from the events this recorder saw.
    QSet<quint32> m_pressed;
    bool m_recording = false;
};

} // namespace zorvan
