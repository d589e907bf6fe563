// Start-up cost of the program: time from exec to the first frame on screen,
// and idle memory (RSS and PSS) after it, for `zorvan` against a bare Qt Quick
// program showing one window (bare_quick_window). Runs its own Xvfb, starts the
// two programs in turn (pairs interleaved) and prints medians and their ratios.
// Both programs show their window transparent and make it opaque after their
// first frame; that change of the window's opacity property is the mark.
// The idle memory is also given by owner (bench/memory_owners.h), each
// owner's MB beside the bare program's.
//
//   bench_startup [rounds=10] [zorvan program] [bare program]
#include "bench/memory_owners.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts each program in turn on a private X server, times it until one of its windows turns
// opaque, then reads its memory from /proc. main builds one Display and passes it to runOnce for
// each start, which spawns the program, waits on the X event stream, samples memory and ends the
// process before returning. The Display must exist before the first program starts, because it
// only sees windows created after it has asked the root window for events. All starts share one
// temporary home, so the first start of each program is thrown away and the rest are collected
// into per-program lists for the medians.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The result of one successful start. The position in `owners` is the owner number that
// memoryOwnerName takes when the table is printed.
struct Sample
{
    double ms = 0;
    double rssMb = 0;
    double pssMb = 0;
    QList<double> owners;
};

// Starts argv[0] as a path, without a PATH search, and gives the child exactly `env` and nothing
// inherited. Returns -1 when the start fails; otherwise the caller owns the child and has to reap
// it, which stop() does.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    // The pointers borrow the strings of `argv` and `env`, which outlive the call. Both arrays
    // need a closing null pointer, since posix_spawn takes no lengths.
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // The programs' own output is not the benchmark's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return rc == 0 ? pid : -1;
}

// Asks the process to end, polls for 100 x 50 ms, about 5 s, and then kills it. Both ways out reap
// the child, so no zombie is left between rounds.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Rss and Pss of a process in MB.
std::pair<double, double> memoryOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double rss = 0, pss = 0, kb = 0;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        char name[64];
        // Reads lines such as "Rss:   204800 kB", which gives 200 MB. The names are compared
        // whole, so longer keys that merely begin with Pss are not taken for it. A file that
        // cannot be read leaves both figures at 0.
        if (std::sscanf(line.c_str(), "%63[^:]: %lf", name, &kb) == 2) {
            if (std::strcmp(name, "Rss") == 0)
                rss = kb / 1024;
            else if (std::strcmp(name, "Pss") == 0)
                pss = kb / 1024;
        }
    }
    return {rss, pss};
}

// Owns the X server process and the connection to it. The constructor returns early at the first
// failure, so callers must check ok() before using the object; the destructor copes with each of
// these half-built states.
class Display
{
public:
    Display()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it to the pipe
        // once it accepts connections, so no number has to be guessed and no start-up delay is
        // needed.
        m_server = spawn({"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {});
        // The parent's copy of the write end must be closed before the read: if the server dies or
        // never started, the read then sees end of file instead of blocking for good.
        close(fds[1]);
        char buf[16] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0)
            return;
        // The server writes the number and a newline, so "99\n" becomes ":99".
        m_name = ":" + std::string(buf, std::strcspn(buf, "\n"));
        m_conn = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // Reports the creation of the root's direct children, which are the top-level windows.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        const char opacity[] = "_NET_WM_WINDOW_OPACITY";
        // The 0 lets the server create the atom if no program has used it yet, so it can be
        // compared before the first window appears.
        xcb_intern_atom_reply_t *r =
                xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof opacity - 1, opacity), nullptr);
        m_opacity = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        xcb_flush(m_conn);
    }
    ~Display()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        if (m_server > 0)
            stop(m_server);
    }
    // xcb_connect returns an object even when it fails, so a non-null pointer alone does not prove
    // a working connection.
    bool ok() const { return m_conn && !xcb_connection_has_error(m_conn) && m_opacity != XCB_ATOM_NONE; }
    const std::string &name() const { return m_name; }

    // Waits for a top-level window to turn opaque; false after `timeout`.
    bool waitForOpaqueWindow(std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        const int fd = xcb_get_file_descriptor(m_conn);
        while (Clock::now() < end) {
            // Drains the queued events before sleeping: xcb may already have read events off the
            // socket, for example while waiting for a reply, and select would not wake for those.
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                const bool done = handle(e);
                free(e);
                if (done)
                    return true;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            // Sleeps at most 2 ms, so the deadline is checked even when no event arrives.
            timeval tv{0, 2000};
            select(fd + 1, &set, nullptr, nullptr, &tv);
        }
        return false;
    }

private:
    // Returns true only for the event that shows a window as opaque. The caller frees the event.
    bool handle(xcb_generic_event_t *e)
    {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Property changes are reported per window, so each new window has to be subscribed
            // to. The flush sends the request at once; left in the buffer, it could reach the
            // server after the opacity change.
            xcb_change_window_attributes(m_conn, c->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(m_conn);
            return false;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
            if (p->atom != m_opacity)
                return false;
            // A window without the property counts as fully opaque, so removing it is the mark as
            // well.
            if (p->state == XCB_PROPERTY_DELETE)
                return true;
            xcb_get_property_reply_t *r = xcb_get_property_reply(
                    m_conn, xcb_get_property(m_conn, 0, p->window, m_opacity, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            bool opaque = false;
            // The opacity is a 32-bit number from 0 to 0xffffffff, and only the full value counts;
            // steps of a fade do not end the wait.
            if (r && xcb_get_property_value_length(r) >= 4)
                opaque = *static_cast<uint32_t *>(xcb_get_property_value(r)) == 0xffffffffu;
            free(r);
            return opaque;
        }
        default:
            return false;
        }
    }

    pid_t m_server = -1;
    std::string m_name;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_opacity = XCB_ATOM_NONE;
};

