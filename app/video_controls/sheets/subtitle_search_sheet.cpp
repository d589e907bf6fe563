/*
 * Runs the subtitle search page: it picks a start language, asks the server for subtitles, and has
 * a chosen result downloaded and then applied to the running playback. Typing, submitting and
 * changing the language all end in search(), where a newer request voids the answer of an older
 * one. State is kept in plain members and published by m_sections.notify(), whose signals refill
 * the two list models. Coroutines can outlast the item, so they check a LifeGuard token after
 * waiting and before touching members. Before setInputs() there is no client, and a search ends
 * without a request.
 */
#include "app/video_controls/sheets/subtitle_search_sheet.h"

#include "app/i18n/translations.h"
#include "app/services/plex/plex_client.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/utils/text/language_codes.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/video_controls/video_controls_log.h"
#include "app/widgets/positional_rows.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>

namespace zorvan {

QString resolveSubtitleSearchLanguageCode(const std::optional<QString> &saved, const QString &systemLanguage)
{
    if (const std::optional<QString> code = LanguageCodes::getIso6391Code(saved.value_or(QString())))
        return *code;
    // Deprecated subtags the platform may still report.
    static const QHash<QString, QString> replaced = {
            {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
            {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
            {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    QString language = systemLanguage.trimmed();
    // Only the part before the first hyphen or underscore counts. "iw_IL" is cut at 2 to "iw",
    // which the table turns into "he", and "zh-Hant_TW" gives "zh".
    const qsizetype cut = language.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0)
        language = language.left(cut);
    // The table is keyed in lower case, so the lookup is lowered, while a language not found there
    // passes on with its own casing.
    language = replaced.value(language.toLower(), language);
    if (const std::optional<QString> code = LanguageCodes::getIso6391Code(language))
        return *code;
    return QStringLiteral("en");
}

SubtitleSearchSheetState::SubtitleSearchSheetState(QQuickItem *parent)
    : QQuickItem(parent), m_resultsModel(new KeyedListModel(this)), m_languagesModel(new KeyedListModel(this))
{
    // The lists' models follow their sections, before the views hear of them.
    connect(this, &SubtitleSearchSheetState::resultsChanged, this,
            [this] { m_resultsModel->setItems(keyedByPosition(resultRows())); });
    connect(this, &SubtitleSearchSheetState::languagePickerChanged, this,
            [this] { m_languagesModel->setItems(keyedByPosition(languageRows())); });
    // The texts word the title hint and name the languages.
    connect(this, &SubtitleSearchSheetState::textsChanged, this, [this] { m_sections.notify(); });
    // Takes the present values as the baseline for later notify() calls. No signal has gone out
    // yet, so the models are filled by hand.
    m_sections.remember();
    m_resultsModel->setItems(keyedByPosition(resultRows()));
    m_languagesModel->setItems(keyedByPosition(languageRows()));
}

SubtitleSearchSheetState::~SubtitleSearchSheetState()
{
    // Both the timer and waiting coroutines can call back into this object. Stopping the one and
    // ending the life of the others comes before the members are destroyed.
    m_debounce.stop();
    m_life.end();
}

void SubtitleSearchSheetState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    initDefaultLanguage();
    m_sections.notify();
    // The sheet may be closed before the next turn comes, so the lambda tests this token before it
    // uses the object.
    const LifeGuard::Token life = m_life.token();
    // After the first frame: one search with the language alone.
    runInNextTurn([this, life] {
        if (life.alive())
            runDetached(search(), QStringLiteral("Subtitle search failed"));
    });
}

void SubtitleSearchSheetState::initDefaultLanguage()
{
    std::optional<QString> saved;
    if (m_inputs.settings)
        saved = m_inputs.settings->read(SettingsService::subtitleSearchLanguage);
    const QString system = m_inputs.systemLanguage.isEmpty() ? QLocale::system().name() : m_inputs.systemLanguage;
    const QString code = resolveSubtitleSearchLanguageCode(saved, system);
    // Code and name are replaced together or not at all. If the code has no known name, the pair
    // stays as it was, at first "en" and "English".
    if (const std::optional<QString> name = LanguageCodes::getLanguageName(code)) {
        m_languageCode = code;
        m_languageName = *name;
    }
}

QString SubtitleSearchSheetState::titleHint() const
{
    if (m_inputs.mediaTitle && !m_inputs.mediaTitle->isEmpty())
        return *m_inputs.mediaTitle;
    return m_texts ? m_texts->metadataEdit()->title() : QString();
}

bool SubtitleSearchSheetState::resultsFocusable() const
{
    // A search without hits leaves m_results set but empty. Older results stay in place during a
    // new search and after a failed one, so the searching and error states have to be tested too.
    return m_results && !m_results->isEmpty() && !m_isSearching && !m_errorMessage;
}

QVariantList SubtitleSearchSheetState::resultRows() const
{
    QVariantList rows;
    if (!m_results)
        return rows;
    for (const PlexSubtitleSearchResult &r : *m_results) {
        // Falls back to the display title and then to the translated word for unknown. An empty
        // string counts as missing, just like an unset value.
        QString title = r.title.value_or(QString());
        if (title.isEmpty())
            title = r.displayTitle.value_or(QString());
        if (title.isEmpty() && m_texts)
            title = m_texts->common()->unknown();
        // The score is rounded to a whole number, so 87.5 is shown as 88, and an unset score gives
        // an empty text. The downloading flag is part of the row, so a change of m_downloadingKey
        // alters the results section and refreshes the list.
        rows.append(QVariantMap{
                {QStringLiteral("title"), title},
                {QStringLiteral("subtitle"), r.displayTitle.value_or(QString())},
                {QStringLiteral("perfectMatch"), r.perfectMatch},
                {QStringLiteral("score"), r.score ? QString::number(std::llround(*r.score)) : QString()},
                {QStringLiteral("downloading"), m_downloadingKey == r.key},
        });
    }
    return rows;
}

std::shared_ptr<PlexClient> SubtitleSearchSheetState::client() const
{
    return m_inputs.plexClient ? m_inputs.plexClient(m_inputs.serverId) : nullptr;
}

void SubtitleSearchSheetState::titleChanged(const QString &text)
{
    // The text is stored at once and just the search waits, so a submit or a language change
    // within the delay already uses the new title.
    m_title = text;
    m_debounce.start(debounceMs, [this] { runDetached(search(), QStringLiteral("Subtitle search failed")); });
}

void SubtitleSearchSheetState::submitSearch()
{
    // Without the stop, a pending debounced search would start after this one and query the same
    // title again.
    m_debounce.stop();
    runDetached(searchThenFocusFirstResult(), QStringLiteral("Subtitle search failed"));
}

QCoro::Task<void> SubtitleSearchSheetState::searchThenFocusFirstResult()
{
    const LifeGuard::Token life = m_life.token();
    co_await search();
    // search() turns request errors into a message and returns normally, so this is reached after
    // a failed search too. resultsFocusable() tells whether there is a row to take the focus.
    if (life.alive())
        Q_EMIT focusFirstResultRequested();
}

QCoro::Task<void> SubtitleSearchSheetState::search()
{
    const LifeGuard::Token life = m_life.token();
    if (!life.alive())
        co_return;
    // A later search() calls begin() again, which makes this token stale. The older answer is then
    // dropped without touching m_isSearching, which by that time belongs to the newer request.
    const LifeGuard::Token request = m_life.begin();
    m_isSearching = true;
    m_errorMessage.reset();
    m_sections.notify();
    const std::shared_ptr<PlexClient> plex = client();
    // With no client the busy state is taken back at once, and results of an earlier search stay
    // in place.
    if (!plex) {
        m_isSearching = false;
        m_sections.notify();
        co_return;
    }
    const QString trimmed = m_title.trimmed();
    // A title of spaces alone is sent as no title, so the search goes by item and language.
    const std::optional<QString> title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    try {
        QList<PlexSubtitleSearchResult> list =
                co_await plex->playback().searchSubtitles(m_inputs.ratingKey, m_languageCode, title);
        if (!request.alive())
            co_return;
        m_results = std::move(list);
        m_isSearching = false;
    } catch (...) {
        if (!request.alive())
            co_return;
        // Shown without tokens.
        m_errorMessage = displaySafeErrorText(std::current_exception());
        m_isSearching = false;
    }
    m_sections.notify();
}

void SubtitleSearchSheetState::downloadResult(int index)
{
    if (!m_results || index < 0 || index >= m_results->size())
        return;
    runDetached(downloadSubtitle((*m_results)[index]), QStringLiteral("Failed to download subtitle"));
}

// Takes the result by value, because a search that finishes during the download replaces m_results
// and would leave a reference dangling.
QCoro::Task<void> SubtitleSearchSheetState::downloadSubtitle(PlexSubtitleSearchResult result)
{
    if (m_downloadingKey)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // Set before the first wait, so a second call finds it and returns. Each path that leaves the
    // sheet open must reset it, or no further download could start.
    m_downloadingKey = result.key;
    m_sections.notify();
    const std::shared_ptr<PlexClient> plex = client();
    if (!plex) {
        m_downloadingKey.reset();
        m_sections.notify();
        co_return;
    }
    // Messages appear on an item outside this sheet, looked up while the sheet still exists. The
    // QPointer turns null if that item is destroyed during the wait.
    QPointer<QQuickItem> context = outsideSheet(this);
    bool failed = false;
    try {
        PlexPlayback::SubtitleDownload download{
                .itemId = m_inputs.ratingKey,
                .codec = result.codec.value_or(QStringLiteral("srt")),
                .forced = result.forced,
                .hearingImpaired = result.hearingImpaired,
                .key = result.key,
                .language = result.languageCode.value_or(m_languageCode),
                .providerTitle = result.providerTitle.value_or(QString()),
        };
        const bool ok = co_await life.guard(plex->playback().downloadSubtitle(download));
        if (ok) {
            // Stays at unavailable when no handler is set, so the user is told that the subtitle
            // was downloaded but not applied.
            SubtitleDownloadApplyOutcome outcome = SubtitleDownloadApplyOutcome::unavailable;
            if (m_inputs.onSubtitleDownloaded)
                outcome = co_await m_inputs.onSubtitleDownloaded(m_inputs.serverId, m_inputs.ratingKey);
            if (!life.alive())
                co_return;
            if (outcome == SubtitleDownloadApplyOutcome::applied) {
                // The text is read before the sheet closes, since m_texts may be out of reach once
                // this item is gone.
                const QString notice = m_texts ? m_texts->videoControls()->subtitleDownloaded() : QString();
                OverlaySheetController::closeAdaptive(this);
                if (context && !notice.isEmpty())
                    showSuccessSnackBar(context, notice);
                co_return;
            }
            if (m_texts && context)
                showErrorSnackBar(context, m_texts->videoControls()->subtitleDownloadedNotApplied());
            m_downloadingKey.reset();
            m_sections.notify();
            co_return;
        }
        failed = true;
    } catch (...) {
        if (!life.alive())
            co_return;
        appLogger(lcVideoControls())
                .debug(QStringLiteral("Subtitle download failed"), errorText(std::current_exception()));
        failed = true;
    }
    if (failed) {
        if (m_texts && context)
            showErrorSnackBar(context, m_texts->videoControls()->subtitleDownloadFailed());
        m_downloadingKey.reset();
        m_sections.notify();
    }
}

void SubtitleSearchSheetState::openLanguagePicker()
{
    m_showLanguagePicker = true;
    // Emptied here so that each opening starts with the full list.
    m_languageFilter.clear();
    m_sections.notify();
    if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(this))
        sheets->refocus();
}

void SubtitleSearchSheetState::closeLanguagePicker()
{
    m_showLanguagePicker = false;
    m_sections.notify();
}

void SubtitleSearchSheetState::selectLanguage(const QString &code, const QString &name)
{
    // The search started below already uses the typed title, so a waiting debounced one would
    // repeat it.
    m_debounce.stop();
    m_languageCode = code;
    m_languageName = name;
    m_showLanguagePicker = false;
    m_sections.notify();
    // Just the code is saved; initDefaultLanguage() derives the name from it the next time.
    if (m_inputs.settings)
        runDetached(m_inputs.settings->write(SettingsService::subtitleSearchLanguage, std::optional<QString>(code)),
                    QStringLiteral("Saving the subtitle search language failed"));
    if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(this))
        sheets->refocus();
    runDetached(search(), QStringLiteral("Subtitle search failed"));
}

void SubtitleSearchSheetState::filterLanguages(const QString &text)
{
    m_languageFilter = text.toLower();
    m_sections.notify();
}

QVariantList SubtitleSearchSheetState::languageRows() const
{
    QVariantList rows;
    for (const auto &[code, name] : LanguageCodes::getAllLanguages()) {
        // A language stays if its name or its code contains the filter, so "en" keeps English and
        // also French, whose name has it in the middle.
        if (!m_languageFilter.isEmpty() && !name.toLower().contains(m_languageFilter)
            && !code.toLower().contains(m_languageFilter))
            continue;
        rows.append(QVariantMap{{QStringLiteral("code"), code},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("selected"), code == m_languageCode}});
    }
    return rows;
}

void SubtitleSearchSheetState::back()
{
    // Leaves the language page first; the sheet itself is popped when the search page is showing.
    if (m_showLanguagePicker) {
        closeLanguagePicker();
        return;
    }
    OverlaySheetController::popAdaptive(this);
}

} // namespace zorvan
