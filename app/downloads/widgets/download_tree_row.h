#pragma once

#include "app/downloads/widgets/download_tree.h"
#include "app/utils/enum_traits.h"

#include <QList>
#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// What a button of a download tree row does.
ZORVAN_ENUM(DownloadRowAction, pauseAll, resumeAll, deleteAll, pause, resume, cancel, retry, remove)

struct DownloadRowButton
{
    DownloadRowAction action = DownloadRowAction::remove;
    char32_t icon = 0;
    QString tooltip;
    bool operator==(const DownloadRowButton &) const = default;
};

// The status a row shows: a download (or a container) that reports
// downloading but has moved no byte yet, at no speed, shows as queued.
DownloadStatus downloadRowEffectiveStatus(const DownloadTreeNode &node);

// The buttons of a row, in order, by the node's own status: a container offers
// "Pause all" while anything under it runs or waits, "Resume all" while it is
// paused, and always "Delete all"; a download offers Pause while downloading,
// Resume while paused, Cancel while downloading or queued, Retry when failed
// and Delete once completed, failed or cancelled.
QList<DownloadRowButton> downloadRowButtons(const DownloadTreeNode &node, const i18n::Translations &texts);

// What a row draws besides its title and buttons.
struct DownloadRowContent
{
    DownloadStatus shownStatus = DownloadStatus::queued;
    // "{completed}/{total} completed" over the direct children; empty for a leaf.
    QString summary;
    bool showsProgressBar = false;
    double progress = 0; // 0 to 1
    // "42.0% - 2.0 MB/s" for a download with a progress record; else empty.
    QString progressLine;
    // "Download queued"; else empty.
    QString queuedNote;
    // The failure text of a failed download; else empty.
    QString errorText;
    bool operator==(const DownloadRowContent &) const = default;
};

DownloadRowContent downloadRowContent(const DownloadTreeNode &node, const i18n::Translations &texts);

} // namespace zorvan
