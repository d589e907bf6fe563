/*
 * Settles which platform, device and device name are announced to media servers, and reduces text
 * to what a header can carry. resolve() keeps one shared run of resolveOnce(), which reads the
 * names through the injected readers or Qt and turns a failed read into a fixed fallback identity.
 * sanitizeHeaderValue() works apart from the service, in three passes: fold through foldTable(),
 * decompose, filter to ASCII.
 */
#include "app/utils/device_identity.h"

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QHash>
#include <QSysInfo>

namespace zorvan {

namespace {

// The platform media servers list the client under.
#ifdef Q_OS_WIN
const QString kIdentityPlatform = QStringLiteral("Windows");
#else
const QString kIdentityPlatform = QStringLiteral("Linux");
#endif

// NFD leaves these letters whole, so without the table the ASCII filter would drop them: "Ærø"
// would end as "r" instead of "AEro".
const QHash<QChar, QString> &foldTable()
{
    static const QHash<QChar, QString> table{
            {QChar(0x00E6), QStringLiteral("ae")}, {QChar(0x00C6), QStringLiteral("AE")},
            {QChar(0x0153), QStringLiteral("oe")}, {QChar(0x0152), QStringLiteral("OE")},
            {QChar(0x00F8), QStringLiteral("o")},  {QChar(0x00D8), QStringLiteral("O")},
            {QChar(0x00DF), QStringLiteral("ss")}, {QChar(0x0111), QStringLiteral("d")},
            {QChar(0x0110), QStringLiteral("D")},  {QChar(0x00F0), QStringLiteral("d")},
            {QChar(0x00D0), QStringLiteral("D")},  {QChar(0x00FE), QStringLiteral("th")},
            {QChar(0x00DE), QStringLiteral("Th")}, {QChar(0x0142), QStringLiteral("l")},
            {QChar(0x0141), QStringLiteral("L")},  {QChar(0x0127), QStringLiteral("h")},
            {QChar(0x0126), QStringLiteral("H")},  {QChar(0x0131), QStringLiteral("i")},
            {QChar(0x0167), QStringLiteral("t")},  {QChar(0x0166), QStringLiteral("T")},
    };
    return table;
}

} // namespace

DeviceIdentityService::DeviceIdentityService(std::function<QString()> computerNameReader,
                                             std::function<QString()> systemNameReader)
    : m_reader(std::move(computerNameReader)), m_systemReader(std::move(systemNameReader))
{}

QString DeviceIdentityService::readComputerName() const
{
    // An injected reader's answer is passed on even when empty; the empty check below covers the
    // system's own name.
    if (m_reader)
        return m_reader();
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        throw StateError(QStringLiteral("the operating system reports no computer name"));
    return name;
}

QString DeviceIdentityService::readSystemName() const
{
    // Qt reads PRETTY_NAME of os-release, else the kernel's name and release.
    const QString name = (m_systemReader ? m_systemReader() : QSysInfo::prettyProductName()).trimmed();
    // The name is trimmed before this test, so one made only of spaces counts as missing too.
    return name.isEmpty() ? kIdentityPlatform : name;
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::resolveOnce()
{
    try {
        const QString name = readComputerName();
#ifdef Q_OS_WIN
        co_return DeviceIdentity{kIdentityPlatform, kIdentityPlatform, name};
#else
        co_return DeviceIdentity{kIdentityPlatform, readSystemName(), name};
#endif
    } catch (...) {
        appLogger(lcCore()).warning(QStringLiteral("DeviceIdentity: failed to resolve device info"),
                                    errorText(std::current_exception()));
    }
    // Reached only through the catch, since the try block returns on success.
    co_return DeviceIdentity{kIdentityPlatform.toLower(), std::nullopt, std::nullopt};
}

QCoro::Task<DeviceIdentity> DeviceIdentityService::resolve()
{
    // Stored before the first await, so callers that arrive meanwhile join the same run. The
    // fallback identity is kept as well: a failed read is not tried again.
    if (!m_identity)
        m_identity = share(resolveOnce());
    // The copy lives in the coroutine frame, so the await does not depend on the member.
    const SharedFuture<DeviceIdentity> identity = *m_identity;
    co_return co_await identity;
}

std::optional<QString> sanitizeHeaderValue(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString folded;
    folded.reserve(text->size());
    const auto &table = foldTable();
    for (const QChar c : *text) {
        auto it = table.constFind(c);
        if (it != table.constEnd())
            folded += *it;
        else
            folded += c;
    }
    // Splits "é" into "e" and a combining accent; the filter below then keeps the "e" and drops
    // the accent.
    const QString decomposed = folded.normalized(QString::NormalizationForm_D);
    QString ascii;
    ascii.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        // The range starts at the space and ends at "~", which shuts out CR, LF and other control
        // characters that could break a header line.
        if (c.unicode() >= 32 && c.unicode() <= 126)
            ascii += c;
    }
    // Trimmed after the filter, because dropped characters can leave spaces at the ends: "日本 TV"
    // is " TV" by now.
    ascii = ascii.trimmed();
    if (ascii.isEmpty())
        return std::nullopt;
    return ascii;
}

} // namespace zorvan
