#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/media/playback/live_tv_support.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// One loaded guide programme. Records are shared, never copied: the focus
// and the blocks name a programme by its record, so a reload (new records)
// is told apart from a focus move.
using GuideProgram = std::shared_ptr<const LiveTvProgram>;
using GuideProgramList = QList<GuideProgram>;

// The channel's programmes, by scope key, in start order. A programme
// without a channel identifier is left out; a programme reaches a channel
// through its key or identifier and must match it.
QHash<QString, GuideProgramList> indexProgramsByChannel(const GuideProgramList &programs,
                                                        const QList<LiveTvChannel> &channels);

// The programme to focus on a channel at `nowSecs`: the one on the air, else
// the next to end, else the first.
GuideProgram findCurrentProgram(const GuideProgramList &programs, qint64 nowSecs);

// The keys a recording job names a programme by: "media" keys for its rating
// key, guid and key, and a "slot" key for its channel and times, each under
// the programme's server (else `fallbackServerId`). Empty without a server.
QSet<QString> recordingKeysForProgram(const LiveTvProgram &program,
                                      const std::optional<QString> &fallbackServerId = std::nullopt);

// A job that is scheduled, grabbing or recording (or says nothing).
bool isActiveScheduledGrab(const MediaGrabOperation &operation);

// The loaded programmes of the guide's window and the recording marks.
class GuidePrograms
{
public:
    const GuideProgramList &programs() const { return m_programs; }
    void setPrograms(GuideProgramList programs, const QList<LiveTvChannel> &channels);
    // Indexes the same programmes against other channels.
    void reindex(const QList<LiveTvChannel> &channels);
    const GuideProgramList &programsForChannel(const LiveTvChannel &channel) const;

    const QSet<QString> &scheduledRecordingKeys() const { return m_scheduledKeys; }
    void setScheduledRecordingKeys(QSet<QString> keys) { m_scheduledKeys = std::move(keys); }
    bool isRecordingScheduled(const LiveTvProgram &program) const;
    // Adds (scheduled) or removes the programme's keys; false when it has none.
    bool applyRecordingChange(const LiveTvProgram &program, bool scheduled);

private:
    GuideProgramList m_programs;
    QHash<QString, GuideProgramList> m_byChannel;
    QSet<QString> m_scheduledKeys;
};

} // namespace zorvan
