#pragma once

#include "app/media/playback/lyrics.h"
#include "app/music/screens/music_detail_screen.h"
#include "app/widgets/keyed_list_model.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// One titled grid of the discography: the group's kind and title, and where
// its albums sit in the page's flattened list (grid indices run on across
// the groups).
struct DiscographySection
{
    DiscographyGroupKind kind = DiscographyGroupKind::albums;
    QString title;
    int offset = 0;
    int count = 0;
    bool operator==(const DiscographySection &) const = default;
};

// "Albums", "Singles & EPs", "Live", "Compilations".
QString discographyGroupTitle(const i18n::Translations &texts, DiscographyGroupKind kind);
// The sections of the groups in order; none with at most one group (the page
// then shows one untitled grid).
QList<DiscographySection> discographySections(const i18n::Translations &texts,
                                              const QList<ArtistDiscographyGroup> &groups);

// The page of one music artist (ArtistDetailScreen.qml): the round portrait,
// name, genres and collapsible biography; play, shuffle and instant mix; the
// discography as grids of album cards, titled by group when the server gives
// more than one. UI thread only.
class ArtistDetailScreenState : public MusicListDetailScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the music navigation")
    // Each of the artist's own signals follows every build of the page.
    Q_PROPERTY(QString genresLine READ genresLine NOTIFY genresLineChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    // [{title, offset, count}], empty for a single grid.
    Q_PROPERTY(zorvan::KeyedListModel *sections READ sectionModel CONSTANT)
    Q_PROPERTY(bool isTv READ isTv CONSTANT)

public:
    static constexpr const char *bioLabel = "artist_bio";

    ArtistDetailScreenState(DetailPageEnvironment &environment, MusicDetailEnvironment &music, MediaItem artist,
                            QObject *parent = nullptr);

    const QList<ArtistDiscographyGroup> &groups() const { return m_groups; }
    QList<DiscographySection> sections() const { return discographySections(texts(), m_groups); }
    QVariantList sectionsForView() const;
    KeyedListModel *sectionModel() const { return m_sectionModel; }
    QString genresLine() const;
    bool isTv() const { return environment().viewSettings().isTv; }
    QString summary() const { return item().summary().value_or(QString()).trimmed(); }
    std::optional<CardShape> cardShape() const override { return CardShape::square; }

    QCoro::Task<void> playAll(bool shuffle);
    // Up from the card at `index`: to the action bar only from the first row
    // of the first grid.
    Q_INVOKABLE bool groupTileUp(int index, int columnCount);

Q_SIGNALS:
    void genresLineChanged();
    void summaryChanged();
    void sectionsChanged();

protected:
    QCoro::Task<QList<MediaItem>> fetchItems() override;
    void itemsReplaced() override;
    QList<DetailAppBarAction> getAppBarActions() const override;

private:
    QList<ArtistDiscographyGroup> m_groups;
    QList<ArtistDiscographyGroup> m_fetchedGroups;
    KeyedListModel *m_sectionModel = nullptr;
};

} // namespace zorvan
