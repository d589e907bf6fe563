/*
 * Records a hot key from real key events and turns hot keys into display labels. The recorder
 * follows which physical keys are down at all times, but builds a hot key only while recording,
 * from the pressed key and the modifiers held with it. One modifier table serves the recording,
 * the lookup and the labels, so the three agree on which keys make up a modifier.
 */
#include "app/services/input/hot_key_recorder.h"

#include "app/keys/key_classification.h"
#include "app/services/input/keyboard_shortcuts_service.h"

#include <algorithm>
#include <array>

namespace zorvan {

namespace {

// The modifiers in the order a recorded hot key lists them.
constexpr std::array recordingOrder = {HotKeyModifier::alt, HotKeyModifier::capsLock, HotKeyModifier::control,
                                       HotKeyModifier::fn,  HotKeyModifier::meta,     HotKeyModifier::shift};

} // namespace

// The returned lists are static, so the references stay valid. The order within a list matters:
// hotKeyDisplayLabels shows the first key.
const std::vector<PhysicalKey> &hotKeyModifierKeys(HotKeyModifier modifier)
{
    using K = PhysicalKey;
    // The right-hand usage is the left-hand one plus 4, as with 0xe2 and 0xe6 here.
    static const std::vector<PhysicalKey> alt{K::keyboard(0xe2), K::keyboard(0xe6)};
    static const std::vector<PhysicalKey> control{K::keyboard(0xe0), K::keyboard(0xe4)};
    static const std::vector<PhysicalKey> shift{K::keyboard(0xe1), K::keyboard(0xe5)};
    static const std::vector<PhysicalKey> meta{K::keyboard(0xe3), K::keyboard(0xe7)};
    static const std::vector<PhysicalKey> capsLock{K::capsLock()};
    // Fn has a usage of its own below the keyboard page (keyboards without it never send it).
    static const std::vector<PhysicalKey> fn{PhysicalKey{0x00000012}};
    switch (modifier) {
    case HotKeyModifier::alt:
        return alt;
    case HotKeyModifier::control:
        return control;
    case HotKeyModifier::shift:
        return shift;
    case HotKeyModifier::meta:
        return meta;
    case HotKeyModifier::capsLock:
        return capsLock;
    case HotKeyModifier::fn:
        return fn;
    }
    return fn;
}

std::optional<HotKeyModifier> modifierOfKey(PhysicalKey key)
{
    for (const HotKeyModifier modifier : recordingOrder) {
        const auto &keys = hotKeyModifierKeys(modifier);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return modifier;
    }
    return std::nullopt;
}

QStringList hotKeyDisplayLabels(const HotKey &hotKey)
{
    QStringList labels;
    // Left and right are not told apart in the labels: a hot key made with right Shift shows the
    // left key's cap.
    for (const HotKeyModifier modifier : hotKey.modifiers)
        labels << physicalKeyLabel(hotKeyModifierKeys(modifier).front());
    labels << physicalKeyLabel(hotKey.key);
    return labels;
}

QString formatHotKeyDisplay(const HotKey &hotKey)
{
    return hotKeyDisplayLabels(hotKey).join(QStringLiteral(" + "));
}

HotKeyRecorder::HotKeyRecorder(KeyRoad &road, std::optional<HotKey> initial,
                               std::function<void(const HotKey &)> onRecorded, QObject *parent)
    : QObject(parent), m_road(&road), m_hotKey(std::move(initial)), m_onRecorded(std::move(onRecorded))
{
    // The handler captures this, so the id is kept for the destructor to remove it.
    m_handlerId = road.addHardwareKeyHandler([this](const AppKeyEvent &event) { return handleKeyEvent(event); });
}

HotKeyRecorder::~HotKeyRecorder()
{
    // Null if the road was destroyed first; its handlers went with it.
    if (m_road)
        m_road->removeHardwareKeyHandler(m_handlerId);
}

void HotKeyRecorder::setRecording(bool recording)
{
    // Setting the same value emits nothing, which keeps a two-way property binding from looping.
    if (recording == m_recording)
        return;
    m_recording = recording;
    Q_EMIT recordingChanged();
}

void HotKeyRecorder::setHotKey(std::optional<HotKey> hotKey)
{
    m_hotKey = std::move(hotKey);
    Q_EMIT hotKeyChanged();
}

bool HotKeyRecorder::handleKeyEvent(const AppKeyEvent &event)
{
    // Done before the recording check, so a modifier already down when recording starts still
    // counts. Events with usage 0 are left out, as unidentified keys would all share one entry.
    if (event.physicalKey != 0) {
        if (event.isUp())
            m_pressed.remove(event.physicalKey);
        else
            m_pressed.insert(event.physicalKey);
    }
    if (!m_recording || isBackKey(event.logicalKey) || event.isUp())
        return false;
    const PhysicalKey key{event.physicalKey};
    HotKey recorded{.key = key, .modifiers = {}};
    for (const HotKeyModifier modifier : recordingOrder) {
        const auto &keys = hotKeyModifierKeys(modifier);
        // A modifier is not listed as modifying itself. Left Shift pressed with Control held gives
        // the key Shift with Control alone, even if right Shift is down too.
        const bool own = std::find(keys.begin(), keys.end(), key) != keys.end();
        const bool held = std::any_of(keys.begin(), keys.end(),
                                      [this](PhysicalKey k) { return m_pressed.contains(k.usbHidUsage); });
        // The order comes from recordingOrder, not from the presses: Shift, then Control, then K
        // is recorded as Control, Shift and K.
        if (held && !own)
            recorded.modifiers.push_back(modifier);
    }
    m_hotKey = recorded;
    Q_EMIT hotKeyChanged();
    // A modifier alone waits for the key it modifies.
    if (modifierOfKey(key))
        return true;
    if (isSelectKey(event.logicalKey) && m_road)
        m_road->suppressSelectUntilKeyUp();
    // Recording stays on after this until setRecording(false) is called. The callback gets the
    // local copy, so a setHotKey call inside it does not alter its argument.
    if (m_onRecorded)
        m_onRecorded(recorded);
    return true;
}

} // namespace zorvan
