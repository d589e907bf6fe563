/*
 * Takes one playlist form from typed fields to a loaded Live TV source. submit() starts
 * submitted(), which checks the fields, has the engine validate and save them, and hands over to
 * follow(). Progress reports then arrive in takeProgress(), which either goes on to
 * selectAndClose() or puts the form back with an error. m_createdId ties the attempts together: a
 * retry reuses the playlist of the failed one, and leave() deletes it if the user gives up. The
 * coroutines wait under m_life, which leave() ends, so they check for that before touching the
 * screen again.
 */
#include "app/iptv/ui/settings/add_playlist_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Deletes a half-made playlist; run in the background, nobody waits for it.
QCoro::Task<void> deleteHalfMade(QPointer<IptvController> controller, QString playlistId)
{
    // The controller can be destroyed before this runs; there is then no engine to ask and nothing
    // is deleted.
    if (!controller)
        co_return;
    IptvService *service = co_await controller->service();
    co_await service->deletePlaylist(playlistId);
}

} // namespace

AddPlaylistScreenState::AddPlaylistScreenState(IptvController &controller, std::optional<QString> playlistId,
                                               QObject *parent)
    : QObject(parent), m_controller(&controller), m_playlistId(std::move(playlistId))
{
    // Only an edit has stored input to read. Until prefill() is through, the form shows its
    // defaults and m_storedKind is empty.
    if (m_playlistId)
        runDetached(prefill(), QStringLiteral("IPTV: the playlist form could not be filled"));
}

AddPlaylistScreenState::~AddPlaylistScreenState()
{
    // leave() returns at once when the view has already called it, so calling it again here does
    // nothing twice.
    leave();
}

void AddPlaylistScreenState::setField(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT fieldsChanged();
}

void AddPlaylistScreenState::setXtream(bool xtream)
{
    const PlaylistKind kind = xtream ? PlaylistKind::xtream : PlaylistKind::m3u;
    // The kind is fixed while busy because submitted() reads the form after it has waited for the
    // service; a switch in between would save another kind than the one whose fields were checked.
    if (kind == m_kind || m_busy)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
}

const i18n::Translations &AddPlaylistScreenState::texts() const
{
    return iptvTexts(m_controller);
}

QString AddPlaylistScreenState::keptLabel(const QString &label) const
{
    return keepsSecret() ? texts().iptv()->keepsSaved({.label = label}) : label;
}

QString AddPlaylistScreenState::title() const
{
    const i18n::TranslationsIptv &t = *texts().iptv();
    return isEditing() ? t.editPlaylist() : t.addPlaylist();
}

QString AddPlaylistScreenState::progressText() const
{
    // Before the first report there is nothing to describe, so the text is that of a load still
    // connecting.
    if (m_progress)
        return IptvCopy::refreshProgress(texts(), *m_progress);
    return IptvCopy::refreshProgress(texts(), RefreshConnecting{});
}

QString AddPlaylistScreenState::loadingTitle() const
{
    const QString name = m_name.trimmed();
    return name.isEmpty() ? texts().iptv()->addPlaylist() : name;
}

bool AddPlaylistScreenState::keepsSecret() const
{
    // An empty m_storedKind equals no kind, so this is false until prefill() has read the
    // playlist. Example: a stored Xtream playlist switched to M3U in the form no longer keeps its
    // secret, and the playlist address becomes required.
    return isEditing() && m_storedKind == m_kind;
}

bool AddPlaylistScreenState::showsReloadNote() const
{
    // The middle test matters: an empty optional compares unequal to every kind, so without it the
    // note would show while prefill() is still waiting.
    return isEditing() && m_storedKind && *m_storedKind != m_kind;
}

QString AddPlaylistScreenState::passwordLabel() const
{
    return keptLabel(texts().iptv()->password());
}

QString AddPlaylistScreenState::playlistUrlLabel() const
{
    return keptLabel(texts().iptv()->playlistUrl());
}

