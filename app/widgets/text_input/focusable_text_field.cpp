/*
 * Turns a QML text field's properties and connected signals into the parameters a
 * FocusableTextInputHost works from, and passes the field's taps, Enter and focus requests on. The
 * host is made once the component is complete and the item is in a window, whichever comes last;
 * until then property changes wait in the members. After that a configuration signal, a new
 * controller or a change of the enabled state builds the parameters afresh and hands them over.
 * Text travels the other way, from the controller's valueChanged to textEdited. The character
 * filter goes along as a formatter.
 */
#include "app/widgets/text_input/focusable_text_field.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/navigator.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"

#include <QMetaMethod>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace zorvan {

namespace {

QRegularExpression oneCharacter(const QString &character)
{
    // Anchored, so the pattern has to match the whole character: unanchored, "[0-9]*" would find
    // an empty match in "x" and let it in.
    return QRegularExpression(QRegularExpression::anchoredPattern(character));
}

} // namespace

TextInputFormatter allowedCharactersFormatter(const QString &character)
{
    const QRegularExpression allowed = oneCharacter(character);
    return [allowed](const TextEditingValue &, const TextEditingValue &newValue) {
        QString kept;
        kept.reserve(newValue.text.size());
        // keptBefore[i]: how many of the first i characters stay.
        std::vector<int> keptBefore(size_t(newValue.text.size()) + 1, 0);
        // Tests one UTF-16 unit at a time and notes the running count. For "a1b2" and "[0-9]" the
        // text kept is "12" and keptBefore is 0, 0, 1, 1, 2, so a caret at 3 (after "b") moves to
        // 1 (after "1").
        for (qsizetype i = 0; i < newValue.text.size(); ++i) {
            const QChar c = newValue.text.at(i);
            const bool stays = allowed.isValid() && allowed.match(QString(c)).hasMatch();
            if (stays)
                kept.append(c);
            keptBefore[size_t(i) + 1] = int(kept.size());
        }
        // Nothing was dropped, so the positions hold as they are.
        if (kept.size() == newValue.text.size())
            return newValue;
        const auto move = [&keptBefore](TextRange range) {
            if (!range.isValid())
                return range;
            const auto at = [&keptBefore](int position) {
                // keptBefore has one entry more than the text has units, so a caret at the very
                // end has an entry too; positions beyond either end are clamped to it.
                return keptBefore[size_t(std::clamp<int>(position, 0, int(keptBefore.size()) - 1))];
            };
            return TextRange{at(range.start), at(range.end)};
        };
        TextRange composing = move(newValue.composing);
        // When all the composing characters were dropped, both ends land on the same position; the
        // range is then cleared instead of staying as an empty composition.
        if (composing.isValid() && composing.isCollapsed())
            composing = TextRange{};
        return TextEditingValue{kept, move(newValue.selection), composing};
    };
}

FocusableTextFieldBase::FocusableTextFieldBase(QQuickItem *parent) : QQuickItem(parent), m_controller(&m_ownController)
{
    setFlag(ItemIsFocusScope);
    connect(&m_ownController, &TextEditingController::valueChanged, this,
            &FocusableTextFieldBase::controllerTextChanged);
    // A property declared with MEMBER has no setter to hook into, so its NOTIFY signal is what
    // triggers the push. A new property needs its signal in this list to reach the host;
    // controllerChanged is left out because setController() updates the host itself.
    for (void (FocusableTextFieldBase::*section)() :
         {&FocusableTextFieldBase::linesChanged, &FocusableTextFieldBase::charactersChanged,
          &FocusableTextFieldBase::keyboardKindChanged, &FocusableTextFieldBase::labelsChanged,
          &FocusableTextFieldBase::submitChanged, &FocusableTextFieldBase::tvKeyboardChanged,
          &FocusableTextFieldBase::autofocusChanged})
        connect(this, section, this, &FocusableTextFieldBase::pushParams);
}

void FocusableTextFieldBase::pushParams()
{
    // Changes made before the host exists are not lost: ensureHost() builds its first parameters
    // from the same members.
    if (m_host)
        m_host->updateParams(buildParams());
}

FocusableTextFieldBase::~FocusableTextFieldBase() = default;

void FocusableTextFieldBase::setController(TextEditingController *controller)
{
    // Null stands for the field's own controller. The swap comes before the comparison, so passing
    // null while the own one is in use changes nothing.
    if (!controller)
        controller = &m_ownController;
    if (controller == m_controller)
        return;
    // A controller destroyed under the field has no connections left to cut.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    connect(m_controller, &TextEditingController::valueChanged, this, &FocusableTextFieldBase::controllerTextChanged);
    // A screen's controller may go before its field (the screen's state is
    // torn down first): the field then keeps its own, never none.
    if (controller != &m_ownController)
        connect(controller, &QObject::destroyed, this, [this] { setController(nullptr); });
    // The host gets the new controller before controllerChanged runs any handler, so a handler
    // that calls back into the field finds both on the same one.
    if (m_host)
        m_host->updateParams(buildParams());
    Q_EMIT controllerChanged();
    // The new controller may hold another text than the last one announced; going from "abc" to an
    // empty controller emits textEdited with "".
    controllerTextChanged();
}

