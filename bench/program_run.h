#pragma once

// A run of another program by a benchmark: its input on standard input, its
// output read as it comes, its wall time and its peak resident memory (the
// child's VmHWM, read every 20 ms while it runs: the kernel's own figure for
// a child, ru_maxrss, starts from the parent's peak when the child is
// spawned, so a parent bigger than its child would be counted instead).

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    ProgramRun run;
    std::atomic<bool> ended = false;
    std::atomic<double> peak = 0;
    std::thread watch;
    if (spawned == 0) {
        watch = std::thread([&] {
            while (!ended) {
                peak = std::max(peak.load(), statusMb("VmHWM:", pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    if (spawned == 0 && !input.isEmpty()) [[maybe_unused]]
        const ssize_t sent = ::write(in[1], input.constData(), size_t(input.size()));
    close(in[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, got);
        if (onOutput && spawned == 0)
            onOutput(pid, run.output);
    }
    close(out[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    ended = true;
    watch.join();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakRssMb = peak;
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
