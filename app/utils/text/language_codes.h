#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// Resolves the language codes of media servers, track metadata and subtitle
// services (ISO 639-1, ISO 639-2/T and /B, and tags with a region) to one
// language of a built-in table of 184 languages.
class LanguageCodes
{
public:
    LanguageCodes() = delete;

    // The English name, or none when the code does not resolve.
    static std::optional<QString> getLanguageName(const QString &code);
    // "Portuguese (Brazil)" for "pt-BR"; the text itself when it does not resolve.
    static QString getDisplayName(const QString &code);
    // The lower-cased input, then the two-letter, T and B codes, without repeats.
    static QStringList getVariations(const QString &code);
    // The two-letter code of the language part of a tag ("pt_BR" gives "pt").
    static std::optional<QString> getIso6391Code(const QString &code);
    // (two-letter code, name) of every language, by name in code-unit order.
    static QList<QPair<QString, QString>> getAllLanguages();
};

} // namespace zorvan
