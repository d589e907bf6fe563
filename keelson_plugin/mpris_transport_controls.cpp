/*
 * Offers the player on the D-Bus session bus as an MPRIS media player. The setters change members
 * and most then call publish(), which announces the properties that differ; the player adaptor's
 * getters read the same state when a client asks. Client commands go the other way, through
 * pressIfEnabled(), requestPosition() and requestQueueChange(), to the registered handlers.
 * createMediaPlayer() must come before takeSystemControls(), and releaseSystemControls() before
 * closeMediaPlayer(). No lock guards the members, so the setters belong on the thread that created
 * m_object, where the bus calls are delivered too.
 */
#include "keelson_plugin/mpris_transport_controls.h"

#include "keelson_plugin/artwork_cache.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace keelson {

namespace {

// Names of the plug-in's bus connections, one per controls object.
std::atomic<int> g_nextConnection{1};

// The path MPRIS reserves for "no current track"; trackId() answers it until updateDisplay() has
// counted a first track.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// MPRIS knows three states only, so changing and closed are shown as "Stopped" too.
QString statusText(PlaybackStatus status)
{
    switch (status) {
    case PlaybackStatus::playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::changing:
    case PlaybackStatus::stopped:
    case PlaybackStatus::closed:
        break;
    }
    return QStringLiteral("Stopped");
}

// setLoopStatus() also uses these texts, to turn a client's word back into a mode, so both
// directions stay in step.
QString loopStatusText(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::none:
        break;
    case RepeatMode::track:
        return QStringLiteral("Track");
    case RepeatMode::queue:
        return QStringLiteral("Playlist");
    }
    return QStringLiteral("None");
}

} // namespace

std::unique_ptr<TransportControls> makeSystemTransportControls()
{
    return makeMprisTransportControls(standardArtworkFolder());
}

std::unique_ptr<TransportControls> makeMprisTransportControls(const QString &artworkFolder)
{
    return std::make_unique<MprisTransportControls>(artworkFolder);
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return statusText(m_controls->status());
}
double MprisPlayerAdaptor::rate() const
{
    return m_controls->rate();
}
QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_controls->metadata();
}
// Worked out afresh for each read and not among the properties publish() announces, as it changes
// all the time during playback; clients count on by themselves from the rate.
qlonglong MprisPlayerAdaptor::position() const
{
    return m_controls->positionMicroseconds();
}
bool MprisPlayerAdaptor::canGoNext() const
{
    return m_controls->isButtonEnabled(ControlButton::next);
}
bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_controls->isButtonEnabled(ControlButton::previous);
}
bool MprisPlayerAdaptor::canPlay() const
{
    return m_controls->isButtonEnabled(ControlButton::play);
}
bool MprisPlayerAdaptor::canPause() const
{
    return m_controls->isButtonEnabled(ControlButton::pause);
}
// Without a known length there is no range to seek in. publish() applies the same test for
// "CanSeek", and the two must agree.
bool MprisPlayerAdaptor::canSeek() const
{
    return m_controls->lengthMicroseconds() > 0;
}
QString MprisPlayerAdaptor::loopStatus() const
{
    return loopStatusText(m_controls->queueInfo().repeat);
}
// "Playlist" asks for RepeatMode::queue; a text that matches no mode is ignored. This is only a
// request: the property keeps its value until the application answers through setQueueInfo().
void MprisPlayerAdaptor::setLoopStatus(const QString &status)
{
    for (const RepeatMode mode : {RepeatMode::none, RepeatMode::track, RepeatMode::queue}) {
        if (status == loopStatusText(mode)) {
            m_controls->requestQueueChange({.repeat = mode});
            return;
        }
    }
}
bool MprisPlayerAdaptor::shuffle() const
{
    return m_controls->queueInfo().shuffle;
}
void MprisPlayerAdaptor::setShuffle(bool shuffle)
{
    m_controls->requestQueueChange({.shuffle = shuffle});
}
double MprisPlayerAdaptor::volume() const
{
    return m_controls->queueInfo().volume;
}
void MprisPlayerAdaptor::setVolume(double volume)
{
    // Any client may write any number: none that is no number, the rest
    // within 0..1 (the bus's "louder than full" is full here).
    if (std::isfinite(volume))
        m_controls->requestQueueChange({.volume = std::clamp(volume, 0.0, 1.0)});
}
void MprisPlayerAdaptor::Next()
{
    m_controls->pressIfEnabled(ControlButton::next);
}
void MprisPlayerAdaptor::Previous()
{
    m_controls->pressIfEnabled(ControlButton::previous);
}
void MprisPlayerAdaptor::Pause()
{
    m_controls->pressIfEnabled(ControlButton::pause);
}
// Only the button chosen by the status is tried: while playing with pause disabled nothing
// happens, even if play is enabled.
void MprisPlayerAdaptor::PlayPause()
{
    m_controls->pressIfEnabled(m_controls->status() == PlaybackStatus::playing ? ControlButton::pause
                                                                               : ControlButton::play);
}
void MprisPlayerAdaptor::Stop()
{
    m_controls->pressIfEnabled(ControlButton::stop);
}
void MprisPlayerAdaptor::Play()
{
    m_controls->pressIfEnabled(ControlButton::play);
}
void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    const qlonglong length = m_controls->lengthMicroseconds();
    if (length <= 0)
        return;
    // Any client may send any offset: one beyond the track is cut to the
    // track first, so the sum stays within a few lengths and cannot wrap.
    const qlonglong step = std::clamp(offset, -length, length);
    // At 190 s of a 200 s track, an offset of +30 s gives 220 s and is cut to 200 s; at 10 s, an
    // offset of -30 s ends at 0.
    m_controls->requestPosition(std::clamp(m_controls->positionMicroseconds() + step, 0LL, length));
}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    // The track id protects against a late command: one meant for the previous track must not move
    // the new one. A position outside the track is ignored here, whereas Seek() cuts it to fit.
    if (trackId != m_controls->trackId() || position < 0 || position > m_controls->lengthMicroseconds())
        return;
    m_controls->requestPosition(position);
}