QString AddPlaylistScreenState::guideUrlLabel() const
{
    const i18n::TranslationsIptv &t = *texts().iptv();
    return isEditing() ? t.guideUrlOptionalKeeps() : t.guideUrlOptional();
}

QString AddPlaylistScreenState::buttonText() const
{
    const i18n::Translations &all = texts();
    if (m_busy)
        return all.iptv()->checking();
    return isEditing() ? all.common()->save() : all.iptv()->addPlaylist();
}

std::optional<QString> AddPlaylistScreenState::missingField() const
{
    const i18n::TranslationsIptv &t = *texts().iptv();
    // The checks stop at the first gap, so one message shows at a time. The name and the guide
    // address are not required.
    if (m_kind == PlaylistKind::xtream) {
        if (m_server.trimmed().isEmpty())
            return t.enterServer();
        if (m_username.trimmed().isEmpty())
            return t.enterUsername();
        // The password is tested untrimmed, in step with input(): one made of blanks counts as
        // entered.
        if (m_password.isEmpty() && !keepsSecret())
            return t.enterPassword();
        return std::nullopt;
    }
    if (m_playlistUrl.trimmed().isEmpty() && !keepsSecret())
        return t.enterPlaylistAddress();
    return std::nullopt;
}

PlaylistInput AddPlaylistScreenState::input() const
{
    // The guide address goes along with an M3U playlist only; text typed there is not sent for an
    // Xtream login.
    if (m_kind == PlaylistKind::m3u)
        return M3uInput{.name = m_name.trimmed(), .url = m_playlistUrl.trimmed(), .epgUrl = m_guideUrl.trimmed()};
    // The password goes as typed: blanks may be part of it.
    return XtreamInput{.name = m_name.trimmed(),
                       .server = m_server.trimmed(),
                       .username = m_username.trimmed(),
                       .password = m_password};
}

void AddPlaylistScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AddPlaylistScreenState::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void AddPlaylistScreenState::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

QCoro::Task<void> AddPlaylistScreenState::prefill()
{
    // Needs m_playlistId to be set; the constructor starts this for an edit only.
    const QString id = *m_playlistId;
    if (!m_controller)
        co_return;
    IptvService *service = co_await m_life.guard(m_controller->service());
    const std::optional<PlaylistInput> stored = co_await m_life.guard(service->input(id));
    // With nothing stored the form stays as it is, and the empty m_storedKind makes the secret
    // fields required.
    if (!stored)
        co_return;
    m_storedKind = zorvan::kind(*stored);
    m_kind = *m_storedKind;
    // The password and the two addresses are deliberately not filled in. They stay blank, and
    // their labels say that a blank keeps the saved value.
    if (const auto *xtream = std::get_if<XtreamInput>(&*stored)) {
        m_name = xtream->name;
        m_server = xtream->server;
        m_username = xtream->username;
    } else {
        m_name = std::get<M3uInput>(*stored).name;
    }
    // Both signals wait until all fields are set, so a listener never reads half of the old form.
    // kindChanged also refreshes the labels that depend on m_storedKind.
    Q_EMIT kindChanged();
    Q_EMIT fieldsChanged();
}

void AddPlaylistScreenState::submit()
{
    // A second submit is refused while a check or a first load is under way, and after the screen
    // has been left.
    if (m_busy || m_step != Step::form || m_left)
        return;
    runDetached(submitted(), QStringLiteral("IPTV: adding the playlist failed"));
}

