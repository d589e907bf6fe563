#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace zorvan {

// What this system has installed, as the external player detection asks it.
// UI thread only.
class PlatformProbe
{
public:
    virtual ~PlatformProbe() = default;
    // An executable of that name on the search path, or that executable file
    // when `name` is a path.
    virtual bool commandExists(const QString &name) = 0;
    virtual bool fileExists(const QString &path) = 0;
    // Whether an application is registered for links of `scheme` ("potplayer").
    // Throws ArgumentError for a text that is not a scheme name, and when the
    // system cannot be asked (the query tool missing, failing or hanging).
    virtual QCoro::Task<bool> hasUrlSchemeHandler(QString scheme) = 0;
    // The environment of this process.
    virtual QProcessEnvironment environment() = 0;
};

// The probe over this system: commands through the search path
// (QStandardPaths::findExecutable), schemes through
// `xdg-mime query default x-scheme-handler/<scheme>` (its answer names the
// registered application; empty or a failing exit: none).
class SystemPlatformProbe final : public PlatformProbe
{
public:
    explicit SystemPlatformProbe(std::chrono::milliseconds queryTimeout = std::chrono::seconds(5))
        : m_queryTimeout(queryTimeout)
    {}

    bool commandExists(const QString &name) override;
    bool fileExists(const QString &path) override;
    QCoro::Task<bool> hasUrlSchemeHandler(QString scheme) override;
    QProcessEnvironment environment() override;

private:
    std::chrono::milliseconds m_queryTimeout;
};

// A scheme name as links carry it: a letter, then letters, digits, "+", "-"
// or ".", at most 64 characters.
bool isUrlSchemeName(const QString &scheme);

// Opens links in the application the system registered for them (the
// application's URL launcher); a member left empty answers false.
struct LinkOpener
{
    std::function<bool(const QUrl &)> canOpen;
    std::function<bool(const QUrl &)> open;
};

// Starts `program` with `arguments` as a process of its own, no shell
// between: its process id, or none with `error` set to why it did not start.
std::optional<qint64> startDetachedProcess(const QString &program, const QStringList &arguments, QString *error);

} // namespace zorvan
