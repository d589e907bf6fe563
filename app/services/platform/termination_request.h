#pragma once

#include <QObject>

class QSocketNotifier;

namespace zorvan {

// A SIGTERM (what a session's logout, `kill` or a service manager sends) as a
// request to quit, reported on the UI thread: the program then leaves by the
// road a window close takes (reports flushed, the database closed, the
// players let go) instead of dying where it stood. The handler only writes a
// byte to a socket pair; one instance at a time, UI thread only.
class TerminationRequest : public QObject
{
    Q_OBJECT
public:
    explicit TerminationRequest(QObject *parent = nullptr);
    ~TerminationRequest() override;
    TerminationRequest(const TerminationRequest &) = delete;
    TerminationRequest &operator=(const TerminationRequest &) = delete;

    // The handler is in place (false when the socket pair or the handler
    // could not be set up: a SIGTERM then ends the process as before).
    bool isListening() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Once per signal received (several signals before the loop turns may
    // give one).
    void requested();

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace zorvan
