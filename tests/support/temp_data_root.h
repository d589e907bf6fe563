#pragma once

#include "app/utils/app_paths.h"

#include <QTemporaryDir>

namespace zorvan::test {

// A fresh temporary folder, removed with the object, and the folders of a
// context laid out below it.
class TempDataRoot
{
public:
    QString path() const { return m_dir.path(); }
    AppPaths paths() const { return AppPaths(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

} // namespace zorvan::test
