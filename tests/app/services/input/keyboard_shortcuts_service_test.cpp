/*
 * Checks how keyboard shortcuts are matched, stored, compared and shown. A key event goes to the
 * service, which looks for a binding with the same key and modifiers and then runs a callback of
 * the player screen or a command on the player. The fake player and the callbacks write to one
 * log, so a test sees both the effects and their order. Bindings and seek times live in the
 * settings, and the service announces a change through its signal. Player commands and settings
 * writes are coroutines, so they must be run or drained before their effects are checked.
 */
#include "app/services/input/keyboard_shortcuts_service.h"

#include "app/i18n/locale_settings.h"
#include "app/services/settings/settings_keys.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;
using K = PhysicalKey;
using M = HotKeyModifier;
using Kind = ShortcutKeyEvent::Kind;

namespace {

// A player that finishes its tasks without waiting. A command is logged before it fails, so a test
// can tell a command that was sent and failed from one that was never sent.
class FakeShortcutPlayer : public ShortcutPlayer
{
public:
    double currentRate = 1.0;
    QStringList log;
    bool failCommands = false;
    double rate() const override { return currentRate; }
    QCoro::Task<void> setRate(double rate) override
    {
        currentRate = rate;
        log << QStringLiteral("rate %1").arg(rate);
        co_return;
    }
    QCoro::Task<void> command(QStringList args) override
    {
        log << args.join(u' ');
        if (failCommands)
            throw StateError(QStringLiteral("player gone"));
        co_return;
    }
};

class KeyboardShortcutsTest : public PrefsFixture
{
protected:
    // The service loads its bindings here, before the test body runs; tests that expect the
    // default keys rely on it.
    void SetUp() override { runTask(service.initialize()); }

    // The player screen's callbacks, each writing what it did into the player's log.
    VideoPlayerShortcutActions actions()
    {
        // Only the pointer to the text is captured, which holds because the callers pass string
        // literals. Callbacks that are not set below stay empty, and the case for the next episode
        // depends on that.
        auto note = [this](const char *what) { return [this, what] { player.log << QString::fromLatin1(what); }; };
        VideoPlayerShortcutActions a;
        a.playPause = note("play/pause");
        a.volumeUp = note("volume up");
        a.seekBy = [this](int s) { player.log << QStringLiteral("seek %1").arg(s); };
        a.rateChanged = [this](double r) { player.log << QStringLiteral("shown %1").arg(r); };
        a.showScreenshotToast = note("toast");
        a.nextChapter = note("next chapter");
        // Copied when the actions are built. Since press() builds them anew, a test can change
        // canControl between two presses.
        a.canControlPlayback = canControl;
        return a;
    }
    ShortcutKeyResult press(PhysicalKey key, Qt::KeyboardModifiers held = {}, Kind kind = Kind::down)
    {
        const ShortcutKeyEvent event{.kind = kind, .key = key, .held = held};
        const auto result = service.handleVideoPlayerKeyEvent(event, player, actions());
        // Lets the coroutines started by the key finish before the log is read. The result is
        // already known by then, as the handler returns it without waiting for the player.
        drainEvents();
        return result;
    }

