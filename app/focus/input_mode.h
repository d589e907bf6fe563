#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// Whether the user steers with keys (focus is drawn) or with a pointer.
enum class InputMode { keyboard, pointer };

// The window's input mode: a key that asks for focus navigation, or any
// gamepad or remote input, switches to keyboard mode; a pointer press or
// movement switches back. Focus chrome is drawn only in keyboard mode.
class InputModeTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, owned by its focus manager")
    Q_PROPERTY(bool keyboardMode READ isKeyboardMode NOTIFY modeChanged)

public:
    // Starts in keyboard mode on a TV, else in pointer mode.
    explicit InputModeTracker(bool tvMode, QObject *parent = nullptr);

    InputMode mode() const { return m_mode; }
    bool isKeyboardMode() const { return m_mode == InputMode::keyboard; }
    void setMode(InputMode mode);
    // Input that is neither pointer nor keyboard (gamepad, remotes) steers by focus.
    void reportNonPointerInput() { setMode(InputMode::keyboard); }

Q_SIGNALS:
    void modeChanged();

private:
    InputMode m_mode;
};

} // namespace zorvan
