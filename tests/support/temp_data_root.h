#pragma once

#include "app/utils/app_paths.h"

#include <QTemporaryDir>

namespace zorvan::test {

// Points every file the system writes at a fresh temporary folder for the life
// of the object.
class TempDataRoot {
public:
    TempDataRoot() { AppPaths::setDataRootOverride(m_dir.path()); }
    ~TempDataRoot() { AppPaths::setDataRootOverride(QString()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace zorvan::test
