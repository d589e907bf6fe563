#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/keys/key_event.h"
#include "app/theme/mono_tokens.h"
#include "app/utils/enum_traits.h"

#include <QColor>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zorvan {

class FocusManager;

// One arrow press of a slider: (max - min) / divisions with divisions, else 5%.
qreal sliderStep(qreal min, qreal max, int divisions);

// The arrow keys of a focusable slider, on the wrapper `target` around it:
// Left and Right move the value by one step on key-down and repeat (clamped,
// reported through `moved` every time) and swallow their key-up; Select's
// key-down runs `selectPressed` when `handlesSelect`.
class FocusableSliderKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::FocusableWrapperState *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal value MEMBER m_value NOTIFY valueChanged)
    Q_PROPERTY(qreal from MEMBER m_from NOTIFY fromChanged)
    Q_PROPERTY(qreal to MEMBER m_to NOTIFY toChanged)
    Q_PROPERTY(int divisions MEMBER m_divisions NOTIFY divisionsChanged)
    Q_PROPERTY(bool handlesSelect MEMBER m_handlesSelect NOTIFY handlesSelectChanged)

public:
    using QObject::QObject;
    FocusableWrapperState *target() const { return m_target; }
    void setTarget(FocusableWrapperState *target);
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void targetChanged();
    void valueChanged();
    void fromChanged();
    void toChanged();
    void divisionsChanged();
    void handlesSelectChanged();
    void moved(qreal value);
    void selectPressed();

private:
    QPointer<FocusableWrapperState> m_target;
    qreal m_value = 0;
    qreal m_from = 0;
    qreal m_to = 1;
    int m_divisions = 0;
    bool m_handlesSelect = false;
};

// One action of a FocusableActionBar. An action QML gives no `onPressed`, or
// whose `enabled` it sets to false, is disabled.
class FocusableAction : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int icon MEMBER m_icon NOTIFY iconChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)
    Q_PROPERTY(qreal fill MEMBER m_fill NOTIFY fillChanged)
    Q_PROPERTY(qreal size MEMBER m_size NOTIFY sizeChanged)
    Q_PROPERTY(QString actionId MEMBER m_id NOTIFY actionIdChanged)
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY autofocusChanged)
    Q_PROPERTY(QString tooltip MEMBER m_tooltip NOTIFY tooltipChanged)
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY spacingChanged)
    Q_PROPERTY(bool expand MEMBER m_expand NOTIFY expandChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // A download state an action's button may draw in place of its icon: the
    // queueing spinner or the downloading ring (the list pages hand it as
    // `badge`, with `fraction`).
    enum class Badge { none, spinner, progress };
    Q_ENUM(Badge)

    using QObject::QObject;
    bool isEnabled() const;
    void setEnabled(bool enabled);
    void classBegin() override {}
    // QML's handlers are connected by now: `enabled` can be read.
    void componentComplete() override { Q_EMIT enabledChanged(); }

Q_SIGNALS:
    void iconChanged();
    void colorChanged();
    void fillChanged();
    void sizeChanged();
    void actionIdChanged();
    void autofocusChanged();
    void tooltipChanged();
    void spacingChanged();
    void expandChanged();
    void enabledChanged();
    void pressed();

private:
    int m_icon = 0;
    QColor m_color;
    qreal m_fill = 1;
    qreal m_size = 24;
    QString m_id;
    bool m_autofocus = false;
    QString m_tooltip;
    qreal m_spacing = -1; // the bar's
    bool m_expand = false;
    bool m_enabled = true;
};

// The key and focus rules of a row of actions (FocusableActionBar.qml): Left
// and Right move between enabled actions, Left at the first runs
// `navigateLeft` (or is swallowed), Right at the last is swallowed; Up and Down
// go to the bar's handlers or the default traversal; Back to `back` when
// given. `rowFocused` says whether some action has the focus;
// `rowFocusChanged` tells only its changes.
class FocusableActionBarState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool rowFocused READ isRowFocused NOTIFY rowFocusedChanged)

public:
    explicit FocusableActionBarState(QQuickItem *parent = nullptr);

    // The view hands over the wrapper it made for `action` at `index`.
    Q_INVOKABLE void attachAction(int index, zorvan::FocusableAction *action, zorvan::FocusableWrapperState *wrapper);
    Q_INVOKABLE void detachAction(int index);
    // Focuses the first enabled action.
    Q_INVOKABLE bool requestFocusOnFirst();
    bool isRowFocused() const { return m_rowFocused; }
    std::optional<int> nextEnabledIndex(int index) const;
    std::optional<int> previousEnabledIndex(int index) const;

