#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_kind.h"
#include "app/seerr/core/seerr_auth_models.h"
#include "app/seerr/core/seerr_models.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/keyed_rows_model.h"
#include "app/widgets/menus/app_menu.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace zorvan {

class SeerrCatalogSource;
class SeerrClient;

namespace i18n {
class Translations;
}

// The season rows of the request sheet, in the order of the title's details,
// keyed by the season number. Roles: seasonNumber, title, subtitle (the
// episode count, empty when unknown), checked (selected, or blocked), blocked,
// blockedLabel ("Available", "Requested", ...; empty for a season that can
// be requested), enabled, focusName ("seerr_season_<n>").
class SeerrSeasonRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SeasonNumberRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        CheckedRole,
        BlockedRole,
        BlockedLabelRole,
        EnabledRole,
        FocusNameRole,
    };

    struct Row
    {
        qint64 seasonNumber = 0;
        QString title;
        QString subtitle;
        bool checked = false;
        std::optional<QString> blockedLabel;
        bool enabled = true;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// What the sheet asks of the screen it is shown on: closing it, the success
// snack bar, and the shared menu of a picker anchored at its row (completes
// with the chosen entry's value, or none when dismissed).
struct SeerrRequestSheetPresenter
{
    std::function<void()> close;
    std::function<void(const QString &text)> showSuccess;
    std::function<QCoro::Task<std::optional<QVariant>>(QQuickItem *anchor, AppMenuEntries entries)> showMenu;
};

// The request sheet of one movie or series on the Seerr server of a catalog
// source (SeerrRequestSheet.qml draws it). It loads the server's public
// settings, the Radarr or Sonarr instances (only for users who may choose
// them) and the title's details, offers what can still be requested (the
// seasons not available, processing or requested), the 4K variant where the
// server and the user allow it, the destination instance with its quality
// profile, root folder and language profile, and posts one request. A
// success closes the sheet with "Request submitted"; a failure keeps it open
// with the reason above the Request button.
//
// Everything goes through the client of the Seerr catalog source, fixed when
// the sheet opens; a client gone meanwhile fails the load or the request like
// a lost server.
// After close() no answer changes the sheet. UI thread only.
class SeerrRequestSheet : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SeerrRequestSheetState)
    QML_UNCREATABLE("made by showSeerrRequestSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isMovie READ isMovie CONSTANT)
    Q_PROPERTY(zorvan::SeerrRequestSheet::ViewState viewState READ viewState NOTIFY viewStateChanged)
    // The nothing-to-request row's text: a movie's status, else the general one.
    Q_PROPERTY(QString nothingToRequestText READ nothingToRequestText NOTIFY viewStateChanged)
    // The season section.
    Q_PROPERTY(bool showsSeasons READ showsSeasons NOTIFY seasonsChanged)
    Q_PROPERTY(bool allSeasonsChecked READ allSeasonsChecked NOTIFY seasonsChanged)
    Q_PROPERTY(zorvan::SeerrSeasonRowsModel *seasonRows READ seasonRows CONSTANT)
    // The 4K switch.
    Q_PROPERTY(bool shows4kSwitch READ shows4kSwitch NOTIFY variantChanged)
    Q_PROPERTY(bool is4k READ is4k NOTIFY variantChanged)
    // The advanced section: its header, the detail's progress and the four pickers.
    Q_PROPERTY(bool showsAdvanced READ showsAdvanced NOTIFY advancedChanged)
    Q_PROPERTY(bool loadingServerDetail READ loadingServerDetail NOTIFY advancedChanged)
    Q_PROPERTY(bool showsServerPicker READ showsServerPicker NOTIFY advancedChanged)
    Q_PROPERTY(QString serverValue READ serverValue NOTIFY advancedChanged)
    Q_PROPERTY(bool showsQualityProfilePicker READ showsQualityProfilePicker NOTIFY advancedChanged)
    Q_PROPERTY(QString qualityProfileValue READ qualityProfileValue NOTIFY advancedChanged)
    Q_PROPERTY(bool showsRootFolderPicker READ showsRootFolderPicker NOTIFY advancedChanged)
    Q_PROPERTY(QString rootFolderValue READ rootFolderValue NOTIFY advancedChanged)
    Q_PROPERTY(bool showsLanguageProfilePicker READ showsLanguageProfilePicker NOTIFY advancedChanged)
    Q_PROPERTY(QString languageProfileValue READ languageProfileValue NOTIFY advancedChanged)
    // The request: the error line and the button.
    Q_PROPERTY(bool submitting READ isSubmitting NOTIFY submitChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY submitChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY submitChanged)

public:
    enum class ViewState { loading, loadFailed, nothingToRequest, ready };
    Q_ENUM(ViewState)
    enum class Picker { server, qualityProfile, rootFolder, languageProfile };
    Q_ENUM(Picker)

    // The sheet starts loading at once. `texts` must outlive it.
    SeerrRequestSheet(const i18n::Translations &texts, MediaKind kind, SeerrClient &client, QString title,
                      qint64 tmdbId, SeerrRequestSheetPresenter presenter, QObject *parent = nullptr);
    ~SeerrRequestSheet() override;

    QString title() const { return m_title; }
    bool isMovie() const { return m_kind == MediaKind::movie; }
    qint64 tmdbId() const { return m_tmdbId; }
    ViewState viewState() const;
    QString nothingToRequestText() const;
    bool showsSeasons() const;
    bool allSeasonsChecked() const;
    SeerrSeasonRowsModel *seasonRows() { return &m_seasonRows; }
    bool shows4kSwitch() const { return viewState() == ViewState::ready && fourKPossible(); }
    bool is4k() const { return m_is4k; }
    bool showsAdvanced() const;
    bool loadingServerDetail() const { return m_loadingServerDetail; }
    bool showsServerPicker() const;
    QString serverValue() const;
    bool showsQualityProfilePicker() const;
    QString qualityProfileValue() const;
    bool showsRootFolderPicker() const;
    QString rootFolderValue() const;
    bool showsLanguageProfilePicker() const;
    QString languageProfileValue() const;
    bool isSubmitting() const { return m_submitting; }
    bool canSubmit() const;
    QString errorText() const { return m_errorText.value_or(QString()); }

    // The season numbers that can still be requested, in shown order, and
    // those ticked.
    QList<qint64> requestableSeasons() const;
    QList<qint64> selectedSeasons() const;
    // Advanced controls beyond the section's header are shown.
    bool visibleAdvancedControls() const;
    // The current choices (the request carries them when advanced is allowed).
    std::optional<SeerrServiceInstance> selectedServer() const { return m_selectedServer; }
    std::optional<qint64> profileId() const { return m_profileId; }
    std::optional<QString> rootFolder() const { return m_rootFolder; }
    std::optional<qint64> languageProfileId() const { return m_languageProfileId; }

    // The user's intents.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleSeason(qint64 seasonNumber);
    // Ticked: every requestable season; unticked: none.
    Q_INVOKABLE void setAllSeasons(bool checked);
    Q_INVOKABLE void set4k(bool value);
    Q_INVOKABLE void submit();
    // Opens the shared menu of `picker` anchored at `anchor`; the choice is
    // applied while the row is still on screen.
    Q_INVOKABLE void openPicker(zorvan::SeerrRequestSheet::Picker picker, QQuickItem *anchor);
    // The menu entries of a picker: one per choice, the current one checked.
    AppMenuEntries pickerEntries(Picker picker) const;
    // A picker's choice, by the id its entry carries (an instance's,
    // profile's or root folder's); an id no longer offered changes nothing.
    void choose(Picker picker, qint64 id);

    // The D-pad rule of the season rows: Down on the last requestable season
    // moves to the Request button while neither the 4K switch nor advanced
    // controls stand between them. Attaching sets the rows' and the button's
    // focus labels ("seerr_season_<n>", "seerr_request_submit").
    Q_INVOKABLE void attachSeasonRow(zorvan::FocusableWrapperState *row, qint64 seasonNumber);
    Q_INVOKABLE void attachRequestButton(zorvan::FocusableWrapperState *button);
    KeyResult handleSeasonKey(qint64 seasonNumber, const AppKeyEvent &event);

    // The sheet has closed: nothing changes it from here on.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void viewStateChanged();
    void seasonsChanged();
    void variantChanged();
    void advancedChanged();
    void submitChanged();
    // The Request button took the focus from a season row: the view scrolls it into sight.
    void requestButtonRevealed();

private:
    struct Sections;

    SeerrClient *client() const;
    qint64 permissions() const;
    bool advancedAllowed() const;
    bool fourKPossible() const;
    bool partialRequests() const;
    QList<SeerrServiceInstance> serversForVariant() const;
    QList<const SeerrRequest *> activeRequests() const;
    std::optional<QString> blockedLabel(SeerrMediaStatus status, bool activeRequest) const;
    std::optional<QString> seasonBlockedLabel(qint64 seasonNumber) const;
    std::optional<QString> movieBlockedLabel() const;
    bool nothingToRequest() const;

    QCoro::Task<void> load();
    void chooseDefaultServer();
    void adoptServer(std::optional<SeerrServiceInstance> server);
    QCoro::Task<void> loadServerDetail(SeerrServiceInstance server);
    QCoro::Task<void> submitRequest();
    QCoro::Task<void> runPicker(Picker picker, QPointer<QQuickItem> anchor);

    Sections sections() const;
    // Recomputes the rows and tells each section that changed.
    void changed();

    const i18n::Translations &m_texts;
    MediaKind m_kind;
    QPointer<SeerrClient> m_client;
    QString m_title;
    qint64 m_tmdbId;
    SeerrRequestSheetPresenter m_presenter;

    bool m_loading = true;
    bool m_loadFailed = false;
    std::optional<SeerrPublicSettings> m_publicSettings;
    std::optional<SeerrMediaInfo> m_mediaInfo;
    QList<SeerrSeason> m_seasons;
    QSet<qint64> m_selectedSeasons;
    bool m_is4k = false;
    QList<SeerrServiceInstance> m_servers;
    std::optional<SeerrServiceInstance> m_selectedServer;
    std::optional<SeerrServiceDetail> m_serverDetail;
    bool m_loadingServerDetail = false;
    std::optional<qint64> m_profileId;
    std::optional<QString> m_rootFolder;
    std::optional<qint64> m_languageProfileId;
    bool m_submitting = false;
    std::optional<QString> m_errorText;
    bool m_closed = false;

    SeerrSeasonRowsModel m_seasonRows;
    QPointer<FocusableWrapperState> m_requestButton;
    std::unique_ptr<Sections> m_shown;
    LifeGuard m_life;
};

// Shows the request sheet of the title over `context` (an adaptive sheet with
// a drag handle: in the nearest in-app sheet host, else a modal bottom sheet)
// and completes when it closes. `texts` and `source` must outlive the sheet.
QCoro::Task<void> showSeerrRequestSheet(QQuickItem *context, const i18n::Translations &texts, MediaKind kind,
                                        SeerrCatalogSource &source, QString title, qint64 tmdbId);

} // namespace zorvan
