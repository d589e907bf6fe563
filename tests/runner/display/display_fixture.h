/*
 * Supplies the display tests with a simulated monitor, a key store and a window, plus wrappers
 * that can end a run at a chosen step. The two crashing wrappers share one CrashBudget by
 * reference, so journal writes and display changes are counted in one common order. They forward
 * to an inner store and an inner backend, which keep their contents when SimulatedCrash is thrown,
 * so a later recovery can read what was left. The fixture exists in two forms, with its store and
 * simulation in files or in memory.
 */
#pragma once

#include "runner/display/display_journal.h"
#include "runner/display/display_modes.h"
#include "runner/display/simulated_display_backend.h"
#include "runner/key_store.h"
#include "tests/support/temp_data_root.h"

#include <QWindow>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <type_traits>

namespace zorvan::runner::test {

inline const QString kDisplay1 = QStringLiteral("\\\\.\\DISPLAY1");
inline const QString kDisplay2 = QStringLiteral("\\\\.\\DISPLAY2");

// Thrown by the crashing wrappers when their step budget is used up: the
// simulated process dies at that point.
struct SimulatedCrash
{};

// Counts the steps that change something (journal writes, display changes) and
// "crashes" when the budget is used up; a negative budget never crashes.
struct CrashBudget
{
    // With 3 here, three steps run and the fourth call throws; with 0 the first call throws.
    int left = -1;
    int taken = 0;
    void step()
    {
        if (left == 0)
            throw SimulatedCrash{};
        if (left > 0)
            --left;
        // Also counted when the budget is negative, so an unlimited run measures how many crash
        // points a sequence has.
        ++taken;
    }
};

class CrashingKeyStore final : public KeyStore
{
public:
    // Both references are kept, so the inner store and the budget must outlive the wrapper.
    CrashingKeyStore(KeyStore &inner, CrashBudget &budget) : m_inner(inner), m_budget(budget) {}
    std::optional<RegValue> value(const QString &key, const QString &name) const override
    {
        return m_inner.value(key, name);
    }
    bool setValue(const QString &key, const QString &name, const RegValue &v) override
    {
        // The step comes before the write, so a crash here leaves the inner store as it was. A
        // write is either done whole or not begun.
        m_budget.step();
        return m_inner.setValue(key, name, v);
    }
    bool deleteValues(const QString &key, const QStringList &names) override
    {
        // The whole list of names costs one step, so there is no crash point with only some of
        // them deleted.
        m_budget.step();
        return m_inner.deleteValues(key, names);
    }

private:
    KeyStore &m_inner;
    CrashBudget &m_budget;
};

class CrashingDisplays final : public DisplayBackend
{
public:
    CrashingDisplays(DisplayBackend &inner, CrashBudget &budget) : m_inner(inner), m_budget(budget) {}
    // Queries pass straight through without a step, as a crash at a read would leave the same
    // state as a crash at the next change.
    QString monitorDeviceOfWindow(QWindow *w) override { return m_inner.monitorDeviceOfWindow(w); }
    std::vector<DisplayMode> enumerateModes(const QString &d) override { return m_inner.enumerateModes(d); }
    std::optional<DisplayMode> currentMode(const QString &d) override { return m_inner.currentMode(d); }
    std::optional<DisplayMode> storedMode(const QString &d) override { return m_inner.storedMode(d); }
    bool storeMode(const QString &d, const DisplayMode &m) override
    {
        m_budget.step();
        return m_inner.storeMode(d, m);
    }
    bool applyStoredMode(const QString &d) override
    {
        m_budget.step();
        return m_inner.applyStoredMode(d);
    }
    bool applyMode(const QString &d, const DisplayMode &m) override
    {
        m_budget.step();
        return m_inner.applyMode(d, m);
    }
    std::optional<DisplayTarget> findDisplayTarget(const QString &d) override { return m_inner.findDisplayTarget(d); }
    std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &t) override
    {
        return m_inner.advancedColorInfo(t);
    }
    bool setHdrState(const DisplayTarget &t, bool e) override
    {
        m_budget.step();
        return m_inner.setHdrState(t, e);
    }

private:
    DisplayBackend &m_inner;
    CrashBudget &m_budget;
};

