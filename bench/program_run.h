#pragma once

// A run of another program by a benchmark: its input on standard input, its
// output read as it comes, its wall time and its peak resident memory. The
// peak is the child's VmHWM read as it exits: the child runs traced and stops
// on its way out with its memory still mapped, so a run of a few milliseconds
// is measured as well as a long one. (The kernel's own figure for a child,
// ru_maxrss, starts from the parent's peak when the child execs, so a parent
// bigger than its child would be counted instead; reading VmHWM while the
// child runs misses a child that ends between two readings.)

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace zorvan::bench {

// A field of a process's status file in MB ("VmRSS:", "VmHWM:"; `pid` 0:
// this process); 0 when unknown.
inline double statusMb(const QByteArray &field, pid_t pid = 0)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct ProgramRun
{
    int exitCode = -1;
    QByteArray output;
    double seconds = 0;
    double peakRssMb = 0;
};

namespace detail {

// Follows a traced child from its stop after exec to its end: sets it to
// stop on its way out, reads its peak there, passes every signal on to it.
// Answers the wait status of its end (-1 when the wait failed).
inline int traceToExit(pid_t pid, double &peakMb)
{
    bool following = false;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return status;
        if (!WIFSTOPPED(status))
            continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        int deliver = 0;
        if (!following && signal == SIGTRAP && event == 0) {
            // The stop after the exec: from here on the program is the child's own.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            following = true;
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            peakMb = statusMb("VmHWM:", pid);
        } else if (event == 0) {
            deliver = signal;
        }
        ptrace(PTRACE_CONT, pid, nullptr, deliver);
    }
}

} // namespace detail

// Runs `arguments` (the program first) with `input` on its standard input;
// `onOutput`, when given, sees the child's pid and the output so far after
// every read.
inline ProgramRun runProgram(const QStringList &arguments, const QByteArray &input,
                             const std::function<void(pid_t, const QByteArray &)> &onOutput = {})
{
    int in[2], out[2];
    if (pipe(in) != 0)
        return {};
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return {};
    }
    std::vector<QByteArray> args;
    for (const QString &argument : arguments)
        args.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    ProgramRun run;
    int status = -1;
    // Only the thread that forks the child may resume its stops: it forks,
    // then follows the child to its end.
    std::promise<pid_t> spawned;
    std::thread tracer([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (const int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        spawned.set_value(pid);
        if (pid < 0)
            return;
        status = detail::traceToExit(pid, run.peakRssMb);
        run.seconds = double(timer.nsecsElapsed()) / 1e9;
    });
    const pid_t pid = spawned.get_future().get();
    close(in[0]);
    close(out[1]);
    if (pid > 0 && !input.isEmpty()) [[maybe_unused]]
        const ssize_t sent = ::write(in[1], input.constData(), size_t(input.size()));
    close(in[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, got);
        if (onOutput && pid > 0)
            onOutput(pid, run.output);
    }
    close(out[0]);
    tracer.join();
    if (pid > 0 && status != -1)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Children started after this count live memory only in a sanitized build:
// AddressSanitizer keeps up to 256 MB of freed blocks back (its
// quarantine), which would show in their peaks as memory in use. The
// sanitizer's shadow and padding still count; without it this changes
// nothing.
inline void countLiveMemoryInChildren()
{
    QByteArrayList options{qgetenv("ASAN_OPTIONS")};
    options.removeAll(QByteArray());
    options.append("quarantine_size_mb=0");
    qputenv("ASAN_OPTIONS", options.join(':'));
}

} // namespace zorvan::bench
