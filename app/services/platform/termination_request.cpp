/*
 * Turns SIGTERM into a Qt signal by way of a socket pair. The signal handler writes one byte, the
 * event loop wakes the notifier on the other end, and drain() empties the socket and emits the
 * request. The descriptors are global because a signal handler gets no object to work on.
 */
#include "app/services/platform/termination_request.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvan {

namespace {

// The socket pair's ends: the handler writes to [0], the notifier reads [1].
int gTerminationSockets[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Async-signal-safe; a full pipe means a request is already pending.
    [[maybe_unused]] const ssize_t written = ::write(gTerminationSockets[0], &byte, 1);
}

} // namespace

TerminationRequest::TerminationRequest(QObject *parent) : QObject(parent)
{
    // This instance keeps a null notifier, so its destructor leaves the listening instance's
    // sockets alone.
    if (gTerminationSockets[0] >= 0)
        return; // another instance listens
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gTerminationSockets) != 0) {
        gTerminationSockets[0] = gTerminationSockets[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        ::close(gTerminationSockets[0]);
        ::close(gTerminationSockets[1]);
        // Back to -1, so that a later instance can try again.
        gTerminationSockets[0] = gTerminationSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(gTerminationSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
}

TerminationRequest::~TerminationRequest()
{
    if (!m_notifier)
        return;
    // The default action returns before the sockets close, so the handler cannot write to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(gTerminationSockets[0]);
    ::close(gTerminationSockets[1]);
    gTerminationSockets[0] = gTerminationSockets[1] = -1;
}

void TerminationRequest::drain()
{
    char bytes[16];
    // The socket is non-blocking, so the loop ends once it is empty; three bytes waiting give one
    // request.
    while (::read(gTerminationSockets[1], bytes, sizeof bytes) > 0) {}
    Q_EMIT requested();
}

} // namespace zorvan
