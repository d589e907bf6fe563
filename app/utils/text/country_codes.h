#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// Turns the country names, aliases and codes of the catalogue sources into
// ISO 3166-1 alpha-2 codes, and codes into English country names.
class CountryCodes
{
public:
    CountryCodes() = delete;

    // A two-letter code of the table (any case), or a known name or alias.
    static std::optional<QString> getCountryCode(const QString &text);
    // getCountryCode, or the text upper-cased and trimmed.
    static QString normalizeCode(const QString &text);
    static std::optional<QString> getCountryName(const QString &code);
    // getCountryName, or the code upper-cased and trimmed.
    static QString getDisplayName(const QString &code);
};

} // namespace zorvan