void FocusableTextFieldBase::controllerTextChanged()
{
    // A controller's value also holds the selection and the composing range. Moving the caret
    // inside "abc" changes the value but not the text, and ends here.
    if (m_controller->text() == m_lastText)
        return;
    // Stored before the signal, so a handler that sets the text again is compared with the text it
    // was just told about.
    m_lastText = m_controller->text();
    Q_EMIT textEdited(m_lastText);
}

void FocusableTextFieldBase::setAllowedCharacters(const QString &character)
{
    if (character == m_allowedCharacters)
        return;
    m_allowedCharacters = character;
    // Repeats the one-character pattern over the whole text: "[0-9]" gives "(?:[0-9])*", which
    // matches "" and "12" but not "1a". The group keeps an alternation such as "a|b" together
    // under the star.
    m_editorPattern = character.isEmpty()
            ? QRegularExpression()
            : QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("(?:%1)*").arg(character)));
    Q_EMIT charactersChanged();
}

bool FocusableTextFieldBase::editorReadOnly() const
{
    return m_host && (m_host->hasTvKeyboard() || m_host->isReadOnly());
}

bool FocusableTextFieldBase::connected(void (FocusableTextFieldBase::*signal)()) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

TextInputFieldParams FocusableTextFieldBase::buildParams()
{
    // The enums are cast by number here and for presentation and autoOpen below, so their
    // enumerators must keep the same values as the Tv... types. With maxLines at 0, a multiline
    // field gets no line limit and a single-line one gets 1.
    TvKeyboardOptions keyboard{
            .keyboardType = m_multiline ? TvKeyboardType::multiline
                                        : (m_numeric ? TvKeyboardType::number : TvKeyboardType::text),
            .textInputAction = TvTextInputAction(int(m_action)),
            .maxLines = m_maxLines > 0 ? std::optional<int>(m_maxLines)
                                       : (m_multiline ? std::nullopt : std::optional<int>(1)),
            .maxLength = m_maxLength > 0 ? std::optional<int>(m_maxLength) : std::nullopt,
            .obscureText = m_obscureText,
    };
    // A signal without a handler becomes an empty function, which the host reads as "not given":
    // with no navigateDown handler, Down moves the focus instead. Connections are looked up while
    // the parameters are built.
    auto emitter = [this](void (FocusableTextFieldBase::*signal)()) -> std::function<void()> {
        if (!connected(signal))
            return {};
        QPointer<FocusableTextFieldBase> self(this);
        return [self, signal] {
            if (self)
                Q_EMIT(self.data()->*signal)();
        };
    };
    QPointer<FocusableTextFieldBase> self(this);
    // The signal carries the text, so it does not fit connected(), which takes signals without
    // arguments.
    const bool submits = m_submitEnabled
            && isSignalConnected(QMetaMethod::fromSignal(static_cast<void (FocusableTextFieldBase::*)(const QString &)>(
                    &FocusableTextFieldBase::submitted)));
    return {
            .node = FocusNode::of(this, true),
            .textController = m_controller,
            .formatters = m_allowedCharacters.isEmpty()
                    ? std::vector<TextInputFormatter>{}
                    : std::vector<TextInputFormatter>{allowedCharactersFormatter(m_allowedCharacters)},
            .enabled = isEnabled(),
            .keyboard = keyboard,
            .hintText = m_hintText,
            .labelText = m_labelText,
            .presentation = TvTextInputPresentation(int(m_presentation)),
            .autoOpen = TvTextInputAutoOpenBehavior(int(m_autoOpen)),
            .controller = nullptr,
            .onChanged = {},
            .onSubmitted = submits ? std::function<void(const QString &)>([self](const QString &text) {
                if (self)
                    Q_EMIT self->submitted(text);
            })
                                   : std::function<void(const QString &)>(),
            .onEditingComplete = emitter(&FocusableTextFieldBase::editingComplete),
            .onSelect = emitter(&FocusableTextFieldBase::confirm),
            .onBack = emitter(&FocusableTextFieldBase::back),
            .onUp = emitter(&FocusableTextFieldBase::navigateUp),
            .onDown = emitter(&FocusableTextFieldBase::navigateDown),
            .onLeft = emitter(&FocusableTextFieldBase::navigateLeft),
            .onRight = emitter(&FocusableTextFieldBase::navigateRight),
    };
}

