#pragma once

#include "runner/display/display_backend.h"

#include <QString>

#include <mutex>

namespace zorvan::runner {

class KeyStore;

// Process-wide state of the display changes: one re-entrant lock for every
// change and the recovery (a display-change notice delivered while a change
// is in progress re-enters on the same thread), the kinds of journal record
// this process holds for its own changes, and whether a recovery is running.
struct DisplayProcessState
{
    std::recursive_mutex displayLock;
    bool modeHeldByProcess = false;
    bool hdrHeldByProcess = false;
    bool recoveryRunning = false;
};

DisplayProcessState &displayProcessState();

// Reads and writes the display-change journal and touches the displays. The
// journal survives crashes only because every single write is atomic.
class DisplayRecoveryBackend
{
public:
    virtual ~DisplayRecoveryBackend() = default;
    // At least one of the journal's values exists.
    virtual bool hasJournalValues() = 0;
    // Reads by the readability rules (a dword of 4 bytes; a non-empty string).
    virtual bool readDword(const QString &name, quint32 &value) = 0;
    virtual bool readString(const QString &name, QString &value) = 0;
    virtual bool writeDword(const QString &name, quint32 value) = 0;
    virtual bool writeString(const QString &name, const QString &value) = 0;
    virtual bool isDisplayPresent(const QString &device) = 0;
    virtual bool applyDisplayMode(const QString &device, quint32 width, quint32 height, quint32 refreshRate) = 0;
    virtual bool applyHdrState(const QString &device, bool enabled) = 0;
    // Writes the dword 0 (the value is not deleted).
    virtual bool resetValue(const QString &name) = 0;
    // Deletes every journal value.
    virtual bool clearJournal() = 0;
};

// The journal kept under the user's key "Software\Zorvan\DisplayModeOverride"
// of a key store, and the displays of a display backend.
class SystemDisplayRecoveryBackend final : public DisplayRecoveryBackend
{
public:
    SystemDisplayRecoveryBackend(zorvan::runner::KeyStore &store, zorvan::runner::DisplayBackend &displays);

    bool hasJournalValues() override;
    bool readDword(const QString &name, quint32 &value) override;
    bool readString(const QString &name, QString &value) override;
    bool writeDword(const QString &name, quint32 value) override;
    bool writeString(const QString &name, const QString &value) override;
    bool isDisplayPresent(const QString &device) override;
    bool applyDisplayMode(const QString &device, quint32 width, quint32 height, quint32 refreshRate) override;
    bool applyHdrState(const QString &device, bool enabled) override;
    bool resetValue(const QString &name) override;
    bool clearJournal() override;

private:
    zorvan::runner::KeyStore &m_store;
    zorvan::runner::DisplayBackend &m_displays;
};

// The 24 value names of the journal, in the order they are searched and deleted.
const QStringList &journalValueNames();

// Writes the "before" state of a change; called before the display is touched.
bool recordModeChange(DisplayRecoveryBackend &backend, const QString &device, quint32 width, quint32 height,
                      quint32 refreshRate);
bool recordHdrChange(DisplayRecoveryBackend &backend, const QString &device, bool enabled);
// Called after the change attempt.
bool finishModeHandoff(DisplayRecoveryBackend &backend, bool succeeded);
bool finishHdrHandoff(DisplayRecoveryBackend &backend, bool succeeded);
// Called after a successful restore, with the names of one kind.
bool releaseRecord(DisplayRecoveryBackend &backend, const QString &changedName, const QString &eligibleName,
                   const QString &pendingName);
bool normalizeModeFlag(DisplayRecoveryBackend &backend);
bool normalizeHdrFlag(DisplayRecoveryBackend &backend);
bool clearJournalIfIdle(DisplayRecoveryBackend &backend);
// Puts back every committed change of a kind this process does not hold.
bool recoverDisplayChanges(DisplayRecoveryBackend &backend, bool modeHeld, bool hdrHeld);
// The recovery entry (start-up and display-change notices): under the display
// lock, not nested in another recovery, with the held kinds left alone.
bool runDisplayRecovery(DisplayProcessState &state, DisplayRecoveryBackend &backend);
// The same for the process: its state, the user's key store and displays.
bool runDisplayRecovery();

} // namespace zorvan::runner
