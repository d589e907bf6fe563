/*
 * Turns the deletion progress of one download key into the texts and fraction its dialog shows.
 * Every change of the downloads runs refresh, which reads the progress again, builds a view and
 * signals only if that view differs from the stored one.
 */
#include "app/widgets/dialogs/deletion_progress_dialog.h"

#include "app/i18n/translations.h"

namespace zorvan {

namespace {

// Two missing views are equal. The fractions can be compared exactly, since the same counts give
// the same quotient.
bool sameView(const std::optional<DeletionProgressView> &a, const std::optional<DeletionProgressView> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->title == b->title && a->fraction == b->fraction && a->percentText == b->percentText
            && a->currentOperation == b->currentOperation;
}

} // namespace

DeletionProgressView deletionProgressView(const i18n::Translations &texts, const DeletionProgress &progress)
{
    DeletionProgressView view;
    view.title = texts.downloads()->deletingWithProgress(
            {.title = progress.itemTitle, .current = progress.currentItem, .total = progress.totalItems});
    // A total below one gives 0 instead of a division by zero; item 2 of 5 gives 0.4.
    view.fraction = progress.totalItems < 1 ? 0.0 : double(progress.currentItem) / double(progress.totalItems);
    view.percentText = QString::number(progress.progressPercentInt()) + QLatin1Char('%');
    view.currentOperation = progress.currentOperation;
    return view;
}

DeletionProgressDialogState::DeletionProgressDialogState(const i18n::Translations &texts,
                                                         DownloadProviderActions &downloads, QString globalKey,
                                                         QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_downloads(downloads),
      m_globalKey(std::move(globalKey)),
      m_deletingText(texts.downloads()->deleting())
{
    // The changed key is ignored: any change reads this key's progress again. The direct refresh
    // after it picks up progress published before the dialog opened.
    m_subscription = m_downloads.downloadChanges().listen([this](const QString &) { refresh(); });
    refresh();
}

void DeletionProgressDialogState::refresh()
{
    std::optional<DeletionProgressView> view;
    if (const std::optional<DeletionProgress> progress = m_downloads.getDeletionProgress(m_globalKey))
        view = deletionProgressView(m_texts, *progress);
    if (sameView(view, m_view))
        return;
    // Stored before notify, because the sections read their values through the getters over
    // m_view.
    m_view = std::move(view);
    m_sections.notify();
}

} // namespace zorvan
