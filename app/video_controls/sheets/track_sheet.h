#pragma once

#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/video_controls/track_controls_state.h"
#include "app/widgets/keyed_list_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

class Player;
namespace i18n {
class Translations;
}

// What the track sheet lists for one track list and selection: which
// columns, which rows, which row is marked. Plain data, so it is tested
// without a sheet.
struct TrackSheetLayout
{
    enum class AudioSource { player, source };
    enum class SubtitleSource { player, source };
    enum class RowKind { off, playerTrack, sourceTrack, extraSidecar };

    struct Row
    {
        RowKind kind = RowKind::playerTrack;
        TrackLabel label;
        bool selected = false;
        // 0: none; 1 the primary subtitle, 2 the second one (while a second is shown).
        int badge = 0;
        // The player track or the server stream the row picks.
        std::optional<AudioTrack> audio;
        std::optional<SubtitleTrack> subtitle;
        std::optional<int> streamId;
    };

    bool showAudio = false;
    bool showSubtitles = false;
    AudioSource audioSource = AudioSource::player;
    SubtitleSource subtitleSource = SubtitleSource::player;
    QString title;
    int icon = 0;
    QList<Row> audioRows;
    QList<Row> subtitleRows;
    std::optional<int> initialAudioRow;
    std::optional<int> initialSubtitleRow;
    bool secondaryActive = false;
    bool canSearchSubtitles = false;

    static TrackSheetLayout build(const i18n::Translations &texts, const TrackControlsState &state,
                                  const std::optional<Tracks> &tracks, const TrackSelection &selection);
};

// The glyphs of the track views.
inline constexpr int kSubtitlesIcon = 0xE048;
inline constexpr int kSubtitlesOffIcon = 0xEF72;
inline constexpr int kAudioIcon = 0xE3A1;

// {primary, secondary, selected, badge} per row, keyed by its place.
QVariantList trackRowsToVariant(const QList<TrackSheetLayout::Row> &rows);

// The audio and subtitle sheet (TrackSheet.qml): the player's tracks or the
// server's streams of the source, a second subtitle by long press, and the
// way on to the subtitle search for Plex items. A player pick closes the
// sheet at once; a server pick closes it when the switch has ended.
class TrackSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(int icon READ icon NOTIFY headerChanged)
    Q_PROPERTY(bool showAudio READ showAudio NOTIFY columnsChanged)
    Q_PROPERTY(bool split READ split NOTIFY columnsChanged)
    Q_PROPERTY(bool canSearchSubtitles READ canSearchSubtitles NOTIFY columnsChanged)
    Q_PROPERTY(bool audioBusy READ audioBusy NOTIFY audioBusyChanged)
    Q_PROPERTY(bool subtitleBusy READ subtitleBusy NOTIFY subtitleBusyChanged)
    // [{primary, secondary, selected, badge}]
    Q_PROPERTY(zorvan::KeyedListModel *audioRows READ audioRows CONSTANT)
    Q_PROPERTY(int initialAudioRow READ initialAudioRow NOTIFY audioRowsChanged)
    Q_PROPERTY(zorvan::KeyedListModel *subtitleRows READ subtitleRows CONSTANT)
    Q_PROPERTY(int initialSubtitleRow READ initialSubtitleRow NOTIFY subtitleRowsChanged)

public:
    explicit TrackSheetState(QQuickItem *parent = nullptr);
    ~TrackSheetState() override;

    // Follows the player's track list and selection.
    void setInputs(Player *player, TrackControlsState state);
    // Pushes the subtitle search on the sheet stack; empty: nothing.
    void setOpenSubtitleSearch(std::function<void()> open) { m_openSubtitleSearch = std::move(open); }

    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    const TrackSheetLayout &layout() const { return m_layout; }
    QString title() const { return m_layout.title; }
    int icon() const { return m_layout.icon; }
    bool showAudio() const { return m_layout.showAudio; }
    bool split() const { return m_layout.showAudio && m_layout.showSubtitles; }
    bool audioBusy() const { return m_audioColumn->busy(); }
    bool subtitleBusy() const { return m_subtitleColumn->busy(); }
    bool canSearchSubtitles() const { return m_layout.canSearchSubtitles; }
    KeyedListModel *audioRows() const { return m_audioRows; }
    KeyedListModel *subtitleRows() const { return m_subtitleRows; }
    int initialAudioRow() const { return m_layout.initialAudioRow.value_or(-1); }
    int initialSubtitleRow() const { return m_layout.initialSubtitleRow.value_or(-1); }

    Q_INVOKABLE void activateAudio(int row);
    Q_INVOKABLE void activateSubtitle(int row);
    // A long press or a secondary click on a subtitle row.
    Q_INVOKABLE void secondarySubtitleAction(int row);
    Q_INVOKABLE void searchSubtitles();

Q_SIGNALS:
    void textsChanged();
    void headerChanged();
    void columnsChanged();
    void audioBusyChanged();
    void subtitleBusyChanged();
    void audioRowsChanged();
    void subtitleRowsChanged();

private:
    // Lays the sheet out again and tells the sections whose values it changed.
    void rebuild();
    QVariantList headerSection() const { return {title(), icon()}; }
    QVariantList columnsSection() const { return {showAudio(), split(), canSearchSubtitles()}; }
    QVariantList audioRowsSection() const { return {trackRowsToVariant(m_layout.audioRows), initialAudioRow()}; }
    QVariantList subtitleRowsSection() const
    {
        return {trackRowsToVariant(m_layout.subtitleRows), initialSubtitleRow()};
    }
    void closeSheet();
    void turnSecondaryOff();
    void run(SheetSelectionColumnScope &column, std::function<QCoro::Task<void>()> action);

    Player *m_player = nullptr;
    TrackControlsState m_state;
    std::optional<Tracks> m_tracks;
    TrackSelection m_selection;
    TrackSheetLayout m_layout;
    KeyedListModel *m_audioRows;
    KeyedListModel *m_subtitleRows;
    NotifierSubscription m_tracksSubscription;
    NotifierSubscription m_selectionSubscription;
    std::unique_ptr<SheetSelectionColumnScope> m_audioColumn;
    std::unique_ptr<SheetSelectionColumnScope> m_subtitleColumn;
    std::function<void()> m_openSubtitleSearch;
    QPointer<i18n::Translations> m_texts;
    NotifySections<TrackSheetState> m_sections{
            *this,
            {{&TrackSheetState::headerSection, &TrackSheetState::headerChanged},
             {&TrackSheetState::columnsSection, &TrackSheetState::columnsChanged},
             {&TrackSheetState::audioRowsSection, &TrackSheetState::audioRowsChanged},
             {&TrackSheetState::subtitleRowsSection, &TrackSheetState::subtitleRowsChanged}}};
};

} // namespace zorvan
