#pragma once

#include "app/keys/key_event.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class FocusNode;
struct KeyPressGuards;

struct AlphaJumpBarInputs
{
    QList<LibraryFirstCharacter> characters;
    // Called with the first item index of the chosen letter.
    std::function<void(int)> onJump;
    bool descending = false;
    // The letter of the first visible item.
    QString currentLetter;
    std::function<void()> onNavigateLeft;
    std::function<void()> onBack;
};

// The focusable letter column beside the browse grid: the letters of the
// library (fewer when a long list does not fit in 20 px slots), a highlight
// moved by Up and Down that jumps 150 ms after the last move, Select to jump
// at once, Left and Back to the grid, taps and drags on the letter under the
// pointer. AlphaJumpBar.qml draws it. UI thread only.
class AlphaJumpBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(QStringList displayed READ displayed NOTIFY lettersChanged)
    Q_PROPERTY(int highlight READ highlight NOTIFY highlightChanged)
    Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY hasFocusChanged)
    Q_PROPERTY(QString current READ currentDisplayed NOTIFY currentChanged)
    Q_PROPERTY(double slotHeight READ slotHeight NOTIFY lettersChanged)
    Q_PROPERTY(double circleDiameter READ circleDiameter NOTIFY lettersChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY lettersChanged)

public:
    static constexpr int slotExtent = 20;
    static constexpr int fixedAlphabetSize = 27;
    static constexpr qint64 debounceMs = 150;

    // `focusNode` is the browse tab's "alpha_jump_bar" node; `guards` may be null.
    AlphaJumpBarState(FocusNode *focusNode, KeyPressGuards *guards, QObject *parent = nullptr);
    ~AlphaJumpBarState() override;

    void setInputs(AlphaJumpBarInputs inputs);
    const AlphaJumpBarInputs &inputs() const { return m_inputs; }
    const AlphaJumpHelper &helper() const { return m_helper; }

    // The layout with the height available (every layout).
    Q_INVOKABLE void layout(double height);
    const QStringList &displayed() const { return m_displayed; }
    int highlight() const { return m_highlight; }
    bool hasFocus() const { return m_hasFocus; }
    QString currentDisplayed() const { return nearestDisplayed(m_inputs.currentLetter); }
    double slotHeight() const;
    double circleDiameter() const;
    double fontSize() const;
    int lastSlotCount() const { return m_lastSlotCount; }

    QString nearestDisplayed(const QString &letter) const;
    int letterIndexFromDy(double dy, double height) const;

    KeyResult handleKey(const AppKeyEvent &event);
    void setHasFocus(bool focused);
    // A tap (or a drag's move) at `dy` of the bar's `height`.
    Q_INVOKABLE void pointerAt(double dy, double height, bool dragging);
    // An accessibility activation of the letter at `index` of the displayed ones.
    Q_INVOKABLE void activateLetter(int index);

Q_SIGNALS:
    void lettersChanged();
    void highlightChanged();
    void hasFocusChanged();
    void currentChanged();

private:
    QVariantList lettersSection() const { return {m_displayed, slotHeight(), circleDiameter(), fontSize()}; }
    QVariantList highlightSection() const { return {m_highlight}; }
    QVariantList hasFocusSection() const { return {m_hasFocus}; }
    QVariantList currentSection() const { return {currentDisplayed()}; }
    void rebuildHelper();
    void updateDisplayed(double height);
    void clampHighlight();
    void debouncedJump();
    void jumpToLetter(const QString &letter);
    void setHighlight(int index);

    // Declared first, so it goes last.
    NotifySections<AlphaJumpBarState> m_sections{
            *this,
            {{&AlphaJumpBarState::lettersSection, &AlphaJumpBarState::lettersChanged},
             {&AlphaJumpBarState::highlightSection, &AlphaJumpBarState::highlightChanged},
             {&AlphaJumpBarState::hasFocusSection, &AlphaJumpBarState::hasFocusChanged},
             {&AlphaJumpBarState::currentSection, &AlphaJumpBarState::currentChanged}}};
    FocusNode *m_focusNode;
    KeyPressGuards *m_guards;
    AlphaJumpBarInputs m_inputs;
    AlphaJumpHelper m_helper;
    QStringList m_displayed;
    int m_lastSlotCount = -1;
    double m_height = 0;
    int m_highlight = 0;
    bool m_hasFocus = false;
    ClockTimer m_debounce;
};

// The thin drag handle at the right edge of the browse grid on phones: shown
// while the grid scrolls or a drag runs, it places its thumb at the current
// letter's share of the items, and a drag jumps letter by letter while the
// letter shows in a bubble; assistive technologies step it one letter at a
// time. AlphaScrollHandle.qml draws it. UI thread only.
class AlphaScrollHandleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(bool shown READ isShown NOTIFY visibilityChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY dragChanged)
    Q_PROPERTY(QString dragLetter READ dragLetter NOTIFY dragChanged)
    Q_PROPERTY(double thumbTop READ thumbTop NOTIFY thumbTopChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY positionChanged)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY positionChanged)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY positionChanged)

public:
    static constexpr double thumbHeight = 44;
    static constexpr qint64 hideDelayMs = 2000;

    explicit AlphaScrollHandleState(QObject *parent = nullptr);
    ~AlphaScrollHandleState() override;

    void setInputs(const QList<LibraryFirstCharacter> &letters, bool descending, const QString &currentLetter,
                   bool show, std::function<void(int)> onJump);
    const AlphaJumpHelper &helper() const { return m_helper; }

    // Shown: the opacity animation runs forward; hidden: in reverse.
    bool isShown() const { return m_shown; }
    bool isDragging() const { return m_dragging; }
    QString dragLetter() const { return m_dragLetter.value_or(QString()); }
    std::optional<double> dragFraction() const { return m_dragFraction; }
    Q_INVOKABLE void setTrackHeight(double height);
    double thumbTop() const;

    Q_INVOKABLE void dragStarted();
    Q_INVOKABLE void dragMoved(double dy);
    Q_INVOKABLE void dragEnded();

    QString accessibleValue() const;
    int letterPosition() const;
    bool canIncrease() const;
    bool canDecrease() const;
    Q_INVOKABLE void step(int delta);

Q_SIGNALS:
    void dragChanged();
    void thumbTopChanged();
    void positionChanged();
    void visibilityChanged();

private:
    QVariantList dragSection() const { return {m_dragging, dragLetter()}; }
    QVariantList thumbTopSection() const { return {thumbTop()}; }
    QVariantList positionSection() const { return {accessibleValue(), canIncrease(), canDecrease()}; }
    void show();
    void scheduleHide();
    void setShown(bool shown);

    // Declared first, so it goes last.
    NotifySections<AlphaScrollHandleState> m_sections{
            *this,
            {{&AlphaScrollHandleState::dragSection, &AlphaScrollHandleState::dragChanged},
             {&AlphaScrollHandleState::thumbTopSection, &AlphaScrollHandleState::thumbTopChanged},
             {&AlphaScrollHandleState::positionSection, &AlphaScrollHandleState::positionChanged}}};
    QList<LibraryFirstCharacter> m_letters;
    bool m_descending = false;
    QString m_currentLetter;
    bool m_showFlag = false;
    std::function<void(int)> m_onJump;
    AlphaJumpHelper m_helper;
    bool m_shown = false;
    ClockTimer m_hideTimer;
    bool m_dragging = false;
    std::optional<QString> m_dragLetter;
    std::optional<double> m_dragFraction;
    double m_trackHeight = 0;
    bool m_hasInputs = false;
};

} // namespace zorvan
