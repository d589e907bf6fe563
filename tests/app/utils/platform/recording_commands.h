#pragma once

#include "tests/support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>

namespace zorvan::test {

// Commands on a search path of their own: while it lives, PATH is a
// temporary folder holding one recording script per name given (and any
// added), so only they are found. Each run of a recording script writes its
// arguments to a file of its own; calls() reads them back, sorted (detached
// runs finish in any order). The old PATH comes back when it goes.
class RecordingCommands
{
public:
    explicit RecordingCommands(const QStringList &names) : m_oldPath(qgetenv("PATH"))
    {
        for (const QString &name : names)
            addScript(name, recordingScript(name));
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~RecordingCommands() { qputenv("PATH", m_oldPath); }
    RecordingCommands(const RecordingCommands &) = delete;
    RecordingCommands &operator=(const RecordingCommands &) = delete;

    QString folder() const { return m_dir.path(); }

    // Puts (or replaces) the executable `name` with `script` as its text.
    void addScript(const QString &name, const QByteArray &script)
    {
        QFile file(m_dir.filePath(name));
        file.remove();
        file.open(QIODevice::WriteOnly);
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The argument lists `name` was run with so far, sorted.
    QList<QStringList> calls(const QString &name) const
    {
        QList<QStringList> found;
        const QDir dir(m_dir.path());
        for (const QString &entry : dir.entryList({name + QStringLiteral(".call.*")}, QDir::Files)) {
            if (entry.endsWith(QStringLiteral(".tmp")))
                continue;
            QFile file(dir.filePath(entry));
            file.open(QIODevice::ReadOnly);
            QStringList arguments;
            for (const QByteArray &part : file.readAll().split('\0'))
                arguments.append(QString::fromUtf8(part));
            arguments.removeLast(); // after the last terminator
            found.append(arguments);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // calls(), once there are `count` of them (or after 10 s).
    QList<QStringList> waitForCalls(const QString &name, int count) const
    {
        spinUntil([&] { return calls(name).size() >= count; });
        return calls(name);
    }

private:
    QByteArray recordingScript(const QString &name) const
    {
        const QByteArray out = QFile::encodeName(m_dir.filePath(name + QStringLiteral(".call.")));
        return "#!/bin/sh\nout='" + out
                + "'$$\n: > \"$out.tmp\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> "
                  "\"$out.tmp\"; done\n/bin/mv \"$out.tmp\" \"$out\"\n";
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace zorvan::test