MprisTransportControls::MprisTransportControls(QString artworkFolder) : m_artworkFolder(std::move(artworkFolder)) {}

MprisTransportControls::~MprisTransportControls()
{
    // Normally ended on the controls thread by the plug-in's shutdown.
    releaseSystemControls();
    // Both calls do nothing if the shutdown has already run. This one comes second, because taking
    // the object off the bus needs m_bus.
    closeMediaPlayer();
}

CallResult MprisTransportControls::createMediaPlayer()
{
    // The session bus named by the environment, never one started on demand.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return CallResult::failure(QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
    // Qt keeps connections by name for the whole process, so each controls object needs a name of
    // its own; the first is "zorvan-keelson-1".
    m_connectionName = QStringLiteral("zorvan-keelson-%1").arg(g_nextConnection.fetch_add(1));
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        const QString message = bus.lastError().message();
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
        return CallResult::failure(message.isEmpty() ? QStringLiteral("the session bus refused the connection")
                                                     : message);
    }
    m_bus = bus;
    return {};
}

void MprisTransportControls::closeMediaPlayer()
{
    if (!m_bus)
        return;
    if (!m_ownedName.isEmpty())
        m_bus->unregisterService(m_ownedName);
    m_ownedName.clear();
    // A QDBusConnection is a handle that keeps the connection open, so it is let go before
    // disconnectFromBus(), which closes the connection once no handle is left.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
}

CallResult MprisTransportControls::takeSystemControls()
{
    if (!m_bus)
        return CallResult::failure(QStringLiteral("no session bus"));
    m_object = std::make_unique<QObject>();
    // Both adaptors are children of m_object, which deletes them, hence the bare new. They are
    // attached before registerObject(), so the object goes onto the bus with its interfaces in
    // place.
    new MprisRootAdaptor(m_object.get());
    new MprisPlayerAdaptor(m_object.get(), this);
    if (!m_bus->registerObject(kMprisPath, m_object.get(), QDBusConnection::ExportAdaptors)) {
        m_object.reset();
        return CallResult::failure(m_bus->lastError().message());
    }
    m_artwork =
            std::make_unique<ArtworkCache>(m_artworkFolder, [this](const QString &fileUrl) { showArtwork(fileUrl); });
    // With nothing recorded as published, each property counts as changed and the next publish()
    // sends the full set.
    m_published = {};
    return {};
}

