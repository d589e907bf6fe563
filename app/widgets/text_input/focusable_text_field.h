#pragma once

#include "app/widgets/text_input/focusable_text_input_host.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

// Lets only the characters that `character` (a pattern for one character,
// "[0-9a-fA-F]") matches into an edit; the caret and selection move with the
// characters that stay. An invalid pattern lets nothing through.
TextInputFormatter allowedCharactersFormatter(const QString &character);

// The C++ side of FocusableTextField.qml: the field's focus node, its text
// controller (given, or its own) and the host that decides, in the TV layout,
// whether Select opens the TV keyboard or switches the platform's text input
// on (the editor stays read-only until then), and how arrows leave the field.
// Its signals are the field's callbacks: a handler connected in QML is a
// callback given (navigateDown replaces the focus move down, submitted is
// what Enter and the keyboard's Done run, ...). UI thread only.
class FocusableTextFieldBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString text READ text NOTIFY textEdited)
    Q_PROPERTY(bool multiline MEMBER m_multiline NOTIFY linesChanged)
    Q_PROPERTY(int maxLines MEMBER m_maxLines NOTIFY linesChanged)
    // At most this many characters, typed or from the TV keyboard; 0: no limit.
    Q_PROPERTY(int maxLength MEMBER m_maxLength NOTIFY charactersChanged)
    // The characters an edit may put in: a pattern for one character
    // ("[0-9a-fA-F]"); empty lets every character in. The TV keyboard's other
    // characters are dropped, the editor refuses them.
    Q_PROPERTY(QString allowedCharacters READ allowedCharacters WRITE setAllowedCharacters NOTIFY charactersChanged)
    // The editor's check of its whole text against `allowedCharacters`.
    Q_PROPERTY(QRegularExpression editorPattern READ editorPattern NOTIFY charactersChanged)
    Q_PROPERTY(bool obscureText MEMBER m_obscureText NOTIFY keyboardKindChanged)
    // The TV keyboard offers digits (a number field).
    Q_PROPERTY(bool numeric MEMBER m_numeric NOTIFY keyboardKindChanged)
    Q_PROPERTY(QString hintText MEMBER m_hintText NOTIFY labelsChanged)
    Q_PROPERTY(QString labelText MEMBER m_labelText NOTIFY labelsChanged)
    Q_PROPERTY(InputAction textInputAction MEMBER m_action NOTIFY submitChanged)
    Q_PROPERTY(Presentation tvPresentation MEMBER m_presentation NOTIFY tvKeyboardChanged)
    Q_PROPERTY(AutoOpen tvAutoOpen MEMBER m_autoOpen NOTIFY tvKeyboardChanged)
    // Off: Enter and Done do not submit (a multiline field moves on instead).
    Q_PROPERTY(bool submitEnabled MEMBER m_submitEnabled NOTIFY submitChanged)
    // Asks for the focus once, after the frame that first shows the field.
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY autofocusChanged)
    // The editor takes no typing of its own: the TV keyboard edits, or the
    // platform input is not switched on yet.
    Q_PROPERTY(bool editorReadOnly READ editorReadOnly NOTIFY stateChanged)
    Q_PROPERTY(bool usesTvKeyboard READ usesTvKeyboard NOTIFY stateChanged)
    Q_PROPERTY(bool keyboardOpen READ keyboardOpen NOTIFY stateChanged)

public:
    enum class InputAction { done, search, next, previous, go, send, newline };
    Q_ENUM(InputAction)
    enum class Presentation { automatic, platform, inAppOverlay };
    Q_ENUM(Presentation)
    enum class AutoOpen { automatic, afterFirstFocus, never };
    Q_ENUM(AutoOpen)

    explicit FocusableTextFieldBase(QQuickItem *parent = nullptr);
    ~FocusableTextFieldBase() override;

    TextEditingController *controller() const { return m_controller; }
    QString allowedCharacters() const { return m_allowedCharacters; }
    void setAllowedCharacters(const QString &character);
    QRegularExpression editorPattern() const { return m_editorPattern; }
    void setController(TextEditingController *controller);
    QString text() const { return m_controller->text(); }
    bool editorReadOnly() const;
    bool usesTvKeyboard() const { return m_host && m_host->hasTvKeyboard(); }
    bool keyboardOpen() const { return m_host && m_host->isKeyboardOpen(); }
    FocusableTextInputHost *host() const { return m_host.get(); }

    // Enter in the editor (the platform's editing complete).
    Q_INVOKABLE void editingFinished();
    // A tap on the field: the TV keyboard or the platform input.
    Q_INVOKABLE void tapped();
    Q_INVOKABLE bool requestFocus();

Q_SIGNALS:
    void controllerChanged();
    // The field's configuration, by section; each change reaches the input host.
    void linesChanged();
    void charactersChanged();
    void keyboardKindChanged();
    void labelsChanged();
    void submitChanged();
    void tvKeyboardChanged();
    void autofocusChanged();
    void stateChanged();
    void textEdited(const QString &text);
    void submitted(const QString &text);
    void editingComplete();
    void confirm();
    void back();
    void navigateUp();
    void navigateDown();
    void navigateLeft();
    void navigateRight();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    bool connected(void (FocusableTextFieldBase::*signal)()) const;
    TextInputFieldParams buildParams();
    void ensureHost();
    void autofocusOnce();
    void controllerTextChanged();
    // Hands the configuration to the input host, once there is one.
    void pushParams();

    TextEditingController m_ownController;
    QPointer<TextEditingController> m_controller;
    std::unique_ptr<FocusableTextInputHost> m_host;
    QString m_lastText;
    bool m_multiline = false;
    int m_maxLines = 0;
    int m_maxLength = 0;
    QString m_allowedCharacters;
    QRegularExpression m_editorPattern;
    bool m_obscureText = false;
    bool m_numeric = false;
    QString m_hintText;
    QString m_labelText;
    InputAction m_action = InputAction::done;
    Presentation m_presentation = Presentation::automatic;
    AutoOpen m_autoOpen = AutoOpen::automatic;
    bool m_submitEnabled = true;
    bool m_complete = false;
    bool m_autofocus = false;
    bool m_autofocusAsked = false;
};

} // namespace zorvan
