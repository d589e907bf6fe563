#include "engine/error.h"

#include <nlohmann/json.hpp>

#include <new>

namespace zorvan {

Error::Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

Error::~Error() = default;

QString Error::kind() const
{
    return QStringLiteral("Error");
}

QString Error::toString() const
{
    return m_message;
}

FormatException::FormatException(const QString &message, const QString &source, std::optional<qsizetype> offset)
    : Error(message), m_source(source), m_offset(offset)
{}

QString FormatException::toString() const
{
    QString text = message().isEmpty() ? kind() : message();
    if (m_offset)
        text += QStringLiteral(" (at offset %1)").arg(*m_offset);
    return text;
}

FormatException jsonParseFailure(const char *parserText, std::size_t byte)
{
    QString message = QString::fromUtf8(parserText);
    const qsizetype lastRead = message.indexOf(QLatin1String("; last read"));
    if (lastRead >= 0)
        message.truncate(lastRead);
    return FormatException(message, QString(), byte > 0 ? std::optional<qsizetype>(qsizetype(byte - 1)) : std::nullopt);
}

ErrorDescription describeError(const std::exception_ptr &error)
{
    if (!error)
        return {QStringLiteral("Null"), QStringLiteral("null")};
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return {e.kind(), e.toString()};
    } catch (const nlohmann::json::parse_error &e) {
        const FormatException asFormat = jsonParseFailure(e.what(), e.byte);
        return {asFormat.kind(), asFormat.toString()};
    } catch (const std::bad_alloc &e) {
        return {QStringLiteral("OutOfMemoryError"), QString::fromUtf8(e.what())};
    } catch (const std::exception &e) {
        return {QStringLiteral("Exception"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("UnknownError"), QStringLiteral("Unknown error")};
    }
}

} // namespace zorvan
