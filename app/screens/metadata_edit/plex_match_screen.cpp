/*
 * Searches the item's Plex server for matches by title and year and applies the one the user
 * picks. initState finds the client and starts a first search after the next frame; later searches
 * read the two text controllers again. m_searching admits one search at a time and m_applyingGuid
 * one apply, and the latter also marks the row being applied. m_results has no value until a
 * search has ended, which keeps "not searched yet" apart from "nothing found". A successful apply
 * closes the page with true.
 */
#include "app/screens/metadata_edit/plex_match_screen.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/services/plex/plex_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>

namespace zorvan {

// Accepts an edit whole or restores the text before it, never a trimmed mix: "1999" followed by
// "19995" or "199a" stays "1999". An empty text passes, so the year can be cleared. The range
// check admits only the digits 0 to 9, not those of other scripts.
TextInputFormatter plexMatchYearFormatter()
{
    return [](const TextEditingValue &before, const TextEditingValue &next) {
        if (next.text.size() > 4)
            return before;
        for (const QChar c : next.text) {
            if (c < u'0' || c > u'9')
                return before;
        }
        return next;
    };
}

PlexMatchScreenState::PlexMatchScreenState(PlexMatchScreenEnvironment &environment, MediaItem item, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_item(std::move(item)),
      m_nameController(m_item.title().value_or(QString())),
      m_yearController(m_item.year() ? QString::number(*m_item.year()) : QString())
{
    // The item's own year is the first accepted value, so a refused first edit has something to
    // return to.
    m_acceptedYear = m_yearController.value();
    connect(&m_yearController, &TextEditingController::valueChanged, this, &PlexMatchScreenState::yearEdited);
    m_rowModel = followedRows(this, &PlexMatchScreenState::rows, &PlexMatchScreenState::rowsChanged);
}

PlexMatchScreenState::~PlexMatchScreenState()
{
    unmount();
}

bool PlexMatchScreenState::isUnmatched(const MediaItem &item)
{
    const std::optional<QString> &guid = item.guid();
    // A guid can be present and still mean no match, so the marker is looked for anywhere in it,
    // not only at its start.
    return !guid || guid->isEmpty() || guid->contains(u"agents.none://");
}

QString PlexMatchScreenState::resultTitleLine(const PlexMatchResult &result)
{
    // A result named "Heat" from 1995 reads "Heat (1995)"; without a year the name stands alone.
    if (!result.year)
        return result.name;
    return result.name + QStringLiteral(" (") + QString::number(*result.year) + u')';
}

QString PlexMatchScreenState::title() const
{
    const auto *texts = m_environment.texts().matchScreen();
    return isUnmatched(m_item) ? texts->match() : texts->fixMatch();
}

QString PlexMatchScreenState::titleHint() const
{
    return m_environment.texts().matchScreen()->titleHint();
}

QString PlexMatchScreenState::yearHint() const
{
    return m_environment.texts().matchScreen()->yearHint();
}

QString PlexMatchScreenState::searchText() const
{
    return m_environment.texts().matchScreen()->search();
}

QString PlexMatchScreenState::noMatchesText() const
{
    return m_environment.texts().matchScreen()->noMatchesFound();
}

QVariantList PlexMatchScreenState::rows() const
{
    QVariantList rows;
    if (!m_results)
        return rows;
    for (const PlexMatchResult &result : *m_results) {
        // The optional fields get plain defaults for QML. hasScore is what tells a missing score
        // from a real score of 0.
        rows.append(QVariantMap{
                {QStringLiteral("guid"), result.guid},
                {QStringLiteral("titleLine"), resultTitleLine(result)},
                {QStringLiteral("summary"), result.summary.value_or(QString())},
                {QStringLiteral("thumb"), result.thumb.value_or(QString())},
                {QStringLiteral("hasScore"), result.score.has_value()},
                {QStringLiteral("score"), result.score.value_or(0)},
                {QStringLiteral("applying"), m_applyingGuid && *m_applyingGuid == result.guid},
        });
    }
    return rows;
}

void PlexMatchScreenState::initState()
{
    try {
        // Without a client the page still opens: searches then find nothing and an apply reports
        // failure.
        m_client = m_environment.requirePlexClient(m_item.serverId());
        m_imageServerId = m_client->serverId().value();
    } catch (...) {
        appLogger(lcItemActions())
                .error(QStringLiteral("No Plex client for the match screen"), errorText(std::current_exception()));
        m_environment.showErrorSnackBar(displaySafeErrorText(std::current_exception()));
    }
    const LifeGuard::Token life = this->screenLife().token();
    // The callback runs later, when the state may be gone, so the token is tested before any
    // member is touched.
    m_environment.afterNextFrame([this, life] {
        if (!life.alive() || !isMounted())
            return;
        if (m_environment.isKeyboardMode())
            Q_EMIT focusTitleRequested();
        search();
    });
}

void PlexMatchScreenState::yearEdited()
{
    // Putting the old text back below fires valueChanged again, and this stops that nested call.
    if (m_formattingYear)
        return;
    const TextEditingValue next = m_yearController.value();
    // With "199" accepted and "199x" typed, the formatter returns "199", which differs from the
    // new text and is put back. m_acceptedYear moves only when an edit passes.
    const TextEditingValue kept = plexMatchYearFormatter()(m_acceptedYear, next);
    if (kept == next) {
        m_acceptedYear = next;
        return;
    }
    m_formattingYear = true;
    m_yearController.setValue(kept);
    m_formattingYear = false;
}

void PlexMatchScreenState::search()
{
    if (m_searching)
        return;
    runDetached(runSearch(), QStringLiteral("Searching for matches failed"));
}

QCoro::Task<void> PlexMatchScreenState::runSearch()
{
    if (m_searching)
        co_return;
    setState([this] { m_searching = true; });
    const LifeGuard::Token life = this->screenLife().token();
    QList<PlexMatchResult> found;
    // With no client the list stays empty and the search still ends normally, so the page does not
    // remain in its searching state.
    if (m_client) {
        // The local pointer keeps the client alive until the request ends.
        const std::shared_ptr<PlexClient> client = m_client;
        found = co_await client->metadataEditor().findMatches(m_item.id(), m_nameController.text().trimmed(),
                                                              m_yearController.text().trimmed());
    }
    if (!life.alive() || !isMounted())
        co_return;
    // The results and the end of the search are set together, so no rebuild shows old rows as the
    // finished answer.
    setState([&] {
        m_results = std::move(found);
        m_searching = false;
    });
}

void PlexMatchScreenState::applyMatchAt(int index)
{
    // The index comes from outside and may not fit the current results, so it is checked against
    // them. A second apply is refused while one runs.
    if (m_applyingGuid || !m_results || index < 0 || index >= m_results->size())
        return;
    // The result is passed by value, so a search that replaces m_results during the apply does not
    // affect it.
    runDetached(runApply(m_results->at(index)), QStringLiteral("Applying a match failed"));
}

QCoro::Task<void> PlexMatchScreenState::runApply(PlexMatchResult result)
{
    if (m_applyingGuid)
        co_return;
    setState([&] { m_applyingGuid = result.guid; });
    const LifeGuard::Token life = this->screenLife().token();
    bool applied = false;
    try {
        // Throwing here sends a missing client down the same path as a failed request: logged
        // below, then reported as a failed match.
        if (!m_client)
            throw StateError(m_environment.texts().errors()->noClientAvailable());
        const std::shared_ptr<PlexClient> client = m_client;
        // A result without a year sends none rather than a made-up number.
        std::optional<QString> year;
        if (result.year)
            year = QString::number(*result.year);
        applied = co_await client->metadataEditor().applyMatch(m_item.id(), result.guid, result.name, year);
    } catch (...) {
        // `applied` stays false.
        appLogger(lcItemActions()).error(QStringLiteral("Failed to apply match"), errorText(std::current_exception()));
    }
    if (!life.alive() || !isMounted())
        co_return;
    // Cleared on success and failure alike, so the row loses its mark and another match can be
    // tried when this one failed.
    setState([this] { m_applyingGuid.reset(); });
    const auto *texts = m_environment.texts().matchScreen();
    if (applied) {
        m_environment.showSuccessSnackBar(texts->matchApplied());
        m_environment.popPage(true);
    } else {
        m_environment.showErrorSnackBar(texts->matchFailed());
    }
}

} // namespace zorvan
