#pragma once

// A process's resident memory by owner, read from /proc/PID/smaps: each
// mapping's Rss is given to the owner its file names (our own code, Qt, ICU,
// the player's libraries, the GPU driver, fonts, ...) or, for memory without
// a file, to the heap, the thread stacks, the GPU's shared buffers or the
// remaining anonymous mappings (the JavaScript heap, the scene graph's and
// the image decoders' large blocks). Owners come in a fixed order, so two
// processes' tables print side by side.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <array>
#include <string_view>

namespace zorvan::bench {

struct MemoryOwner
{
    const char *name;
    // Parts of a mapping's path that give it to this owner (any of them).
    std::array<std::string_view, 8> paths;
};

// Checked in order: the first owner one of whose parts is in a mapping's
// path takes it.
inline constexpr std::array kMemoryOwners{
        MemoryOwner{"our code", {"/libapp", "/zorvan", "/libiptv", "/libkeelson", "/bench_", "/bare_quick_window"}},
        MemoryOwner{"Qt Quick and QML", {"libQt6Quick", "libQt6Qml", "libQt6LabsQml"}},
        MemoryOwner{"Qt other", {"libQt6"}},
        MemoryOwner{"ICU", {"libicu"}},
        MemoryOwner{"player (libmpv, FFmpeg)",
                    {"libmpv", "libavcodec", "libavformat", "libavfilter", "libavutil", "libswscale", "libswresample",
                     "libavdevice"}},
        MemoryOwner{"GPU driver (Mesa)",
                    {"libLLVM", "_dri", "libgallium", "libGL", "libEGL", "libgbm", "libglapi", "libvulkan"}},
        MemoryOwner{"SDL", {"libSDL2"}},
        MemoryOwner{"fonts", {".ttf", ".otf", ".pcf", "fontconfig", ".ttc"}},
        MemoryOwner{"other libraries", {".so"}},
        MemoryOwner{"heap (malloc)", {"[heap]"}},
        MemoryOwner{"stacks", {"[stack"}},
        MemoryOwner{"shared buffers", {"/dev/shm", "memfd:", "SYSV", "/drm", "/dri/"}},
        MemoryOwner{"other files", {"/"}},
};
inline constexpr int kAnonymousOwner = int(kMemoryOwners.size());

// Rss in MB by owner, in the order of kMemoryOwners, then the anonymous
// mappings; `pid` 0: this process. Empty when the process cannot be read.
inline QList<double> memoryByOwner(pid_t pid = 0)
{
    QFile smaps(pid == 0 ? QStringLiteral("/proc/self/smaps") : QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QList<double> mb(kAnonymousOwner + 1, 0.0);
    int owner = kAnonymousOwner;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const char first = line.at(0);
        const bool header = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'f');
        if (header && line.contains('-')) {
            // "start-end perms offset dev inode   path"
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QByteArray path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            owner = kAnonymousOwner;
            if (!path.isEmpty()) {
                for (int i = 0; i < kAnonymousOwner && owner == kAnonymousOwner; ++i) {
                    for (std::string_view part : kMemoryOwners[std::size_t(i)].paths) {
                        if (!part.empty() && path.contains(QByteArrayView(part.data(), qsizetype(part.size())))) {
                            owner = i;
                            break;
                        }
                    }
                }
            }
            continue;
        }
        if (line.startsWith("Rss:"))
            mb[owner] += line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return mb;
}

inline const char *memoryOwnerName(int owner)
{
    return owner < kAnonymousOwner ? kMemoryOwners[std::size_t(owner)].name : "anonymous (JS heap, large blocks)";
}

} // namespace zorvan::bench
