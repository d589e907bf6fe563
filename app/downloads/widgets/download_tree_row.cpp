/*
 * Turns a node of the downloads tree into what its row displays: a status, a few texts and an
 * ordered list of buttons. The functions keep no state and work from the node and the translations
 * alone. downloadRowContent takes its status from downloadRowEffectiveStatus, while
 * downloadRowButtons goes by the node's raw status, so the two can differ for the same row.
 */
#include "app/downloads/widgets/download_tree_row.h"

#include "app/i18n/translations.h"

namespace zorvan {

namespace {

// Glyphs of the rounded icon font.
constexpr char32_t pauseGlyph = 0xE034;
constexpr char32_t playGlyph = 0xE037;
constexpr char32_t deleteSweepGlyph = 0xE16C;
constexpr char32_t closeGlyph = 0xE5CD;
constexpr char32_t refreshGlyph = 0xE5D5;
constexpr char32_t deleteGlyph = 0xE92E;

} // namespace

DownloadStatus downloadRowEffectiveStatus(const DownloadTreeNode &node)
{
    // A container has no progress record, so its mean progress alone decides. A leaf still at 0
    // but with a speed above 0 stays downloading.
    if (node.status == DownloadStatus::downloading && node.progress == 0
        && (!node.downloadProgress || node.downloadProgress->speed == 0))
        return DownloadStatus::queued;
    return node.status;
}

QList<DownloadRowButton> downloadRowButtons(const DownloadTreeNode &node, const i18n::Translations &texts)
{
    const auto *downloads = texts.downloads();
    const auto *common = texts.common();
    // The raw status, not the displayed one: a download that shows as queued because nothing has
    // moved yet still gets Pause and Cancel, where a truly queued one gets Cancel alone.
    const DownloadStatus status = node.status;
    QList<DownloadRowButton> buttons;
    if (isContainerNodeType(node.type)) {
        if (status == DownloadStatus::downloading || status == DownloadStatus::queued)
            buttons.append({DownloadRowAction::pauseAll, pauseGlyph, downloads->pauseAll()});
        else if (status == DownloadStatus::paused)
            buttons.append({DownloadRowAction::resumeAll, playGlyph, downloads->resumeAll()});
        buttons.append({DownloadRowAction::deleteAll, deleteSweepGlyph, downloads->deleteAll()});
        return buttons;
    }
    if (status == DownloadStatus::downloading)
        buttons.append({DownloadRowAction::pause, pauseGlyph, common->pause()});
    if (status == DownloadStatus::paused)
        buttons.append({DownloadRowAction::resume, playGlyph, common->resume()});
    if (status == DownloadStatus::downloading || status == DownloadStatus::queued)
        buttons.append({DownloadRowAction::cancel, closeGlyph, common->cancel()});
    if (status == DownloadStatus::failed)
        buttons.append({DownloadRowAction::retry, refreshGlyph, downloads->retryDownload()});
    if (status == DownloadStatus::completed || status == DownloadStatus::failed || status == DownloadStatus::cancelled)
        buttons.append({DownloadRowAction::remove, deleteGlyph, common->delete_()});
    return buttons;
}

DownloadRowContent downloadRowContent(const DownloadTreeNode &node, const i18n::Translations &texts)
{
    DownloadRowContent content;
    content.shownStatus = downloadRowEffectiveStatus(node);
    content.progress = node.progress;
    // A show counts its episodes, not its seasons: "2/2 completed" beside a
    // show of three downloaded episodes read as a wrong count.
    if (node.hasChildren())
        content.summary = texts.downloads()->completedOfTotal(
                {.completed = node.completedLeafCount(), .total = node.leafCount()});
    // Goes by the displayed status, so a download at 0 without speed gets the queued note and no
    // progress bar.
    switch (content.shownStatus) {
    case DownloadStatus::downloading:
        content.showsProgressBar = true;
        // Progress runs from 0 to 1, so 0.42 gives "42.0% - " and then the speed. A container
        // shows the bar without this line, as it has no record to take a speed from.
        if (!node.hasChildren() && node.downloadProgress)
            content.progressLine = QString::number(node.progress * 100, 'f', 1) + QStringLiteral("% - ")
                    + node.downloadProgress->speedFormatted();
        break;
    case DownloadStatus::queued:
        content.queuedNote = texts.downloads()->downloadQueued();
        break;
    case DownloadStatus::failed:
        // A failure without a message leaves errorText empty.
        if (!node.hasChildren() && node.downloadProgress && node.downloadProgress->errorMessage)
            content.errorText = *node.downloadProgress->errorMessage;
        break;
    default:
        break;
    }
    return content;
}

} // namespace zorvan
