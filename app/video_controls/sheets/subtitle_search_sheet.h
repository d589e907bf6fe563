#pragma once

#include "app/models/plex/plex_response_models.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/playback_source_outcomes.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class PlexClient;
class SettingsService;
namespace i18n {
class Translations;
}

// The two-letter language the search starts with: the saved one (a code, a
// name or a locale such as "pt-BR"), else the system locale's language
// (deprecated subtags such as "iw" read as their current ones), else "en".
QString resolveSubtitleSearchLanguageCode(const std::optional<QString> &saved, const QString &systemLanguage);

// The subtitle search of a Plex item (SubtitleSearchSheet.qml), pushed over
// the track sheet: a language, an optional title and the server's results;
// a chosen result is downloaded onto the server and then selected in the
// running playback. Searches overtaken by newer ones are dropped, typing is
// debounced by 500 ms, one download runs at a time. A second page picks the
// language.
class SubtitleSearchSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)
    Q_PROPERTY(QString searchLanguageCode READ searchLanguageCode NOTIFY searchLanguageChanged)
    Q_PROPERTY(QString searchLanguageName READ searchLanguageName NOTIFY searchLanguageChanged)
    Q_PROPERTY(QString titleHint READ titleHint NOTIFY titleHintChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY resultsChanged)
    Q_PROPERTY(bool resultsFocusable READ resultsFocusable NOTIFY resultsChanged)
    // {title, subtitle, perfectMatch, score, downloading} per result
    Q_PROPERTY(zorvan::KeyedListModel *results READ resultModel CONSTANT)
    Q_PROPERTY(bool showLanguagePicker READ showLanguagePicker NOTIFY languagePickerChanged)
    // {code, name, selected} per language the filter leaves
    Q_PROPERTY(zorvan::KeyedListModel *languages READ languageModel CONSTANT)

public:
    static constexpr qint64 debounceMs = 500;

    struct Inputs
    {
        QString ratingKey;
        QString serverId;
        std::optional<QString> mediaTitle;
        std::function<QCoro::Task<SubtitleDownloadApplyOutcome>(QString serverId, QString ratingKey)>
                onSubtitleDownloaded;
        // The Plex client of the server; none: no searches, no downloads.
        std::function<std::shared_ptr<PlexClient>(const QString &serverId)> plexClient;
        // The store of "subtitle_search_language"; none: not read or written.
        SettingsService *settings = nullptr;
        // The system locale's language code; empty: QLocale::system()'s.
        QString systemLanguage;
    };

    explicit SubtitleSearchSheetState(QQuickItem *parent = nullptr);
    ~SubtitleSearchSheetState() override;
    // Resolves the language at once; the first search follows one turn later.
    void setInputs(Inputs inputs);

    QString searchLanguageCode() const { return m_languageCode; }
    QString searchLanguageName() const { return m_languageName; }
    QString titleHint() const;
    bool isSearching() const { return m_isSearching; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasResults() const { return m_results.has_value(); }
    const std::optional<QList<PlexSubtitleSearchResult>> &results() const { return m_results; }
    bool resultsFocusable() const;
    QVariantList resultRows() const;
    KeyedListModel *resultModel() const { return m_resultsModel; }
    const std::optional<QString> &downloadingKey() const { return m_downloadingKey; }
    bool showLanguagePicker() const { return m_showLanguagePicker; }
    QVariantList languageRows() const;
    KeyedListModel *languageModel() const { return m_languagesModel; }

    Q_INVOKABLE void titleChanged(const QString &text);
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void downloadResult(int index);
    Q_INVOKABLE void openLanguagePicker();
    Q_INVOKABLE void closeLanguagePicker();
    Q_INVOKABLE void selectLanguage(const QString &code, const QString &name);
    Q_INVOKABLE void filterLanguages(const QString &text);
    Q_INVOKABLE void back();

    QCoro::Task<void> search();
    QCoro::Task<void> searchThenFocusFirstResult();
    QCoro::Task<void> downloadSubtitle(PlexSubtitleSearchResult result);

Q_SIGNALS:
    void textsChanged();
    void searchLanguageChanged();
    void titleHintChanged();
    void isSearchingChanged();
    void errorMessageChanged();
    void resultsChanged();
    void languagePickerChanged();
    // After a submit in keyboard mode: the first result should take the focus.
    void focusFirstResultRequested();

private:
    void initDefaultLanguage();
    QVariantList searchLanguageSection() const { return {m_languageCode, m_languageName}; }
    QVariantList titleHintSection() const { return {titleHint()}; }
    QVariantList isSearchingSection() const { return {m_isSearching}; }
    QVariantList errorMessageSection() const { return {errorMessageText()}; }
    QVariantList resultsSection() const { return {hasResults(), resultsFocusable(), resultRows()}; }
    QVariantList languagePickerSection() const { return {m_showLanguagePicker, languageRows()}; }
    std::shared_ptr<PlexClient> client() const;

    KeyedListModel *m_resultsModel;
    KeyedListModel *m_languagesModel;
    Inputs m_inputs;
    QString m_languageCode = QStringLiteral("en");
    QString m_languageName = QStringLiteral("English");
    QString m_title;
    ClockTimer m_debounce;
    std::optional<QList<PlexSubtitleSearchResult>> m_results;
    bool m_isSearching = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_downloadingKey;
    bool m_showLanguagePicker = false;
    QString m_languageFilter;
    QPointer<i18n::Translations> m_texts;
    NotifySections<SubtitleSearchSheetState> m_sections{
            *this,
            {{&SubtitleSearchSheetState::searchLanguageSection, &SubtitleSearchSheetState::searchLanguageChanged},
             {&SubtitleSearchSheetState::titleHintSection, &SubtitleSearchSheetState::titleHintChanged},
             {&SubtitleSearchSheetState::isSearchingSection, &SubtitleSearchSheetState::isSearchingChanged},
             {&SubtitleSearchSheetState::errorMessageSection, &SubtitleSearchSheetState::errorMessageChanged},
             {&SubtitleSearchSheetState::resultsSection, &SubtitleSearchSheetState::resultsChanged},
             {&SubtitleSearchSheetState::languagePickerSection, &SubtitleSearchSheetState::languagePickerChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
