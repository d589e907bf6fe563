/*
 * Declares the QML-facing model of a detail page's header and information rows. Values are grouped
 * into sections, and each section is tied to one change signal in the m_sections table, so
 * setItem() emits nothing by itself. The information rows take a second step: infoChanged also
 * drives a list model that QML holds on to permanently. Artwork is outside the sections, because
 * its lists depend on an aspect ratio that the caller passes in.
 */
#pragma once

#include "app/media/items/media_item.h"
#include "app/screens/media_detail/detail_page_layout.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the detail page shows of its item, for QML: title or logo, facts,
// genres, ratings, the user's rating chip, the summary, the information rows
// and the artwork. The screen's state sets the item on every change; every
// text is decided here.
class DetailHeroModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("set by the detail screen's state")
    Q_PROPERTY(QString itemKey READ itemKey NOTIFY identityChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY identityChanged)
    Q_PROPERTY(QString title READ title NOTIFY identityChanged)
    Q_PROPERTY(LogoKind logoKind READ logoKind NOTIFY logoChanged)
    Q_PROPERTY(QString logoPath READ logoPath NOTIFY logoChanged)
    Q_PROPERTY(QStringList factChips READ factChips NOTIFY factsChanged)
    Q_PROPERTY(QStringList genres READ genres NOTIFY factsChanged)
    Q_PROPERTY(QVariantList ratingBadges READ ratingBadges NOTIFY factsChanged)
    Q_PROPERTY(bool showUserRatingChip READ showUserRatingChip NOTIFY userRatingChanged)
    Q_PROPERTY(QString userRatingText READ userRatingText NOTIFY userRatingChanged)
    Q_PROPERTY(int userRatingIcon READ userRatingIcon NOTIFY userRatingChanged)
    Q_PROPERTY(bool userRatingActive READ userRatingActive NOTIFY userRatingChanged)
    Q_PROPERTY(bool userRatingHeart READ userRatingHeart NOTIFY userRatingChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY descriptionChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY descriptionChanged)
    Q_PROPERTY(QString techLine READ techLine NOTIFY descriptionChanged)
    // One map per row: "label", "value".
    Q_PROPERTY(zorvan::KeyedListModel *infoRows READ infoRowsModel CONSTANT)
    Q_PROPERTY(bool hasCast READ hasCast NOTIFY infoChanged)

public:
    // What stands for the title: the TMDB logo, the title itself, the
    // downloaded logo file or the server's logo.
    enum class LogoKind { tmdbLogo, title, downloadedLogo, serverLogo };
    // Declaration order fixes the numeric values: tmdbLogo 0, title 1, downloadedLogo 2,
    // serverLogo 3. A value inserted in the middle shifts the later ones for code that compares
    // numbers.
    Q_ENUM(LogoKind)

    explicit DetailHeroModel(QObject *parent = nullptr);

    // What setItem() needs besides the item itself. The options are read during the call and not
    // stored, so each call has to pass the full set again; one left out falls back to its default
    // here.
    struct Options
    {
        std::optional<QString> tmdbLogoUrl;
        // Only its presence takes part in choosing the logo; the path itself is copied afterwards,
        // if the downloaded logo was chosen.
        std::optional<QString> downloadedLogoPath;
        bool supportsStarRating = true;
        // Hides the user's rating chip. The chip's text and icon are still computed, so
        // userRatingText() may be filled while showUserRatingChip() is false.
        bool offline = false;
    };
    // Replaces everything the model shows. The texts are resolved during the call and `texts` is
    // not kept, so a change of language reaches the page only through another call.
    void setItem(const i18n::Translations &texts, const MediaItem &item, const Options &options);

    QString itemKey() const { return m_itemKey; }
    QString serverId() const { return m_serverId; }
    QString title() const { return m_title; }
    LogoKind logoKind() const { return m_logoKind; }
    QString logoPath() const { return m_logoPath; }
    QStringList factChips() const { return m_factChips; }
    QStringList genres() const { return m_genres; }
    QVariantList ratingBadges() const { return m_ratingBadges; }
    bool showUserRatingChip() const { return m_showUserRatingChip; }
    QString userRatingText() const { return m_userRating.text; }
    // QML gets the icon as a plain number. The cast loses nothing for a Unicode code point, whose
    // maximum is 1,114,111.
    int userRatingIcon() const { return int(m_userRating.icon.codePoint); }
    bool userRatingActive() const { return m_userRating.active; }
    bool userRatingHeart() const { return m_userRating.heart; }
    QString summary() const { return m_summary; }
    QString metaLine() const { return m_metaLine; }
    QString techLine() const { return m_techLine; }
    // The raw rows, read by followedRows() and infoSection(). The QML property of the same name
    // reads infoRowsModel() instead.
    QVariantList infoRows() const { return m_infoRows; }
    KeyedListModel *infoRowsModel() const { return m_infoRowsModel; }
    bool hasCast() const { return m_hasCast; }
    // The artwork candidates and the rotation for the art's aspect ratio.
    Q_INVOKABLE QStringList artCandidates(double aspectRatio) const;
    // Being a method, it has no notify signal: a QML binding that calls it runs again when its
    // argument or another property it reads changes.
    Q_INVOKABLE QStringList rotationPaths(double aspectRatio) const;

