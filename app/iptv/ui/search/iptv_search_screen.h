#pragma once

#include "app/iptv/core/guide/search_card_text.h"
#include "app/iptv/core/models/iptv_models.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class IptvService;

// What the search screen asks of the application: the player and the
// programme details sheet. A recording one in tests.
class IptvSearchEnvironment
{
public:
    virtual ~IptvSearchEnvironment() = default;
    // Opens the player on `channel`; channel up and down walk `zapList`.
    virtual void openPlayer(const Channel &channel, IptvService &service, QList<Channel> zapList) = 0;
    // The details of a programme yet to come, its favourite shown as off.
    // `onWatch` runs after the sheet has closed.
    virtual void showProgrammeDetails(const Channel &channel, const Programme &programme,
                                      std::function<void(bool favorite)> onFavorite, std::function<void()> onWatch) = 0;
};

// The channels a player opened from the results zaps through: those on now,
// then the channel hits, each channel once at its first place. Programmes
// starting later are never in it.
QList<Channel> searchZapList(const LiveSearchResults &results);

// The result list as drawn: each non-empty section's title, then its cards.
class IptvSearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvSearchScreenState")

public:
    enum Role {
        headerRole = Qt::UserRole + 1, // a section title, not a card
        sectionTitleRole,
        eyebrowRole,
        liveRole,
        titleRole,
        dimRole,
        timingRole, // the timing line, empty without one
        progressRole, // the airing programme's share, -1 for the others
        channelRole, // the Channel, for its art tile
        channelNameRole,
        logoUrlRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        SearchSection section = SearchSection::onNow;
        bool header = false;
        SearchHit hit;
        SearchCardText card;
        QString sectionTitle; // a section title's text
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows of `results` with their texts, in `texts`, at `nowMs`.
    void reset(const i18n::Translations &texts, const LiveSearchResults &results, qint64 nowMs, bool use24Hour);
    void clear();
    const QList<Row> &rows() const { return m_rows; }

    static QString sectionTitle(const i18n::Translations &texts, SearchSection section);

private:
    QList<Row> m_rows;
};

// The live search over every playlist: a query of at least two characters
// (blanks around it do not count) is sent 300 ms after the typing stops;
// only the answer to the latest search is shown, and none once the query
// fell below two characters. UI thread only.
class IptvSearchScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that open the search")
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(ViewState viewState READ viewState NOTIFY viewStateChanged)
    // The text of the hint, empty and failed states.
    Q_PROPERTY(QString message READ message NOTIFY viewStateChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(zorvan::IptvSearchResultsModel *results READ results CONSTANT)

public:
    enum class ViewState { hint, results, empty, failed };
    Q_ENUM(ViewState)

    static constexpr qint64 debounceMs = 300;
    static constexpr int minimumLength = 2;

    IptvSearchScreenState(IptvService &service, IptvSearchEnvironment &environment, bool use24Hour,
                          QObject *parent = nullptr);
    ~IptvSearchScreenState() override;

    QString query() const { return m_query; }
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    ViewState viewState() const;
    QString message() const;
    QString hintText() const;
    // The texts to say it in, before the page shows; none: the base table.
    void setTexts(i18n::Translations *texts);
    IptvSearchResultsModel *results() const { return m_rows; }
    const std::optional<LiveSearchResults> &lastResults() const { return m_results; }

    // The field's text changed.
    Q_INVOKABLE void setText(const QString &text);
    // A card was tapped: a channel plays, a programme yet to come opens its details.
    Q_INVOKABLE void activate(int row);
    // The channels the player walks through from here.
    QList<Channel> zapList() const;

    // For the page's opener.
    void mount() {}
    void unmount() { dispose(); }
    // The screen closed: nothing pending runs, no late answer is shown.
    void dispose();

Q_SIGNALS:
    void queryChanged();
    void busyChanged();
    void viewStateChanged();

private:
    QCoro::Task<void> run(QString query);
    void play(const Channel &channel);
    void openDetails(const SearchHit &hit);
    void setBusy(bool busy);
    void showResults();

    const i18n::Translations &texts() const;

    IptvService &m_service;
    IptvSearchEnvironment &m_environment;
    bool m_use24Hour;
    QPointer<i18n::Translations> m_texts;
    QString m_query;
    bool m_busy = false;
    bool m_failed = false;
    bool m_disposed = false;
    std::optional<LiveSearchResults> m_results;
    IptvSearchResultsModel *m_rows;
    ClockTimer m_debounce;
    // Each search started begins a request, each reset supersedes them all.
    LifeGuard m_searches;
    LifeGuard m_life;
};

} // namespace zorvan
