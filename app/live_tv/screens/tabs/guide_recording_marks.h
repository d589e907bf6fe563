#pragma once

#include "app/media/media_server_client.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace zorvan {

class GuidePrograms;
class GuideTabState;
struct LiveTvProgram;

// The guide's recording marks: the keys of every programme a live TV server
// has scheduled to record, read from its scheduled recordings and its
// recording rules' grabs, and a change the details sheet made. Owned by its
// guide tab, whose programmes hold the keys. UI thread only.
class GuideRecordingMarks
{
public:
    // The tab must outlive this object (it owns it, and the programmes).
    GuideRecordingMarks(GuideTabState &tab, GuidePrograms &programs) : m_tab(tab), m_programs(programs) {}

    // Marks (or unmarks) the programme at once, then reads every server's
    // marks again.
    void handleRecordingStateChanged(const LiveTvProgram &program, bool scheduled);
    QCoro::Task<void> refreshScheduledRecordingKeys();
    // Adds one server's marks to `keys`; a failed read is logged and adds none.
    // Ends quietly once `current` is no longer alive.
    QCoro::Task<void> addScheduledRecordingKeysForServer(MediaServerClient &client, QSet<QString> &keys,
                                                         QString serverId, LifeGuard::Token current);

private:
    GuideTabState &m_tab;
    GuidePrograms &m_programs;
};

} // namespace zorvan
