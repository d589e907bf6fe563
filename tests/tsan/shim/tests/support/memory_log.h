#pragma once

// The log lines the ThreadSanitizer harness captured (tsan_main.cpp), in
// place of the app logger's in-memory output.

#include <QString>
#include <QStringList>

namespace zorvan::test {

QStringList capturedLines();

// Whether a captured line contains this text.
inline bool loggedContaining(const QString &text)
{
    for (const QString &line : capturedLines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace zorvan::test