void MprisTransportControls::releaseSystemControls()
{
    // Goes first: its destructor drops the fetch in flight and removes its picture file, so
    // showArtwork() is not called while the rest is taken down.
    m_artwork.reset();
    // Taken off the bus before it is deleted, and only while the connection is still there.
    if (m_object && m_bus)
        m_bus->unregisterObject(kMprisPath);
    m_object.reset();
}

CallResult MprisTransportControls::setButtonEnabled(ControlButton button, bool enabled)
{
    m_buttons[button] = enabled;
    publish();
    return {};
}

bool MprisTransportControls::isButtonEnabled(ControlButton button) const
{
    const auto found = m_buttons.find(button);
    // A button that was never set counts as disabled.
    return found != m_buttons.end() && found->second;
}

// Clients find a player by its well-known bus name, so owning the name is what makes it visible.
// Enabling twice keeps the name already held, and disabling without one does nothing.
CallResult MprisTransportControls::setEnabled(bool enabled)
{
    if (!m_bus)
        return CallResult::failure(QStringLiteral("no session bus"));
    if (enabled && m_ownedName.isEmpty()) {
        // A second instance on the same bus takes a name of its own.
        for (const QString &name :
             {kMprisServiceName,
              kMprisServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
            // The first name granted is kept. If the plain one is taken, process 4242 asks for the
            // same name with ".instance4242" at the end.
            if (m_bus->registerService(name)) {
                m_ownedName = name;
                break;
            }
        }
        if (m_ownedName.isEmpty())
            return CallResult::failure(m_bus->lastError().message());
    } else if (!enabled && !m_ownedName.isEmpty()) {
        // Only the name goes; the connection and the object stay, ready for the next
        // setEnabled(true).
        m_bus->unregisterService(m_ownedName);
        m_ownedName.clear();
    }
    return {};
}

CallResult MprisTransportControls::setPlaybackStatus(PlaybackStatus status)
{
    // Must come before the status changes, while the time played is still counted under the old
    // one. Playing from 10 s and paused 5 s later, the base becomes 15 s; set the other way round,
    // the position would fall back to 10 s.
    rebasePosition(positionMicroseconds());
    m_status = status;
    publish();
    return {};
}

CallResult MprisTransportControls::setPlaybackRate(double rate)
{
    // The time so far is settled at the old rate first. After 10 s at rate 1, a change to 2 must
    // count double from there on, not turn the past 10 s into 20.
    rebasePosition(positionMicroseconds());
    m_rate = rate;
    publish();
    return {};
}

CallResult MprisTransportControls::updateTimelineProperties(const TimelineProperties &timeline)
{
    // Where listeners believe the track to be, taken before the length and the base change.
    const qlonglong expected = positionMicroseconds();
    // Set before rebasePosition(), which cuts the position to it. An end time of 0 or less gives
    // 0, which stands for an unknown length.
    m_length = std::max<qlonglong>(0, timeline.endTime / kTicksPerMicrosecond);
    const qlonglong position = timeline.position / kTicksPerMicrosecond;
    rebasePosition(position);
    publish();
    // Listeners extrapolate the position; a jump they cannot see is announced.
    if (m_bus && std::abs(positionMicroseconds() - expected) > 1'000'000) {
        // One second is allowed for delay and rounding: with 30.0 s expected, a report of 30.4 s
        // sends nothing, while 45 s sends the signal with the new position.
        QDBusMessage seeked = QDBusMessage::createSignal(kMprisPath, kMprisPlayerInterface, QStringLiteral("Seeked"));
        seeked << positionMicroseconds();
        m_bus->send(seeked);
    }
    return {};
}

CallResult MprisTransportControls::setQueueInfo(const QueueInfo &info)
{
    m_queue = info;
    publish();
    return {};
}

qlonglong MprisTransportControls::positionMicroseconds() const
{
    // While playing, the position is the base plus the time since then multiplied by the rate: a
    // base of 10,000,000 and 2 s at rate 1.5 give 13,000,000 microseconds. In other states it is
    // the base alone.
    qlonglong position = m_positionBase;
    if (m_status == PlaybackStatus::playing && m_sinceBase.isValid()) {
        // Worked out in doubles and cut before the conversion: a huge rate
        // or a long run must not overflow the integer.
        const double played = double(m_sinceBase.nsecsElapsed()) / 1000.0 * rate();
        position = qlonglong(std::clamp(double(position) + played, 0.0, double(kMaxMicroseconds)));
    }
    position = std::max<qlonglong>(0, position);
    // A track that runs past its known end stays at the end; with an unknown length there is no
    // such limit.
    return m_length > 0 ? std::min(position, m_length) : position;
}

void MprisTransportControls::rebasePosition(qlonglong microseconds)
{
    m_positionBase = std::max<qlonglong>(0, m_length > 0 ? std::min(microseconds, m_length) : microseconds);
    // Restarted whatever the status; positionMicroseconds() looks at the timer only while playing,
    // and setPlaybackStatus() starts it afresh when playback begins.
    m_sinceBase.start();
}

CallResult MprisTransportControls::setTitle(const QString &title)
{
    // Like the other text setters, this changes the staged copy only; clients see it after
    // updateDisplay().
    m_staged.title = title;
    return {};
}

CallResult MprisTransportControls::setArtist(const QString &artist)
{
    m_staged.artist = artist;
    return {};
}

CallResult MprisTransportControls::setAlbumTitle(const QString &album)
{
    m_staged.album = album;
    return {};
}

CallResult MprisTransportControls::setAlbumArtist(const QString &albumArtist)
{
    m_staged.albumArtist = albumArtist;
    return {};
}

CallResult MprisTransportControls::setThumbnail(const QUrl &artwork)
{
    if (!m_artwork)
        return CallResult::failure(QStringLiteral("no controls"));
    // Fetched here and shown from a private file: the address may carry a
    // server's token, and every process on the bus reads the thumbnail.
    if (!m_artwork->fetch(artwork))
        return CallResult::failure(QStringLiteral("artwork address not supported"));
    return {};
}

void MprisTransportControls::showArtwork(const QString &fileUrl)
{
    // Written to both copies: into the shown one so that a late picture appears without another
    // updateDisplay(), and into the staged one because updateDisplay() copies it over the shown
    // one and would otherwise take the picture away again.
    m_staged.artUrl = fileUrl;
    m_shown.artUrl = fileUrl;
    publish();
}

CallResult MprisTransportControls::updateDisplay()
{
    // A repeat of the same title, artist and album keeps the track id, so a client's SetPosition()
    // with that id still works; a new picture or album artist alone does not make a new track
    // either.
    if (m_staged.title != m_shown.title || m_staged.artist != m_shown.artist || m_staged.album != m_shown.album)
        ++m_trackNumber;
    m_shown = m_staged;
    publish();
    return {};
}

CallResult MprisTransportControls::clearAll()
{
    // Cancelled before the texts are emptied, so a picture still on its way cannot turn up on a
    // cleared display.
    if (m_artwork)
        m_artwork->cancel();
    m_staged = m_shown = Display{};
    publish();
    return {};
}

QDBusObjectPath MprisTransportControls::trackId() const
{
    return QDBusObjectPath(m_trackNumber == 0 ? kNoTrack : QStringLiteral("/org/zorvan/track/%1").arg(m_trackNumber));
}

QVariantMap MprisTransportControls::metadata() const
{
    QVariantMap map;
    // The one entry that is present in every case. It is wrapped as a QDBusObjectPath because
    // MPRIS expects an object path here, not a string.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (!m_shown.title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), m_shown.title);
    if (!m_shown.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), m_shown.album);
    // MPRIS defines the artist fields as lists, so the single text is sent as a list of one.
    if (!m_shown.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{m_shown.artist});
    if (!m_shown.albumArtist.isEmpty())
        map.insert(QStringLiteral("xesam:albumArtist"), QStringList{m_shown.albumArtist});
    if (!m_shown.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_shown.artUrl);
    // Left out when unknown, so clients do not take the track to be 0 long.
    if (m_length > 0)
        map.insert(QStringLiteral("mpris:length"), m_length);
    return map;
}

