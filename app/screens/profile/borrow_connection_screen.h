#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class ConnectionRegistry;
class PlexAccountClients;
class PlexHomeService;
class ProfileConnectionRegistry;
class ProfileRegistry;
class StorageService;

// One connection another profile has that the target profile may borrow.
struct BorrowCandidate
{
    // The profile it is borrowed from.
    Profile profile;
    // The source's link; for a Plex Home source one made up on the spot
    // (the Home user's UUID as user identifier, no token).
    ProfileConnection link;
    Connection connection;

    // A Jellyfin or Emby server's name, a Plex account's display name.
    QString connectionLabel() const;
};

// Where the candidates and the borrows read and write.
struct BorrowSources
{
    PlexHomeService &plexHome;
    ProfileConnectionRegistry &links;
    ConnectionRegistry &connections;
    ProfileRegistry &profiles;
    std::function<QCoro::Task<std::shared_ptr<StorageService>>()> storage;
    PlexAccountClients &plexAccounts;
};

// What `target` may borrow: first one candidate per Plex Home user of every
// account the target does not own (users of other profiles' accounts), then
// one per other profile's link whose connection the target does not own, each
// connection and user offered once, in the order read.
QCoro::Task<std::vector<BorrowCandidate>> loadBorrowCandidates(BorrowSources sources, Profile target);

// What the borrow screen asks of the rest of the application.
struct BorrowConnectionHooks
{
    std::function<bool()> isMounted;
    // The PIN dialog titled with a profile's name, with an optional error.
    std::function<QCoro::Task<std::optional<QString>>(QString displayName, std::optional<QString> error)> promptPin;
    std::function<void(QString)> showError;
    std::function<void(QString)> showSuccess;
    // Closes the screen with a result.
    std::function<void(bool)> pop;
    // Rebinds the target's servers when it is the active profile; not awaited.
    std::function<void(QString profileId)> rebindIfActive;
};

// The state of the page that lets one profile reuse another profile's
// connection (BorrowConnectionScreen.qml draws it). A Jellyfin or Emby
// connection is shared with the source's user token; a Plex account is
// borrowed as one of its Home users, whose token the account mints. A
// PIN-protected source asks for its PIN first; nothing is stored until the
// borrow succeeds. With `popOnBorrow` the first borrow closes the page with
// true; otherwise it stays and says so. UI thread only.
class BorrowConnectionScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the target profile")
    Q_PROPERTY(QString targetName READ targetName CONSTANT)
    Q_PROPERTY(View status READ status NOTIFY statusChanged)
    Q_PROPERTY(zorvan::KeyedListModel *candidates READ candidatesModel CONSTANT)
    Q_PROPERTY(bool borrowing READ borrowing NOTIFY borrowingChanged)
    Q_PROPERTY(bool popOnBorrow READ popOnBorrow CONSTANT)

public:
    // What the page shows: a spinner while the sources load, the failure,
    // "nothing to borrow", or the candidates.
    enum class View { loading, failed, empty, listed };
    Q_ENUM(View)

    BorrowConnectionScreenState(Profile target, bool popOnBorrow, BorrowSources sources,
                                const i18n::Translations &texts, BorrowConnectionHooks hooks,
                                QObject *parent = nullptr);
    ~BorrowConnectionScreenState() override;

    QString targetName() const { return m_target.displayName(); }
    View status() const;
    const std::vector<BorrowCandidate> &candidates() const { return m_candidates; }
    QVariantList candidatesForQml() const;
    KeyedListModel *candidatesModel() const { return m_candidatesModel; }
    bool borrowing() const { return m_borrowing; }
    bool popOnBorrow() const { return m_popOnBorrow; }

    // Starts the first load (the screen's start).
    void start();
    // The current load; completes when its result is shown.
    QCoro::Task<void> loadCandidates();
    // Borrows `candidate` for the target; then the list reloads.
    QCoro::Task<void> borrow(BorrowCandidate candidate);

    Q_INVOKABLE void retry();
    Q_INVOKABLE void requestBorrow(int index);

Q_SIGNALS:
    void statusChanged();
    void candidatesChanged();
    void borrowingChanged();

private:
    bool isMounted() const;
    QCoro::Task<bool> verifySourcePin(BorrowCandidate candidate);
    QCoro::Task<void> borrowPlex(BorrowCandidate candidate);
    QCoro::Task<void> borrowJellyfin(BorrowCandidate candidate);
    void finishBorrow();
    void setBorrowing(bool borrowing);

    Profile m_target;
    bool m_popOnBorrow;
    BorrowSources m_sources;
    const i18n::Translations &m_texts;
    BorrowConnectionHooks m_hooks;
    enum class Status { loading, failed, listed };
    Status m_status = Status::loading;
    std::vector<BorrowCandidate> m_candidates;
    bool m_borrowing = false;
    // The screen's life; each load begins a request of its own, so an
    // overtaken load's result is dropped.
    LifeGuard m_life;
    KeyedListModel *m_candidatesModel = nullptr;
};

} // namespace zorvan