    KeyboardShortcutsService service{prefs()};
    FakeShortcutPlayer player;
    bool canControl = true;
};

TEST_F(KeyboardShortcutsTest, KeysMatchOnKeyAndExactModifiers)
{
    // A binding that lists Caps Lock, for the two page-down cases below. Qt's keyboard modifiers
    // have no flag for Caps Lock, so the event cannot report it; a listed Caps Lock has to count
    // as held or this binding could never match.
    runTask(service.setHotkey(QStringLiteral("chapter_next"), HotKey{K::pageDown(), {M::capsLock, M::control}}));
    struct Case
    {
        const char *name;
        PhysicalKey key;
        Qt::KeyboardModifiers held;
        Kind kind;
        ShortcutKeyResult result;
        QStringList log;
    };
    const auto handled = ShortcutKeyResult::handled;
    const auto ignored = ShortcutKeyResult::ignored;
    // Handled means that the key goes no further, even when nothing happens: a repeat of
    // play/pause and an action without a callback both give an empty log. Ignored is for keys
    // without a matching binding, and for key-ups. Modifiers must match exactly, so Ctrl with
    // Shift does not fall back to the binding with Ctrl alone. Seeks and volume act again on a
    // repeat.
    const Case cases[] = {
            {"right", K::arrowRight(), {}, Kind::down, handled, {"seek 10"}},
            {"shift+right", K::arrowRight(), Qt::ShiftModifier, Kind::down, handled, {"seek 30"}},
            {"ctrl+right", K::arrowRight(), Qt::ControlModifier, Kind::down, handled, {"sub-seek 1"}},
            {"ctrl+shift+right misses ctrl+right",
             K::arrowRight(),
             Qt::ControlModifier | Qt::ShiftModifier,
             Kind::down,
             ignored,
             {}},
            {"a listed caps lock counts as held",
             K::pageDown(),
             Qt::ControlModifier,
             Kind::down,
             handled,
             {"next chapter"}},
            {"without ctrl", K::pageDown(), {}, Kind::down, ignored, {}},
            {"key up", K::space(), {}, Kind::up, ignored, {}},
            {"unbound key", K::letter('z'), {}, Kind::down, ignored, {}},
            {"play/pause once", K::space(), {}, Kind::down, handled, {"play/pause"}},
            {"its repeats swallowed", K::space(), {}, Kind::repeat, handled, {}},
            {"a held seek repeats", K::arrowLeft(), {}, Kind::repeat, handled, {"seek -10"}},
            {"a held volume key repeats", K::arrowUp(), {}, Kind::repeat, handled, {"volume up"}},
            {"no next-episode callback: swallowed", K::letter('n'), {}, Kind::down, handled, {}},
            {"screenshot, then its toast",
             K::letter('s'),
             Qt::ShiftModifier,
             Kind::down,
             handled,
             {"screenshot subtitles", "toast"}},
    };
    for (const Case &c : cases) {
        // The log is shared by the cases, so each one starts with it empty.
        player.log.clear();
        EXPECT_EQ(press(c.key, c.held, c.kind), c.result) << c.name;
        EXPECT_EQ(player.log, c.log) << c.name;
    }

    // A failed screenshot shows no toast.
    player.log.clear();
    player.failCommands = true;
    press(K::letter('s'), Qt::ShiftModifier);
    // The command was sent and is in the log; the toast, which waits for its success, is missing.
    EXPECT_EQ(player.log, QStringList{QStringLiteral("screenshot subtitles")});
}

TEST_F(KeyboardShortcutsTest, GuestWithoutControlIsSwallowed)
{
    canControl = false;
    // Play/pause, a seek and a speed change report handled but leave the log empty, as the single
    // volume entry at the end confirms. Reporting ignored would let the key go on to other
    // handlers.
    for (PhysicalKey key : {K::space(), K::arrowRight(), K::bracketRight()}) {
        EXPECT_EQ(press(key), ShortcutKeyResult::handled);
    }
    EXPECT_EQ(press(K::arrowUp()), ShortcutKeyResult::handled); // volume is the guest's own
    EXPECT_EQ(player.log, QStringList{QStringLiteral("volume up")});
}

TEST_F(KeyboardShortcutsTest, SpeedStaysWithinAQuarterAndEight)
{
    struct Case
    {
        double from;
        PhysicalKey key;
        double to;
    };
    // One step is 0.25 and the result is cut to the limits: 7.9 would give 8.15 and becomes 8, and
    // 0.25 would give 0 and stays at 0.25. Backspace goes back to 1 from whatever speed was set.
    const Case cases[] = {
            {1.0, K::bracketRight(), 1.25}, {8.0, K::bracketRight(), 8.0}, {7.9, K::bracketRight(), 8.0},
            {0.25, K::bracketLeft(), 0.25}, {1.0, K::bracketLeft(), 0.75}, {3.0, K::backspace(), 1.0},
    };
    for (const Case &c : cases) {
        player.currentRate = c.from;
        player.log.clear();
        press(c.key);
        // At a limit the rate is still set and shown again, so the user gets an answer to the key.
        EXPECT_EQ(player.log, (QStringList{QStringLiteral("rate %1").arg(c.to), QStringLiteral("shown %1").arg(c.to)}))
                << c.from;
    }
}

TEST_F(KeyboardShortcutsTest, BindingsFollowTheSettingsAndTheFirstOfTwoEqualKeysWins)
{
    QSignalSpy changed(&service, &KeyboardShortcutsService::changed);
    const HotKey f9{K::function(9), {M::shift}};
    // Both calls are started before either task is awaited. If the second had written a map read
    // before the first was stored, the binding of mute_toggle would be lost; the checks below find
    // both.
    auto first = service.setHotkey(QStringLiteral("mute_toggle"), f9);
    auto second = service.setHotkey(QStringLiteral("zoom_in"), f9); // queued after the first
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(service.hotkeys().hotKey(QStringLiteral("zoom_in")), f9);
    // Two actions now hold Shift+F9, and the lookup has to settle on one of them.
    EXPECT_EQ(service.getActionForHotkey(f9), QStringLiteral("mute_toggle"));
    EXPECT_EQ(service.getActionForHotkey(HotKey{K::arrowRight(), {M::control}}), QStringLiteral("sub_seek_next"));
    EXPECT_EQ(service.getActionForHotkey(HotKey{K::arrowRight(), {M::control, M::shift}}), std::nullopt);
    EXPECT_GE(changed.count(), 1);

    // Written to the settings and not through the service, which has to pick up the new value
    // without being asked to refresh.
    runTask(settings()->write(SettingsCatalogue::seekTimeSmall, qint64(5)));
    EXPECT_EQ(service.seekTimeSmall(), 5);
    EXPECT_EQ(press(K::arrowRight()), ShortcutKeyResult::handled);
    EXPECT_EQ(player.log, QStringList{QStringLiteral("seek 5")});

    // No shortcut for an action: its key falls through.
    runTask(service.setHotkey(QStringLiteral("play_pause"), std::nullopt));
    EXPECT_EQ(press(K::space()), ShortcutKeyResult::ignored);

    const int before = changed.count();
    // A reset replaces the whole map but notifies once, not once for each binding it changes.
    runTask(service.resetToDefaults());
    EXPECT_EQ(service.hotkeys(), defaultKeyboardHotkeys());
    EXPECT_EQ(changed.count(), before + 1);
    service.refreshFromStorage(); // nothing changed: no notification
    EXPECT_EQ(changed.count(), before + 1);
}

TEST(HotKeyEquality, ModifierSetsIgnoreOrderAndRepeats)
{
    const struct
    {
        HotKey a;
        HotKey b;
        bool equal;
    } cases[] = {
            {{K::letter('s'), {M::shift, M::control}}, {K::letter('s'), {M::control, M::shift}}, true},
            {{K::letter('s'), {M::shift}}, {K::letter('s'), {M::shift, M::shift}}, true},
            {{K::letter('s'), {}}, {K::letter('s'), {}}, true},
            {{K::letter('s'), {M::shift}}, {K::letter('s'), {M::shift, M::alt}}, false},
            {{K::letter('s'), {M::shift}}, {K::letter('d'), {M::shift}}, false},
    };
    // Compared both ways round, since a test that only looked for the modifiers of one side in the
    // other would take Shift to equal Shift with Alt in one direction.
    for (const auto &c : cases) {
        EXPECT_EQ(hotKeysEqual(c.a, c.b), c.equal);
        EXPECT_EQ(hotKeysEqual(c.b, c.a), c.equal);
    }
    // Two missing hot keys are equal, while a missing one never equals a real one, so clearing a
    // binding counts as a change.
    EXPECT_TRUE(hotKeysEqual(std::optional<HotKey>(), std::optional<HotKey>()));
    EXPECT_FALSE(hotKeysEqual(std::optional<HotKey>(), std::optional<HotKey>(cases[0].a)));
}

TEST_F(KeyboardShortcutsTest, ASeekTimeChangeNotifiesOnceAndRenamesTheSeeks)
{
    const i18n::LocaleSettings locale;
    QSignalSpy changed(&service, &KeyboardShortcutsService::changed);
    runTask(settings()->write(SettingsCatalogue::seekTimeSmall, qint64(15)));
    EXPECT_EQ(changed.count(), 1);
    // The name carries the seek time now in force, so text that shows it has to be read again
    // after the signal.
    EXPECT_EQ(service.getActionDisplayName(locale.currentTranslations(), QStringLiteral("seek_forward")),
              QStringLiteral("Seek Forward (15s)"));
    // The same map with a binding's modifiers in another order is no change.
    KeyboardHotkeys reordered = service.hotkeys();
    const auto subSeek = reordered.hotKey(QStringLiteral("sub_seek_next"));
    ASSERT_TRUE(subSeek.has_value());
    EXPECT_TRUE(hotkeyMapsEqual(reordered, service.hotkeys()));
    // By default this action has Ctrl alone, so naming Ctrl twice leaves the set as it was, while
    // Alt in its place makes a different binding. The edits are made on a copy; the service keeps
    // its own map.
    reordered.set(QStringLiteral("sub_seek_next"), HotKey{subSeek->key, {M::control, M::control}});
    EXPECT_TRUE(hotkeyMapsEqual(reordered, service.hotkeys()));
    reordered.set(QStringLiteral("sub_seek_next"), HotKey{subSeek->key, {M::alt}});
    EXPECT_FALSE(hotkeyMapsEqual(reordered, service.hotkeys()));
}

TEST_F(KeyboardShortcutsTest, TheContextHoldsOneBoundService)
{
    // Both requests are made before either is awaited, so the second must share the service of the
    // first even if that one is not ready yet.
    auto first = context().keyboardShortcuts();
    auto second = context().keyboardShortcuts();
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->hotkeys(), defaultKeyboardHotkeys());
    EXPECT_EQ(a->seekTimeLarge(), 30);
}

