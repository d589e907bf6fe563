#pragma once

#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/models/plex/plex_response_models.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class PlexClient;

namespace i18n {
class Translations;
}

// What the match screen reads and asks of the application: the Plex client of
// the item's server, the input mode, frames, messages and leaving the page.
// The application's is made over the context; tests give a recording one.
class PlexMatchScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    // The Plex client registered for the server, else the first visible online
    // Plex server's; throws NoClientAvailableException when there is none.
    virtual std::shared_ptr<PlexClient> requirePlexClient(const std::optional<QString> &serverId) = 0;
    virtual bool isKeyboardMode() const = 0;
    virtual void afterNextFrame(std::function<void()> action) = 0;
    virtual void showSuccessSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
    virtual void popPage(const QVariant &result) = 0;
};

// Keeps a year field to at most four digits: an edit that brings anything
// else is refused (the value before it stays).
TextInputFormatter plexMatchYearFormatter();

// The state of the Plex match screen (PlexMatchScreen.qml): the search form's
// title and year, the candidates of the last search and the match being
// applied. A search and an apply each run one at a time; results and outcomes
// that arrive after the screen closed are dropped.
class PlexMatchScreenState : public QObject, public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by pushPlexMatchScreen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString titleHint READ titleHint CONSTANT)
    Q_PROPERTY(QString yearHint READ yearHint CONSTANT)
    Q_PROPERTY(QString searchText READ searchText CONSTANT)
    Q_PROPERTY(QString noMatchesText READ noMatchesText CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *nameController READ nameController CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *yearController READ yearController CONSTANT)
    // The server whose client loads the result thumbnails.
    Q_PROPERTY(QString imageServerId READ imageServerId NOTIFY imageServerIdChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    // A spinner: searching, or no search has finished yet.
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY resultsChanged)
    Q_PROPERTY(bool showsNoMatches READ showsNoMatches NOTIFY resultsChanged)
    Q_PROPERTY(bool applying READ applying NOTIFY applyingChanged)
    // One map per result: guid, titleLine, summary, thumb, hasScore, score, applying.
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowModel CONSTANT)

public:
    PlexMatchScreenState(PlexMatchScreenEnvironment &environment, MediaItem item, QObject *parent = nullptr);
    ~PlexMatchScreenState() override;

    // True when the item's guid is absent, empty or the "none" agent's.
    static bool isUnmatched(const MediaItem &item);
    // "Name (2019)", or the name alone without a year.
    static QString resultTitleLine(const PlexMatchResult &result);

    QString title() const;
    QString titleHint() const;
    QString yearHint() const;
    QString searchText() const;
    QString noMatchesText() const;
    TextEditingController *nameController() { return &m_nameController; }
    TextEditingController *yearController() { return &m_yearController; }
    QString imageServerId() const { return m_imageServerId; }
    bool searching() const { return m_searching; }
    bool showsSpinner() const { return m_searching || !m_results; }
    bool showsNoMatches() const { return !showsSpinner() && m_results->isEmpty(); }
    bool applying() const { return m_applyingGuid.has_value(); }
    const std::optional<QString> &applyingGuid() const { return m_applyingGuid; }
    const std::optional<QList<PlexMatchResult>> &results() const { return m_results; }
    QVariantList rows() const;
    KeyedListModel *rowModel() const { return m_rowModel; }

    // Runs a search with the form's trimmed title and year; ignored while one runs.
    Q_INVOKABLE void search();
    // Ties the item to the result at `index`; ignored while a match is applied.
    Q_INVOKABLE void applyMatchAt(int index);

    QCoro::Task<void> runSearch();
    QCoro::Task<void> runApply(PlexMatchResult result);

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void imageServerIdChanged();
    void searchingChanged();
    void resultsChanged();
    void applyingChanged();
    void rowsChanged();
    // The title field takes the focus (keyboard mode, once after the first frame).
    void focusTitleRequested();

protected:
    void initState() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    void yearEdited();

    PlexMatchScreenEnvironment &m_environment;
    MediaItem m_item;
    std::shared_ptr<PlexClient> m_client;
    QString m_imageServerId;
    TextEditingController m_nameController;
    TextEditingController m_yearController;
    TextEditingValue m_acceptedYear;
    bool m_formattingYear = false;
    std::optional<QList<PlexMatchResult>> m_results;
    bool m_searching = false;
    QVariantList imageServerIdSection() const { return {imageServerId()}; }
    QVariantList searchingSection() const { return {searching()}; }
    QVariantList resultsSection() const { return {showsSpinner(), showsNoMatches()}; }
    QVariantList applyingSection() const { return {applying()}; }
    QVariantList rowsSection() const { return {rows()}; }
    NotifySections<PlexMatchScreenState> m_sections{
            *this,
            {{&PlexMatchScreenState::imageServerIdSection, &PlexMatchScreenState::imageServerIdChanged},
             {&PlexMatchScreenState::searchingSection, &PlexMatchScreenState::searchingChanged},
             {&PlexMatchScreenState::resultsSection, &PlexMatchScreenState::resultsChanged},
             {&PlexMatchScreenState::applyingSection, &PlexMatchScreenState::applyingChanged},
             {&PlexMatchScreenState::rowsSection, &PlexMatchScreenState::rowsChanged}}};
    std::optional<QString> m_applyingGuid;
    KeyedListModel *m_rowModel = nullptr;
};

} // namespace zorvan