void MprisTransportControls::publish()
{
    // m_published stays as it is here, so changes made without a bus or an object are still seen
    // as changes later.
    if (!m_bus || !m_object)
        return;
    // The names and values must match what the player adaptor answers, or a client that reads a
    // property gets something other than what it was told.
    const QVariantMap now{
            {QStringLiteral("PlaybackStatus"), statusText(m_status)},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("CanGoNext"), isButtonEnabled(ControlButton::next)},
            {QStringLiteral("CanGoPrevious"), isButtonEnabled(ControlButton::previous)},
            {QStringLiteral("CanPlay"), isButtonEnabled(ControlButton::play)},
            {QStringLiteral("CanPause"), isButtonEnabled(ControlButton::pause)},
            {QStringLiteral("CanSeek"), m_length > 0},
            {QStringLiteral("CanControl"), true},
            {QStringLiteral("LoopStatus"), loopStatusText(m_queue.repeat)},
            {QStringLiteral("Shuffle"), m_queue.shuffle},
            {QStringLiteral("Volume"), m_queue.volume},
    };
    // Only the differences are sent: enabling next, when nothing else has changed, announces
    // "CanGoNext" alone.
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (m_published.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_published = now;
    if (changed.isEmpty())
        return;
    QDBusMessage notice = QDBusMessage::createSignal(kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal carries the interface, the new values and a list of properties named without a
    // value; that list is empty because the values are sent along.
    notice << kMprisPlayerInterface << changed << QStringList();
    m_bus->send(notice);
}

void MprisTransportControls::pressIfEnabled(ControlButton button)
{
    // A client may call a method whatever the Can... properties say, so a disabled button is
    // stopped here.
    if (!isButtonEnabled(button))
        return;
    SystemButton pressed = SystemButton::play;
    switch (button) {
    case ControlButton::play:
        pressed = SystemButton::play;
        break;
    case ControlButton::pause:
        pressed = SystemButton::pause;
        break;
    case ControlButton::stop:
        pressed = SystemButton::stop;
        break;
    case ControlButton::next:
        pressed = SystemButton::next;
        break;
    case ControlButton::previous:
        pressed = SystemButton::previous;
        break;
    }
    // The loop walks the map itself, so a handler must not remove its own entry while it is being
    // called.
    for (const auto &[token, handler] : m_buttonHandlers)
        handler(pressed);
}

void MprisTransportControls::requestQueueChange(const QueueChangeRequest &request)
{
    for (const auto &[token, handler] : m_queueHandlers)
        handler(request);
}

void MprisTransportControls::requestPosition(qlonglong microseconds)
{
    // Cut to the limit before the multiplication, so the product is worked out from a bounded
    // number whatever the caller passes.
    const Ticks ticks = Ticks(std::clamp(microseconds, 0LL, kMaxMicroseconds)) * kTicksPerMicrosecond;
    for (const auto &[token, handler] : m_positionHandlers)
        handler(ticks);
}

CallResult MprisTransportControls::addButtonPressed(ButtonPressedHandler handler, qint64 *token)
{
    *token = m_nextToken++;
    // All three kinds of handler draw their tokens from one counter, so no two registrations on
    // this object share a token.
    m_buttonHandlers[*token] = std::move(handler);
    return {};
}

CallResult MprisTransportControls::removeButtonPressed(qint64 token)
{
    // A token that is not in the map is ignored and the call still succeeds, so a shutdown can go
    // on even if the set-up ended before this handler was added.
    m_buttonHandlers.erase(token);
    return {};
}

CallResult MprisTransportControls::addPlaybackPositionChangeRequested(PositionChangeRequestedHandler handler,
                                                                      qint64 *token)
{
    *token = m_nextToken++;
    m_positionHandlers[*token] = std::move(handler);
    return {};
}

CallResult MprisTransportControls::removePlaybackPositionChangeRequested(qint64 token)
{
    m_positionHandlers.erase(token);
    return {};
}

CallResult MprisTransportControls::addQueueChangeRequested(QueueChangeRequestedHandler handler, qint64 *token)
{
    *token = m_nextToken++;
    m_queueHandlers[*token] = std::move(handler);
    return {};
}

CallResult MprisTransportControls::removeQueueChangeRequested(qint64 token)
{
    m_queueHandlers.erase(token);
    return {};
}

} // namespace keelson