QCoro::Task<void> AddPlaylistScreenState::submitted()
{
    // A missing field is reported without asking the engine and without turning busy.
    if (const std::optional<QString> missing = missingField()) {
        setError(missing);
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    // The token lives in the coroutine's own frame, so it can still be asked after a wait during
    // which the screen was destroyed.
    const LifeGuard::Token life = m_life.token();
    std::optional<QString> savedId;
    std::exception_ptr failure;
    try {
        if (!m_controller)
            throw StateError(QStringLiteral("Live TV stopped"));
        IptvService *service = co_await life.guard(m_controller->service());
        const PlaylistInput typed = input();
        // An edit aims at its own playlist, a first attempt at none, and a retry at the playlist
        // the earlier attempt saved. Example: the first submit saves a playlist and its load
        // fails; the second passes that id on, so the engine is not asked for another new one.
        std::optional<QString> target = m_playlistId;
        if (!target)
            target = m_createdId;
        const std::optional<IptvFailure> invalid = co_await life.guard(service->validate(typed, target));
        if (invalid) {
            setBusy(false);
            setError(invalid->text(*texts().iptv()));
            co_return;
        }
        savedId = co_await life.guard(service->save(typed, target));
    } catch (...) {
        // The failure is kept for later because the screen may be gone by now; no member is
        // touched before the check that follows.
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    setBusy(false);
    if (failure) {
        setError(iptv::requestFailureText(*texts().iptv(), failure));
        co_return;
    }
    // An edited playlist is never noted here. If it were, leaving after a failed load would delete
    // a playlist the user already had.
    if (!isEditing())
        m_createdId = savedId;
    // Replaces what an earlier attempt left behind, such as its failure, before the loading step
    // shows the progress text.
    m_progress = RefreshConnecting{};
    Q_EMIT progressChanged();
    setStep(Step::loading);
    follow(*savedId);
}

void AddPlaylistScreenState::follow(const QString &playlistId)
{
    IptvService *service = m_controller ? m_controller->readyService() : nullptr;
    if (!service)
        return;
    // Assigning the new stream destroys that of an earlier attempt, and its connection goes with
    // it.
    m_load = service->refresh(playlistId);
    connect(m_load.get(), &IptvRefreshStream::progressed, this,
            [this, playlistId](const RefreshProgress &progress) { takeProgress(progress, playlistId); });
}

void AddPlaylistScreenState::takeProgress(const RefreshProgress &progress, const QString &playlistId)
{
    if (m_left)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    if (std::holds_alternative<RefreshDone>(progress)) {
        // The load succeeded, so the playlist is no longer half-made and leave() must not delete
        // it.
        m_createdId.reset();
        runDetached(selectAndClose(playlistId), QStringLiteral("IPTV: the new playlist was not chosen"));
    } else if (const auto *failed = std::get_if<RefreshFailed>(&progress)) {
        // m_createdId stays set on purpose: the next submit reuses that playlist, and leaving from
        // the form deletes it.
        setStep(Step::form);
        setError(failed->message);
    }
}

QCoro::Task<void> AddPlaylistScreenState::selectAndClose(QString playlistId)
{
    const LifeGuard::Token life = m_life.token();
    try {
        if (m_controller)
            co_await life.guard(m_controller->selectSource(playlistId));
    } catch (...) {
        // The choice holds for this run; only storing it failed.
        appLogger(lcIptvUi())
                .warning(QStringLiteral("IPTV: the new playlist's choice was not stored"),
                         errorText(std::current_exception()));
    }
    // Also reached when storing the choice failed, so the screen still closes after a good load.
    if (life.alive())
        Q_EMIT closeRequested();
}

void AddPlaylistScreenState::continueInBackground()
{
    // With the id forgotten, leave() finds nothing to delete, even if the load fails and puts the
    // form back before the screen is gone.
    m_createdId.reset();
    Q_EMIT closeRequested();
}

void AddPlaylistScreenState::leave()
{
    if (m_left)
        return;
    // Set before anything is torn down, so a progress report or a submit that still gets through
    // is turned away.
    m_left = true;
    m_life.end();
    m_load.reset();
    // The form step means that no load is running, so a noted id belongs to an attempt that
    // failed. Leaving during the loading step keeps the playlist. The helper gets its own copies
    // of the controller pointer and the id, since this object may be destroyed before it finishes.
    if (m_createdId && m_step == Step::form)
        runDetached(deleteHalfMade(m_controller, *m_createdId),
                    QStringLiteral("IPTV: a playlist whose first load failed was not deleted"));
}

} // namespace zorvan