// Gives no value when the program cannot be started or shows no opaque window within 30 s.
std::optional<Sample> runOnce(Display &display, const std::string &program, const std::string &home)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        // Drops the caller's own values, so that the ones added below are the only entries of
        // their name and the user's real settings and caches stay out of the measurement.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    env.push_back("XDG_STATE_HOME=" + home + "/state");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");

    const auto t0 = Clock::now();
    const pid_t pid = spawn({program}, env);
    if (pid < 0)
        return std::nullopt;
    Sample s;
    const bool shown = display.waitForOpaqueWindow(std::chrono::seconds(30));
    // Taken before the idle pause, so the 2 s do not count as start-up time.
    s.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (shown) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // idle after the first frame
        std::tie(s.rssMb, s.pssMb) = memoryOf(pid);
        s.owners = zorvan::bench::memoryByOwner(pid);
    }
    // Ends the program on success and on timeout alike, so the next one starts with the display to
    // itself.
    stop(pid);
    if (!shown)
        return std::nullopt;
    return s;
}

// Takes a copy to sort. An even count averages the middle two: 9, 1, 5, 3 sorts to 1, 3, 5, 9 and
// gives 4. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

std::string besideMe(const char *name)
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string();
    // Keeps the trailing slash. Without any slash, rfind gives npos, adding 1 wraps to 0, and the
    // name stays relative to the working directory.
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + name;
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string zorvan = argc > 2 ? argv[2] : besideMe("zorvan");
    const std::string bare = argc > 3 ? argv[3] : besideMe("bare_quick_window");
    if (access(zorvan.c_str(), X_OK) != 0 || access(bare.c_str(), X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0) {
        std::printf("bench_startup: skipped (needs %s, %s and Xvfb)\n", zorvan.c_str(), bare.c_str());
        return 0;
    }
    // Has to be a writable array, since mkdtemp replaces the X's in place.
    char home[] = "/tmp/zorvan-startup-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    const std::string run = std::string(home) + "/run";
    mkdir(run.c_str(), 0700);

    Display display;
    if (!display.ok()) {
        std::printf("bench_startup: skipped (Xvfb did not start)\n");
        return 0;
    }
    // One start of each first: the program's first start creates its files.
    runOnce(display, zorvan, home);
    runOnce(display, bare, home);

    std::vector<double> zMs, zRss, zPss, bMs, bRss, bPss;
    std::vector<std::vector<double>> zOwners(zorvan::bench::kAnonymousOwner + 1),
            bOwners(zorvan::bench::kAnonymousOwner + 1);
    for (int i = 0; i < rounds; ++i) {
        // Interleaved, alternating which goes first.
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs zorvan then bare, round 1 bare then zorvan, so neither program always
            // gains from going second.
            const bool z = (i + k) % 2 == 0;
            const std::optional<Sample> s = runOnce(display, z ? zorvan : bare, home);
            if (!s) {
                std::printf("bench_startup: %s showed no first frame\n", z ? "zorvan" : "bare");
                return 1;
            }
            (z ? zMs : bMs).push_back(s->ms);
            (z ? zRss : bRss).push_back(s->rssMb);
            (z ? zPss : bPss).push_back(s->pssMb);
            for (int o = 0; o < int(s->owners.size()) && o <= zorvan::bench::kAnonymousOwner; ++o)
                (z ? zOwners : bOwners)[std::size_t(o)].push_back(s->owners.at(o));
        }
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("exec to first frame (median of %d): zorvan %.1f ms, bare %.1f ms, ratio %.3f\n", rounds, median(zMs),
                median(bMs), median(zMs) / median(bMs));
    std::printf("idle RSS after it: zorvan %.1f MB, bare %.1f MB, ratio %.3f\n", median(zRss), median(bRss),
                median(zRss) / median(bRss));
    std::printf("idle PSS after it: zorvan %.1f MB, bare %.1f MB, ratio %.3f\n", median(zPss), median(bPss),
                median(zPss) / median(bPss));
    std::printf("idle RSS by owner (median MB): %-36s %8s %8s %8s\n", "owner", "zorvan", "bare", "extra");
    for (int o = 0; o <= zorvan::bench::kAnonymousOwner; ++o) {
        // Each owner's median is taken on its own, so the column need not add up to the RSS median
        // above.
        const double z = median(zOwners[std::size_t(o)]), b = median(bOwners[std::size_t(o)]);
        std::printf("idle RSS by owner (median MB): %-36s %8.1f %8.1f %8.1f\n", zorvan::bench::memoryOwnerName(o), z, b,
                    z - b);
    }
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::string rm = std::string("rm -rf ") + home;
    return std::system(rm.c_str()) == 0 ? 0 : 0;
}