// A key store in memory, for tests that write the journal many times over.
class MemoryKeyStore final : public KeyStore
{
public:
    std::optional<RegValue> value(const QString &key, const QString &name) const override
    {
        // Looks up with find because the method is const and operator[] would insert missing
        // entries.
        const auto k = m_keys.find(key);
        if (k == m_keys.end())
            return std::nullopt;
        const auto v = k->second.find(name);
        if (v == k->second.end())
            return std::nullopt;
        return v->second;
    }
    bool setValue(const QString &key, const QString &name, const RegValue &v) override
    {
        m_keys[key][name] = v;
        return true;
    }
    bool deleteValues(const QString &key, const QStringList &names) override
    {
        for (const QString &n : names)
            m_keys[key].erase(n);
        return true;
    }
    void clear() { m_keys.clear(); }

private:
    std::map<QString, std::map<QString, RegValue>> m_keys;
};

inline SimulatedMonitor standardMonitor(const QString &device = kDisplay1, QRect geometry = {0, 0, 1920, 1080})
{
    SimulatedMonitor m;
    m.device = device;
    m.geometry = geometry;
    // The list is unsorted and holds 1920x1080 at 60 twice, which gives the mode listing something
    // to sort and to merge.
    m.modes = {{1920, 1080, 60}, {1920, 1080, 60}, {1280, 720, 60},  {1920, 1080, 24},
               {1920, 1080, 50}, {3840, 2160, 60}, {1920, 1080, 120}};
    m.current = m.stored = {1920, 1080, 60};
    m.hdrSupported = true;
    m.hdrSwitchResetsMode = true;
    return m;
}

// A key store and one simulated monitor with a window on it (in files below a
// temporary data root, or in memory), plus the journal and display context
// over them.
template <bool InMemory>
class DisplayFixtureOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimulatedDisplays displays;
        displays.monitors.push_back(standardMonitor());
        sim.setState(displays);
        // The centre lies near (740, 460), inside the standard monitor's 1920x1080 area.
        window.setGeometry(100, 100, 1280, 720);
    }

    // A fresh process: its display state and a journal over the stores.
    struct Process
    {
        zorvan::runner::DisplayProcessState state;
        zorvan::runner::DisplayModeState modes;
    };

    SimulatedDisplays simState() const { return sim.state(); }
    void editSim(const std::function<void(SimulatedDisplays &)> &edit)
    {
        // The edit works on a copy and takes effect only through setState, so one callback may
        // change several fields together.
        SimulatedDisplays s = sim.state();
        edit(s);
        sim.setState(s);
    }
    DisplayMode currentMode() const { return sim.state().monitors.at(0).current; }
    bool hdrOn() const { return sim.state().monitors.at(0).hdrEnabled; }
    bool journalEmpty()
    {
        zorvan::runner::SystemDisplayRecoveryBackend b(this->store, sim);
        return !b.hasJournalValues();
    }
    std::optional<quint32> journalDword(const QString &name) const { return store.readDword(kDisplayJournalKey, name); }

    // Must stay the first member: makeStore() and the simulation's file path use root.path() while
    // they are initialised, and the folder is removed only after both are destroyed.
    zorvan::test::TempDataRoot root;
    std::conditional_t<InMemory, MemoryKeyStore, SettingsKeyStore> store = makeStore();
    SimulatedDisplayBackend sim{InMemory ? QString() : root.path() + QStringLiteral("/displays.json")};
    QWindow window;

private:
    auto makeStore()
    {
        // The branch not taken is discarded in each instantiation, so auto deduces a single return
        // type although the two stores differ.
        if constexpr (InMemory)
            return MemoryKeyStore();
        else
            return SettingsKeyStore(root.path() + QStringLiteral("/zorvan.conf"));
    }
};

using DisplayFixture = DisplayFixtureOf<false>;
using MemoryDisplayFixture = DisplayFixtureOf<true>;

} // namespace zorvan::runner::test
