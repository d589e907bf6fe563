#pragma once

#include <QString>

#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zorvan::i18n {

// The abbreviated unit words of durations: week, day, hour, minute, second,
// millisecond.
struct DurationWords
{
    QString words[6];
};

// What the formatters (formatters.h) make once for a locale and keep: its
// duration words and its ICU date formats by skeleton. Each locale's table
// owns one, so it ends with the table. ICU formats are not thread-safe: a
// format is used under `lock`.
struct LocaleFormats
{
    std::mutex lock;
    std::optional<DurationWords> durationWords;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> dateFormats;
};

} // namespace zorvan::i18n