void FocusableTextFieldBase::ensureHost()
{
    // Called from componentComplete() and on each scene change, since either can be the last
    // condition met; an existing host is kept.
    if (m_host || !m_complete || !window())
        return;
    FocusNode::of(this, true)->setCanRequestFocus(true);
    // The callbacks look the window and its focus manager up at each call, so they do nothing, or
    // answer false, once the window is gone.
    QPointer<QQuickWindow> window(this->window());
    auto manager = [window]() -> FocusManager * { return window ? FocusManager::of(*window) : nullptr; };
    auto tvLayout = [manager] {
        FocusManager *m = manager();
        return m && m->isTvMode();
    };
    FocusManager *focus = manager();
    TextInputHostEnvironment environment{
            .tvLayout = tvLayout,
            .appleTv = false,
            .bridge = NativeTvTextInputFocusBridge::of(*window),
            .frames = focus ? &focus->frames() : nullptr,
            .showTvKeyboard =
                    [this, tvLayout](TvKeyboardRequest request) {
                        return showTvVirtualKeyboard(this, tvLayout(), std::move(request));
                    },
            .canShowTvKeyboard =
                    [this] {
                        // A visible field may still lie on a page that another route covers. With
                        // a navigator, the field must be inside the current route's item; without
                        // one, being visible is enough.
                        if (!isVisible())
                            return false;
                        Navigator *navigator = Navigator::of(this);
                        Route *route = navigator ? navigator->currentRoute() : nullptr;
                        return !navigator || (route && route->item() && route->item()->isAncestorOf(this));
                    },
            .defaultEditingComplete =
                    [manager](TvTextInputAction action) {
                        FocusManager *m = manager();
                        if (!m)
                            return;
                        // Other actions, such as done or search, leave the focus where it is.
                        if (action == TvTextInputAction::next || action == TvTextInputAction::previous)
                            m->moveFocusInChain(action == TvTextInputAction::next);
                    },
            .moveFocus =
                    [manager](TraversalDirection direction) {
                        FocusManager *m = manager();
                        return m && m->moveFocus(direction);
                    },
            .changed = [this] { Q_EMIT stateChanged(); },
    };
    m_host = std::make_unique<FocusableTextInputHost>(buildParams(), std::move(environment));
    // editorReadOnly, usesTvKeyboard and keyboardOpen all answer false without a host, so bindings
    // have to read them again now.
    Q_EMIT stateChanged();
}

void FocusableTextFieldBase::componentComplete()
{
    QQuickItem::componentComplete();
    // Set before ensureHost() and autofocusOnce(), which both refuse to work without it. By now
    // the initial QML property values are in place.
    m_complete = true;
    m_lastText = m_controller->text();
    ensureHost();
    autofocusOnce();
}

void FocusableTextFieldBase::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Also arrives when the item leaves its window; both calls then find no window and return.
    if (change == ItemSceneChange) {
        ensureHost();
        autofocusOnce();
    } else if (change == ItemEnabledHasChanged && m_host) {
        // The enabled state has no signal among the sections, so it is pushed from here, including
        // when a parent item changes it.
        m_host->updateParams(buildParams());
    }
}

void FocusableTextFieldBase::editingFinished()
{
    // In the TV layout with platform input the host ends the input first and then runs the
    // callbacks. Elsewhere both signals go out directly, editingComplete before submitted.
    if (m_host && m_host->usesNativeTvKeyboard()) {
        m_host->handleNativeEditingComplete();
        return;
    }
    if (connected(&FocusableTextFieldBase::editingComplete))
        Q_EMIT editingComplete();
    if (m_submitEnabled)
        Q_EMIT submitted(m_controller->text());
}

void FocusableTextFieldBase::tapped()
{
    if (!m_host)
        return;
    if (m_host->hasTvKeyboard())
        m_host->openTvKeyboard();
    else if (m_host->isReadOnly())
        m_host->activateNativeTextInput();
}

void FocusableTextFieldBase::autofocusOnce()
{
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    if (!m_autofocus || m_autofocusAsked || !m_complete || !focus)
        return;
    // Set when asking, not when the focus arrives, so a field moved to another window later does
    // not take the focus again.
    m_autofocusAsked = true;
    QPointer<FocusableTextFieldBase> self(this);
    focus->frames().addPostFrameCallback([self] {
        // The field may have gone or received the focus before the frame ended.
        if (self && !FocusNode::of(self, true)->hasFocus())
            self->requestFocus();
    });
    focus->frames().scheduleFrame();
}

bool FocusableTextFieldBase::requestFocus()
{
    FocusNode *node = FocusNode::of(this, true);
    return node->requestFocus();
}

} // namespace zorvan