Q_SIGNALS:
    void rowFocusedChanged();
    void rowFocusChanged(bool focused);
    void navigateUp();
    void navigateDown();
    void navigateLeft();
    void back();

private:
    struct Slot
    {
        QPointer<FocusableAction> action;
        QPointer<FocusableWrapperState> wrapper;
        bool enabled() const;
    };
    KeyResult handleKey(int index, const AppKeyEvent &event);
    void updateRowFocus();
    bool given(void (FocusableActionBarState::*signal)()) const;
    FocusManager *manager() const;

    std::vector<Slot> m_slots;
    bool m_rowFocused = false;
};

// The colours of a tab chip, first matching row: selected and focused (in
// keyboard mode) is the primary colour mixed 25% toward the surface; focused
// is the primary colour; selected on a TV the primary too; selected elsewhere
// the text colour at 22%; unselected 8% (70% text) off a TV, the secondary
// container at 38% on one.
class TabChipColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected MEMBER m_selected NOTIFY selectedChanged)
    Q_PROPERTY(bool focusedInKeyboardMode MEMBER m_focused NOTIFY focusedInKeyboardModeChanged)
    Q_PROPERTY(bool tv MEMBER m_tv NOTIFY tvChanged)
    Q_PROPERTY(QColor primary MEMBER m_primary NOTIFY primaryChanged)
    Q_PROPERTY(QColor onPrimary MEMBER m_onPrimary NOTIFY onPrimaryChanged)
    Q_PROPERTY(QColor surface MEMBER m_surface NOTIFY surfaceChanged)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface NOTIFY onSurfaceChanged)
    Q_PROPERTY(QColor secondaryContainer MEMBER m_secondaryContainer NOTIFY secondaryContainerChanged)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER m_onSecondaryContainer NOTIFY onSecondaryContainerChanged)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor label READ label NOTIFY colorsChanged)

public:
    // Every input's signal also tells colorsChanged.
    explicit TabChipColors(QObject *parent = nullptr);
    QColor background() const;
    QColor label() const;

Q_SIGNALS:
    void selectedChanged();
    void focusedInKeyboardModeChanged();
    void tvChanged();
    void primaryChanged();
    void onPrimaryChanged();
    void surfaceChanged();
    void onSurfaceChanged();
    void secondaryContainerChanged();
    void onSecondaryContainerChanged();
    void colorsChanged();

private:
    bool m_selected = false;
    bool m_focused = false;
    bool m_tv = false;
    QColor m_primary, m_onPrimary, m_surface, m_onSurface, m_secondaryContainer, m_onSecondaryContainer;
};

ZORVAN_ENUM(BackButtonStyle, circular, plain, video)

// The colours of the app bar's back button by its look ("circular", "plain",
// "video": QML names it by its stored name) and the theme.
class BackButtonColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString style READ styleName WRITE setStyleName NOTIFY styleChanged)
    Q_PROPERTY(bool dark MEMBER m_dark NOTIFY darkChanged)
    Q_PROPERTY(QColor icon READ icon NOTIFY colorsChanged)
    Q_PROPERTY(QColor rest READ rest NOTIFY colorsChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY colorsChanged)

public:
    // The style's and the theme's signals also tell colorsChanged.
    explicit BackButtonColors(QObject *parent = nullptr);
    BackButtonStyle style() const { return m_style; }
    void setStyle(BackButtonStyle style);
    QString styleName() const;
    // An unknown name keeps the circular look.
    void setStyleName(const QString &name);
    QColor icon() const;
    QColor rest() const;
    QColor hover() const;

Q_SIGNALS:
    void styleChanged();
    void darkChanged();
    void colorsChanged();

private:
    BackButtonStyle m_style = BackButtonStyle::circular;
    bool m_dark = true;
};

// What the app bar's back button does: `press` runs `pressed`, or pops the
// nearest route when `popsRoute`; Space on its wrapper presses it on key-down
// and swallows the rest of its press.
class AppBarBackButtonAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::FocusableWrapperState *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool popsRoute MEMBER m_popsRoute NOTIFY popsRouteChanged)

public:
    using QObject::QObject;
    FocusableWrapperState *target() const { return m_target; }
    void setTarget(FocusableWrapperState *target);
    Q_INVOKABLE void press();

Q_SIGNALS:
    void targetChanged();
    void popsRouteChanged();
    void pressed();

private:
    QPointer<FocusableWrapperState> m_target;
    bool m_popsRoute = true;
};

} // namespace zorvan