Q_SIGNALS:
    // These signals are raised through the m_sections table; no method here emits them directly.
    void identityChanged();
    void logoChanged();
    void factsChanged();
    void userRatingChanged();
    void descriptionChanged();
    void infoChanged();

private:
    // Each section lists exactly the values whose properties name its signal. A new property must
    // join the section of its NOTIFY signal, or a change in it alone goes unnoticed.
    QVariantList identitySection() const { return {m_itemKey, m_serverId, m_title}; }
    // A scoped enum does not convert to QVariant implicitly, hence fromValue().
    QVariantList logoSection() const { return {QVariant::fromValue(m_logoKind), m_logoPath}; }
    QVariantList factsSection() const { return {m_factChips, m_genres, m_ratingBadges}; }
    QVariantList userRatingSection() const
    {
        // Uses the getters to break the chip into text, number and flags, so the chip struct
        // itself never has to go into a QVariant.
        return {m_showUserRatingChip, userRatingText(), userRatingIcon(), userRatingActive(), userRatingHeart()};
    }
    QVariantList descriptionSection() const { return {m_summary, m_metaLine, m_techLine}; }
    QVariantList infoSection() const { return {m_infoRows, m_hasCast}; }

    // Empty until the first setItem(); the artwork methods return empty lists until then.
    std::optional<MediaItem> m_item;
    QString m_itemKey;
    QString m_serverId;
    QString m_title;
    LogoKind m_logoKind = LogoKind::title;
    QString m_logoPath;
    QStringList m_factChips;
    QStringList m_genres;
    QVariantList m_ratingBadges;
    bool m_showUserRatingChip = false;
    detail_page::UserRatingChip m_userRating;
    QString m_summary;
    QString m_metaLine;
    QString m_techLine;
    QVariantList m_infoRows;
    bool m_hasCast = false;
    // Declared after the fields its sections read, so those are already initialised when it is
    // built with *this.
    NotifySections<DetailHeroModel> m_sections{
            *this,
            {{&DetailHeroModel::identitySection, &DetailHeroModel::identityChanged},
             {&DetailHeroModel::logoSection, &DetailHeroModel::logoChanged},
             {&DetailHeroModel::factsSection, &DetailHeroModel::factsChanged},
             {&DetailHeroModel::userRatingSection, &DetailHeroModel::userRatingChanged},
             {&DetailHeroModel::descriptionSection, &DetailHeroModel::descriptionChanged},
             {&DetailHeroModel::infoSection, &DetailHeroModel::infoChanged}}};
    // Assigned once in the constructor and never replaced, as the CONSTANT property requires.
    // Changes reach QML through the model's rows, not through a new pointer.
    KeyedListModel *m_infoRowsModel = nullptr;
};

} // namespace zorvan
