/*
 * Turns the playback service's state into what the now-playing QML reads, and turns its controls
 * into service calls. follow() binds to the environment's current service, and each change from
 * that service runs rebuild(), which re-reads the state and lets the sections announce their own
 * signals. Volume goes outside the sections, through its own notifier. Actions emit no state
 * signals of their own apart from the lyrics toggle, so their effect comes back through the
 * service. Work that finishes later, such as frame callbacks, lyrics requests and sheets, is tied
 * to the screen's life or rechecks it before touching the state.
 */
#include "app/music/screens/now_playing_screen.h"

#include "app/focus/focusable_wrapper.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/music/models/music_repeat_mode_label.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/material_icons.h"
#include "app/utils/text/display_safe_error.h"

#include <algorithm>

namespace zorvan {

namespace {

constexpr IconGlyph timerOffIcon{0xE426};
constexpr IconGlyph timerIcon{0xE425};
constexpr IconGlyph musicNoteIcon{0xE405};
constexpr IconGlyph repeatIconGlyph{0xE040};
constexpr IconGlyph repeatOnIcon{0xE9D6};
constexpr IconGlyph repeatOneOnIcon{0xE9D7};
constexpr IconGlyph volumeOffIcon{0xE04F};
constexpr IconGlyph volumeDownIcon{0xE04D};
constexpr IconGlyph volumeUpIcon{0xE050};

// These ids make a round trip: nowPlayingSleepEntries() puts them in the sheet's entries and
// applySleepTimerChoice() compares the chosen id with them. The timed entries use their plain
// number of minutes instead.
const QString sleepOff = QStringLiteral("off");
const QString sleepEndOfTrack = QStringLiteral("end_of_track");

// Folds absent, empty and whitespace-only text into nullopt, so the caller has a single case to
// test for "no name".
std::optional<QString> trimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString value = text->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

NowPlayingScreenState::Layout chooseNowPlayingLayout(bool isTv, QSizeF available)
{
    if (isTv)
        return NowPlayingScreenState::Layout::tv;
    // The width comparison is strict, so a square falls through: 800 x 600 is wide, while 800 x
    // 800 and 900 x 1200 are portrait.
    if (available.width() >= 800 && available.width() > available.height())
        return NowPlayingScreenState::Layout::wide;
    return NowPlayingScreenState::Layout::portrait;
}

std::optional<QString> nowPlayingPlayingFromTitle(const MediaItem &track,
                                                  const std::optional<MusicPlayContext> &context)
{
    // When this is false a context is present, which is what lets the label be read below without
    // another check.
    const bool albumKind =
            !context || context->kind == MusicPlayContextKind::album || context->kind == MusicPlayContextKind::tracks;
    const std::optional<QString> name =
            trimmed(albumKind ? track.albumTitle() : std::optional<QString>(context->label));
    // Tested before the year is looked at, so an album year alone never makes a line.
    if (!name)
        return std::nullopt;
    QStringList parts{*name};
    // Only album names get a year. An album "Dawn" from 1999 gives "Dawn · 1999", while a context
    // label stands alone even if the track's album year is known.
    if (albumKind)
        if (const std::optional<int> year = track.albumYear())
            parts << QString::number(*year);
    return toBulletedString(parts);
}

QList<NowPlayingSleepEntry> nowPlayingSleepEntries(const MusicPlaybackService &service, const i18n::Translations &texts)
{
    const bool endOfTrack = service.sleepTimerEndOfTrack();
    // End-of-track mode is kept apart from a timed countdown, so at most one entry ends up
    // checked. A running 30 minute timer checks "30"; a running 45 minute timer checks nothing,
    // since it matches no entry and "off" needs an inactive timer.
    const bool countdown = service.sleepTimerActive() && !endOfTrack;
    QList<NowPlayingSleepEntry> entries;
    entries << NowPlayingSleepEntry{sleepOff, texts.common()->off(), timerOffIcon.codePoint,
                                    !service.sleepTimerActive() && !endOfTrack};
    for (const int minutes : {15, 30, 60}) {
        const bool checked = countdown && service.sleepTimerDuration() == std::chrono::minutes(minutes);
        entries << NowPlayingSleepEntry{QString::number(minutes), texts.music()->sleepTimerMinutes({.n = minutes}),
                                        timerIcon.codePoint, checked};
    }
    entries << NowPlayingSleepEntry{sleepEndOfTrack, texts.music()->sleepTimerEndOfTrack(), musicNoteIcon.codePoint,
                                    endOfTrack};
    return entries;
}

// ---- the lyrics cache ----

LyricsRequest *NowPlayingLyricsCache::requestFor(MusicPlaybackService &service, const MediaItem &track)
{
    // The map holds QPointers, so a request that has been destroyed reads as null here and is
    // started afresh instead of being returned dangling.
    const QString key = track.globalKey();
    if (LyricsRequest *known = m_requests.value(key))
        return known;
    Promise<std::optional<Lyrics>> result;
    auto *request = new LyricsRequest(result.future(), &m_owner);
    // Stored before the fetch starts, so a further call for the same track finds this request and
    // does not start a second one. It stays stored after a failure too, which is why a failed
    // track is not asked for again by this cache.
    m_requests.insert(key, request);
    runDetached(fetch(QPointer<MusicPlaybackService>(&service), track, result),
                QStringLiteral("Music: the lyrics request failed"));
    return request;
}

// The service is held weakly and the track and promise by value, because the coroutine can outlast
// the call that started it. With no service, or a disposed one, the request resolves to nothing
// without a fetch.
QCoro::Task<void> NowPlayingLyricsCache::fetch(QPointer<MusicPlaybackService> service, MediaItem track,
                                               Promise<std::optional<Lyrics>> result)
{
    std::optional<Lyrics> lyrics;
    if (service && !service->isDisposed()) {
        try {
            lyrics = co_await m_life.guard(service->fetchLyrics(track));
        } catch (...) {
            // The view shows its empty state; the service logs its failures.
            lyrics.reset();
        }
    }
    result.setValue(std::move(lyrics));
}

// ---- the screen ----

NowPlayingScreenState::NowPlayingScreenState(NowPlayingScreenEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_env(environment),
      m_sections(*this,
                 {{&NowPlayingScreenState::layoutSection, &NowPlayingScreenState::layoutChanged},
                  {&NowPlayingScreenState::trackSection, &NowPlayingScreenState::trackChanged},
                  {&NowPlayingScreenState::backgroundSection, &NowPlayingScreenState::backgroundChanged},
                  {&NowPlayingScreenState::statusSection, &NowPlayingScreenState::statusChanged},
                  {&NowPlayingScreenState::shuffledSection, &NowPlayingScreenState::shuffledChanged},
                  {&NowPlayingScreenState::repeatSection, &NowPlayingScreenState::repeatChanged},
                  {&NowPlayingScreenState::lyricsSection, &NowPlayingScreenState::lyricsChanged},
                  {&NowPlayingScreenState::formSection, &NowPlayingScreenState::formChanged}})
{
    // Comes before follow(), because follow() ends in rebuild() and that already calls notify() on
    // the sections.
    m_sections.remember();
    connect(&m_env, &NowPlayingScreenEnvironment::serviceChanged, this, &NowPlayingScreenState::follow);
    follow();
}

NowPlayingScreenState::~NowPlayingScreenState()
{
    // Ending the guard is what makes the frame callbacks of rebuild() and toggleLyrics() do
    // nothing if they run later: they hold a bare this and test their token first.
    m_life.end();
    m_lyrics.end();
    QObject::disconnect(m_serviceConnection);
}

// Runs once from the constructor and again on each serviceChanged of the environment. The old
// connection and both subscriptions are dropped before the new service is stored, so only the
// current service reaches this screen. rebuild() runs even when the service is unchanged.
void NowPlayingScreenState::follow()
{
    MusicPlaybackService *service = m_env.service();
    if (service != m_service) {
        QObject::disconnect(m_serviceConnection);
        m_errors.cancel();
        m_volumes.cancel();
        m_service = service;
        if (service) {
            m_serviceConnection =
                    connect(service, &MusicPlaybackService::changed, this, &NowPlayingScreenState::rebuild);
            m_errors = service->errors().listen([this](const std::exception_ptr &error) {
                if (m_env.isShown())
                    m_env.showErrorSnackBar(
                            m_env.texts().messages()->errorLoading({.error = displaySafeErrorText(error)}));
            });
            m_volumes = service->volumeNotifier().listen([this](const double &) { Q_EMIT volumeChanged(); });
        }
        Q_EMIT serviceChanged();
        // Volume belongs to no section, so rebuild() would not announce that a new service brings
        // a different one.
        Q_EMIT volumeChanged();
    }
    rebuild();
}

void NowPlayingScreenState::rebuild()
{
    // The flag is never cleared, so losing the track schedules at most one pop, however many
    // changes the service reports afterwards.
    if (!hasTrack() && !m_closeScheduled) {
        // Once in the screen's life: after this frame, leave if still up.
        m_closeScheduled = true;
        const LifeGuard::Token life = m_life.token();
        m_env.afterNextFrame([this, life] {
            if (life.alive() && m_env.isShown() && m_env.canPop())
                m_env.pop();
        });
    }
    // Must precede notify(): the lyrics section contains the request pointer, so the new track's
    // request has to be in the cache before the sections are read.
    if (m_showLyrics)
        ensureLyrics();
    m_sections.notify();
}

// Holds the value of each property declared with NOTIFY trackChanged. A property added under that
// signal must be added here as well, or a change in it alone would leave QML with the old value.
// The other sections follow the same rule.
QVariantList NowPlayingScreenState::trackSection() const
{
    return {hasTrack(), trackKey(), title(), artist(), canOpenArtist(), playingFromText(), serverId()};
}

QVariantList NowPlayingScreenState::backgroundSection() const
{
    return {thumbPath(), hasArtwork(), blurredBackground(), backgroundOpacity()};
}

NowPlayingScreenState::Layout NowPlayingScreenState::layout() const
{
    return chooseNowPlayingLayout(m_env.isTv(), m_availableSize);
}

void NowPlayingScreenState::setAvailableSize(QSizeF size)
{
    if (size == m_availableSize)
        return;
    m_availableSize = size;
    Q_EMIT availableSizeChanged();
    // layoutChanged is left to the sections, so growing from 900 x 700 to 1000 x 700 announces a
    // new size but the same wide layout.
    m_sections.notify();
}

const std::optional<MediaItem> &NowPlayingScreenState::track() const
{
    // The method returns a reference, so the "no track" value needs static storage to outlive the
    // call. A disposed service counts as having no track.
    static const std::optional<MediaItem> none;
    return m_service && !m_service->isDisposed() ? m_service->currentTrack() : none;
}

QString NowPlayingScreenState::trackKey() const
{
    return hasTrack() ? track()->globalKey() : QString();
}

QString NowPlayingScreenState::title() const
{
    return hasTrack() ? track()->title().value_or(QString()) : QString();
}

QString NowPlayingScreenState::artist() const
{
    return hasTrack() ? track()->trackArtistTitle().value_or(QString()) : QString();
}

bool NowPlayingScreenState::canOpenArtist() const
{
    return hasTrack() && track()->grandparentId() && !track()->grandparentId()->isEmpty()
            && m_env.hasServerClient(serverId());
}

std::optional<QString> NowPlayingScreenState::playingFromTitle() const
{
    if (!hasTrack())
        return std::nullopt;
    return nowPlayingPlayingFromTitle(*track(), m_service->playContext());
}

QString NowPlayingScreenState::playingFromText() const
{
    const std::optional<QString> source = playingFromTitle();
    return source ? m_env.texts().music()->playingFrom({.title = *source}) : QString();
}

QString NowPlayingScreenState::serverId() const
{
    return hasTrack() ? track()->serverId().value_or(QString()) : QString();
}

QString NowPlayingScreenState::thumbPath() const
{
    return hasTrack() ? track()->thumbPath().value_or(QString()) : QString();
}

MusicPlaybackStatus NowPlayingScreenState::status() const
{
    return m_service && !m_service->isDisposed() ? m_service->status() : MusicPlaybackStatus::idle;
}

bool NowPlayingScreenState::shuffled() const
{
    return m_service && m_service->shuffled();
}

MusicRepeatMode NowPlayingScreenState::repeatMode() const
{
    return m_service ? m_service->repeatMode() : MusicRepeatMode::off;
}

QString NowPlayingScreenState::repeatTooltip() const
{
    return repeatModeLabel(repeatMode(), m_env.texts());
}

int NowPlayingScreenState::repeatIcon() const
{
    switch (repeatMode()) {
    case MusicRepeatMode::all:
        return int(repeatOnIcon.codePoint);
    case MusicRepeatMode::one:
        return int(repeatOneOnIcon.codePoint);
    case MusicRepeatMode::off:
        break;
    }
    return int(repeatIconGlyph.codePoint);
}

LyricsRequest *NowPlayingScreenState::lyricsRequest() const
{
    // Turning the pane off only hides the request. It stays in the cache, so turning the pane on
    // again finds the same one.
    return m_showLyrics ? m_lyrics.find(trackKey()) : nullptr;
}

double NowPlayingScreenState::volume() const
{
    return m_service ? std::clamp(m_service->volume(), 0.0, 100.0) : 0.0;
}

int NowPlayingScreenState::volumeIcon() const
{
    // Reads the raw volume, which the thresholds tolerate: 0 or below is off, 49.9 is down, 50 and
    // above is up.
    const double value = m_service ? m_service->volume() : 0.0;
    if (value <= 0)
        return int(volumeOffIcon.codePoint);
    return int(value < 50 ? volumeDownIcon.codePoint : volumeUpIcon.codePoint);
}

void NowPlayingScreenState::ensureLyrics()
{
    if (m_service && hasTrack())
        m_lyrics.requestFor(*m_service, *track());
}

void NowPlayingScreenState::togglePlayPause()
{
    if (m_service)
        runDetached(m_service->togglePlayPause(), QStringLiteral("Music: play/pause failed"));
}

void NowPlayingScreenState::previous()
{
    if (m_service)
        runDetached(m_service->previous(), QStringLiteral("Music: previous failed"));
}

void NowPlayingScreenState::next()
{
    if (m_service)
        runDetached(m_service->next(), QStringLiteral("Music: next failed"));
}

void NowPlayingScreenState::toggleShuffle()
{
    if (m_service)
        m_service->toggleShuffle();
}

void NowPlayingScreenState::cycleRepeat()
{
    if (m_service)
        m_service->setRepeatMode(nextRepeatMode(m_service->repeatMode()));
}

void NowPlayingScreenState::toggleLyrics()
{
    // Flipped before rebuild(), which reads the flag to decide whether to request lyrics and what
    // the lyrics section holds.
    m_showLyrics = !m_showLyrics;
    rebuild();
    if (!m_showLyrics || !m_env.isKeyboardMode())
        return;
    const LifeGuard::Token life = m_life.token();
    m_env.afterNextFrame([this, life] {
        // The pane's flag is tested again because the pane may have been turned off before the
        // frame came.
        if (life.alive() && m_env.isShown() && m_showLyrics)
            Q_EMIT lyricsPaneFocusRequested();
    });
}

void NowPlayingScreenState::showQueue()
{
    m_env.showQueueSheet();
}

void NowPlayingScreenState::openArtist()
{
    if (!canOpenArtist())
        return;
    // canOpenArtist() has established that both the track and its grandparent id exist, so both
    // dereferences rely on the check above.
    m_env.openArtistById(*track(), *track()->grandparentId());
}

void NowPlayingScreenState::showOverflowMenu(QQuickItem *anchor)
{
    if (!hasTrack())
        return;
    // The menu keeps this callback for as long as it likes, so the state is held weakly and a late
    // choice does nothing once the screen is gone.
    QPointer<NowPlayingScreenState> self(this);
    m_env.showTrackMenu(*track(), anchor, [self] {
        if (self)
            self->showSleepTimerSheet();
    });
}

void NowPlayingScreenState::showSleepTimerSheet()
{
    runDetached(runSleepTimerSheet(), QStringLiteral("Music: the sleep timer sheet failed"));
}

QCoro::Task<void> NowPlayingScreenState::runSleepTimerSheet()
{
    if (!m_service)
        co_return;
    // The entries are a snapshot taken as the sheet opens. The service may go away while the sheet
    // is up, so applySleepTimerChoice() checks it again, and a dismissed sheet leaves the timer as
    // it was.
    const std::optional<QString> choice =
            co_await m_life.guard(m_env.showSleepTimerSheet(nowPlayingSleepEntries(*m_service, m_env.texts())));
    if (choice && m_env.isShown())
        applySleepTimerChoice(*choice);
}

void NowPlayingScreenState::applySleepTimerChoice(const QString &id)
{
    if (!m_service)
        return;
    if (id == sleepOff) {
        m_service->setSleepTimer(std::nullopt);
        return;
    }
    if (id == sleepEndOfTrack) {
        m_service->setSleepTimer(std::nullopt, true);
        return;
    }
    bool ok = false;
    // "30" parses and sets 30 minutes; text that is not a whole number clears ok and leaves the
    // timer untouched.
    const int minutes = id.toInt(&ok);
    if (ok)
        m_service->setSleepTimer(std::chrono::minutes(minutes));
}

void NowPlayingScreenState::setVolume(double value, bool persist)
{
    // The clamp here serves dragging, releasing and stepping alike, so callers may pass values
    // outside 0 to 100.
    if (m_service)
        runDetached(m_service->setVolume(std::clamp(value, 0.0, 100.0), persist),
                    QStringLiteral("Music: the volume change failed"));
}

void NowPlayingScreenState::dragVolume(double value)
{
    setVolume(value, false);
}

void NowPlayingScreenState::releaseVolume(double value)
{
    setVolume(value, true);
}

void NowPlayingScreenState::stepVolume(int direction)
{
    // Only the sign of direction counts, and zero does nothing. From 98 a step up asks for 103 and
    // is clamped to 100; from 3 a step down asks for -2 and becomes 0.
    if (direction != 0)
        setVolume(volume() + (direction > 0 ? volumeStep : -volumeStep), true);
}

KeyResult NowPlayingScreenState::handleSpaceKey(const AppKeyEvent &event)
{
    if (event.logicalKey != Qt::Key_Space || m_env.isTv())
        return KeyResult::ignored;
    // The release is reported as handled but does not toggle, otherwise one press and release
    // would toggle playback twice.
    if (!event.isUp())
        togglePlayPause();
    return KeyResult::handled;
}

void NowPlayingScreenState::attachSpaceHolder(FocusableWrapperState *holder)
{
    if (!holder)
        return;
    // Held weakly because the holder keeps the handler and may outlive this state; the key is then
    // reported as ignored.
    QPointer<NowPlayingScreenState> self(this);
    holder->setKeyEventHandler(
            [self](const AppKeyEvent &event) { return self ? self->handleSpaceKey(event) : KeyResult::ignored; });
}

void NowPlayingScreenState::close()
{
    if (m_env.isShown() && m_env.canPop())
        m_env.pop();
}

} // namespace zorvan
