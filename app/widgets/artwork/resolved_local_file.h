#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

ZORVAN_ENUM(LocalFileResolution, pending, present, missing)

// No URL could be built for an artwork path; tells a path without any URL
// from a load failure.
class UnresolvedImageUrl : public Error
{
public:
    explicit UnresolvedImageUrl(const QString &path)
        : Error(QStringLiteral("No image URL could be built for ") + path), m_path(path)
    {}
    ZORVAN_ERROR_KIND(UnresolvedImageUrl)
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Whether a file exists, probed off the UI thread.
QCoro::Task<bool> defaultLocalFileExists(QString path);

// Whether a downloaded artwork file is on disk, checked asynchronously and
// remembered for the element's life: files found present always, files found
// missing while `rememberMissingFiles` is set; at most one check per path in
// flight. `changed` is called when a check of the current path completes.
// UI thread only.
class ResolvedLocalFile
{
public:
    using FileExists = QCoro::Task<bool> (*)(QString path);

    explicit ResolvedLocalFile(std::function<void()> changed) : m_changed(std::move(changed)) {}
    ~ResolvedLocalFile() { m_life.end(); }
    ResolvedLocalFile(const ResolvedLocalFile &) = delete;
    ResolvedLocalFile &operator=(const ResolvedLocalFile &) = delete;

    // New element data: the path to show, the missing-file memory and the test.
    void update(const QString &path, bool rememberMissingFiles, FileExists fileExists = &defaultLocalFileExists);

    LocalFileResolution resolution() const { return m_resolution; }
    // The present file's path, or the empty text.
    const QString &file() const { return m_file; }
    const QString &path() const { return m_path; }

private:
    void resolve();
    void complete(const QString &path, bool exists);
    QCoro::Task<void> check(QString path);

    std::function<void()> m_changed;
    LifeGuard m_life;
    bool m_started = false;
    bool m_resolving = false;
    QString m_path;
    bool m_rememberMissing = false;
    FileExists m_fileExists = nullptr;
    QHash<QString, QString> m_resolved;
    QSet<QString> m_missing;
    QSet<QString> m_inFlight;
    QString m_file;
    LocalFileResolution m_resolution = LocalFileResolution::pending;
};

} // namespace zorvan