// A stored value that is no JSON object reads as the default map.
TEST_F(KeyboardShortcutsTest, AStoredValueThatIsNoObjectReadsAsTheDefaults)
{
    runTask(service.setHotkey(QStringLiteral("play_pause"), std::nullopt));
    ASSERT_FALSE(service.hotkeys().hotKey(QStringLiteral("play_pause")));
    for (const char *stored : {"[]", "not json", "\"text\"", "42"}) {
        // Writes the raw text under the key of the hot key map, past the service, and so reaches
        // values that setHotkey would not store: an array, text that is no JSON, a JSON string and
        // a number.
        runTask(settings()->writeString(QStringLiteral("keyboard_hotkeys"), QString::fromLatin1(stored)));
        service.refreshFromStorage();
        EXPECT_EQ(service.hotkeys(), defaultKeyboardHotkeys()) << stored;
        // Moves the map away from the defaults again. Otherwise the next round would pass even if
        // the refresh did nothing.
        runTask(service.setHotkey(QStringLiteral("play_pause"), std::nullopt));
    }
}

TEST_F(KeyboardShortcutsTest, DisplayTexts)
{
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    EXPECT_EQ(KeyboardShortcutsService::formatHotkey(texts, std::nullopt), QStringLiteral("No shortcut set"));
    // Modifiers are shown in the order in which the hot key lists them, so this one begins with
    // Shift although Ctrl is declared earlier.
    EXPECT_EQ(KeyboardShortcutsService::formatHotkey(texts, HotKey{K::arrowRight(), {M::shift, M::control}}),
              QStringLiteral("Shift + Ctrl + Arrow Right"));
    EXPECT_EQ(KeyboardShortcutsService::formatHotkey(texts, HotKey{K::digit(0), {M::alt}}), QStringLiteral("Alt + 0"));
    // This text writes CapsLock as one word, while hotKeyDisplayLabels gives Caps Lock; the two
    // formats are separate, and a change to one should not be carried into the other unnoticed.
    EXPECT_EQ(KeyboardShortcutsService::formatHotkey(texts, HotKey{K::keyboard(0x33), {M::capsLock, M::fn, M::meta}}),
              QStringLiteral("CapsLock + Fn + Meta + ;"));
    EXPECT_EQ(KeyboardShortcutsService::formatHotkey(texts, HotKey{PhysicalKey{0x00070032}, {}}),
              QStringLiteral("Key 0x00070032"));
    EXPECT_EQ(service.getActionDisplayName(texts, QStringLiteral("seek_backward_large")),
              QStringLiteral("Seek Backward (30s)"));
    // An action id without a display name is returned as it stands.
    EXPECT_EQ(service.getActionDisplayName(texts, QStringLiteral("custom")), QStringLiteral("custom"));
}

} // namespace
