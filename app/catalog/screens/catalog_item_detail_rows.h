#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/widgets/keyed_rows_model.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class CatalogItemDetailScreenState;

// A label and its value, one line of a fact grid.
struct CatalogDetailFact
{
    QString label;
    QString value;
    friend bool operator==(const CatalogDetailFact &, const CatalogDetailFact &) = default;
};

// Columns of a grid at `width`: 3 from 1100, 2 from 700, else 1; never more
// than `count` (at least 1).
int catalogGridColumns(qreal width, int count);

// The blocks of an entry's detail page under its header, in page order, one
// row for each block that has something to show; the header and the library
// section are always there. Each row is keyed by its kind (a Kind, its "kind"
// role; the kind's name is its "key"), so a block that stays keeps its
// delegate when the state changes. Follows the state's detail, watchlist,
// tags, links and library copies (the library row's "state": a
// CatalogItemDetailScreenState::LibraryState).
class CatalogItemDetailRows : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog item detail page")
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY backdropUrlChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, DataRole, KeyRole };

    // The blocks, in page order.
    enum class Kind {
        header,
        stats,
        overview,
        background,
        facts,
        recommenders,
        ratings,
        schedule,
        crew,
        tags,
        watchOn,
        links,
        library,
        cast,
        relations,
        related
    };
    Q_ENUM(Kind)
    // What leads a chip (CatalogDetailChip::Lead, a chip's "lead").
    enum class ChipLead { none, star, logo };
    Q_ENUM(ChipLead)

    struct Row
    {
        Kind kind = Kind::header;
        QVariantMap data;
    };

    // The name of a kind ("header", "watchOn"), the key of its row.
    static QString kindName(Kind kind);

    // `now` gives the time the schedule counts from (the application clock by
    // default).
    CatalogItemDetailRows(CatalogItemDetailScreenState &state, const i18n::Translations &texts,
                          std::function<QDateTime()> now = {}, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row> &rows() const { return m_rows; }
    // The keys of the rows, in order.
    QStringList kinds() const;
    // The data of the row of the kind named `key`; empty when the page has no
    // such block.
    QVariantMap rowData(const QString &key) const;
    // The row of `kind`; -1 when the page has no such block.
    Q_INVOKABLE int indexOfKind(zorvan::CatalogItemDetailRows::Kind kind) const;
    QString backdropUrl() const { return m_backdropUrl; }

    Q_INVOKABLE static int gridColumns(qreal width, int count) { return catalogGridColumns(width, count); }

    // Builds the rows again from the state.
    void rebuild();

Q_SIGNALS:
    void backdropUrlChanged();

private:
    QList<Row> buildRows() const;

    CatalogItemDetailScreenState &m_state;
    const i18n::Translations &m_texts;
    std::function<QDateTime()> m_now;
    QList<Row> m_rows;
    QString m_backdropUrl;
};

// One pill of the stats, ratings or schedule: its text and what leads it (an
// amber star, a rating service's logo with the service's name as its
// accessible label, or nothing).
struct CatalogDetailChip
{
    using Lead = CatalogItemDetailRows::ChipLead;
    QString text;
    Lead lead = Lead::none;
    QString logoAsset;
    QString logoLabel;
    double logoAspect = 1;
    friend bool operator==(const CatalogDetailChip &, const CatalogDetailChip &) = default;
};

// One user who favourited or recommended the entry: "Favorited by <who>" and
// the note, empty without one.
struct CatalogDetailRecommender
{
    QString heading;
    QString note;
    friend bool operator==(const CatalogDetailRecommender &, const CatalogDetailRecommender &) = default;
};

// The texts of an entry's detail page, from the entry alone. Counts read in
// the locale's compact form, dates in its medium form; a section with nothing
// to show gives an empty list or none.

// The values trimmed, each through `displayName` when given (none keeps the
// trimmed value), blanks and repeats dropped, joined with " • "; none when
// nothing remains.
std::optional<QString>
joinCatalogValues(const QStringList &values,
                  const std::function<std::optional<QString>(const QString &)> &displayName = {});
// The year, the runtime ("1h 52min") and the trimmed certification, joined
// with " • "; empty when none is known.
QString catalogMetaLine(const CatalogItem &item, const i18n::Translations &texts);
// The rating with one decimal and its votes ("8.3 (1.2K votes)").
QString catalogRatingText(double rating, std::optional<qint64> votes, const i18n::Translations &texts);
// The figures and badges under the header: rating, status, episodes, network,
// season, format, source material, adult, added date, ranks, audience counts
// and the request server's availability and request state.
QList<CatalogDetailChip> catalogStatsChips(const CatalogItem &item, const i18n::Translations &texts);
// Original title, other titles, studios, countries, languages, the release,
// disc and end dates, the user's rating, budget, box office and age guidance.
QList<CatalogDetailFact> catalogFacts(const CatalogItem &item, const i18n::Translations &texts);
QList<CatalogDetailRecommender> catalogRecommenders(const CatalogItem &item, const i18n::Translations &texts);
// One chip per rating a known service or a named source gave.
QList<CatalogDetailChip> catalogRatingChips(const CatalogItem &item, const i18n::Translations &texts);
// The weekly slot (a weekday 1..7 and a time) and the time left to the next
// episode at `now` (zero once it aired).
QList<CatalogDetailChip> catalogScheduleChips(const CatalogItem &item, const i18n::Translations &texts,
                                              const QDateTime &now);
// The names per role: director, writer, producer, creator, composer.
QList<CatalogDetailFact> catalogCrewFacts(const CatalogItem &item, const i18n::Translations &texts);

} // namespace zorvan
