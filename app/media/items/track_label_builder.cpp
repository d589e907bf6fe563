/*
 * Builds the two-part label of an audio or subtitle track from metadata that may be missing,
 * quoted or redundant. Both builders clean the title, resolve the language, collect the technical
 * details and hand everything to compose(), which picks the main text and joins the rest. The
 * cleaning has to come first, because compose() compares and displays the title as given. Words
 * are compared as tokens from metadataToken(), so case and punctuation hardly matter.
 */
#include "app/media/items/track_label_builder.h"

#include "app/i18n/translations.h"
#include "app/media/items/codec_utils.h"
#include "app/utils/text/language_codes.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace zorvan {

namespace {

// Trimmed, upper-cased, every run of characters other than A-Z and 0-9 one "_".
QString metadataToken(const QString &text)
{
    // "hdmv pgs-subtitle" becomes "HDMV_PGS_SUBTITLE". Spaces at the ends are trimmed away, but
    // other characters there leave a mark: "(Forced)" becomes "_FORCED_". Letters outside A-Z
    // count as separators.
    QString out;
    bool inRun = false;
    for (const QChar c : text.trimmed().toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    return out;
}

bool looksLikeLanguageCode(const QString &text)
{
    // Accepts "en", "eng" and "pt-BR" but not "English". It tests the shape alone, so any word of
    // two or three letters passes.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})?$"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> displayNameIfMapped(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // The part before the first separator decides whether the language is known, yet the whole
    // code is displayed: "pt_BR" is looked up as "pt" and then named from "pt-BR".
    const QString base = value->section(separator, 0, 0);
    if (!LanguageCodes::getLanguageName(base))
        return std::nullopt;
    return LanguageCodes::getDisplayName(QString(*value).replace(QLatin1Char('_'), QLatin1Char('-')));
}

// Whether a title segment only names a subtitle format: one of the common
// ones, or the track's own codec in any of its spellings.
bool namesSubtitleCodec(const QString &token, const std::optional<QString> &codec)
{
    // The entries are already in the form metadataToken() produces; one in lower case or with a
    // hyphen would not match.
    static const QSet<QString> common = {
            QStringLiteral("SUBRIP"),  QStringLiteral("SRT"),         QStringLiteral("WEBVTT"),
            QStringLiteral("VTT"),     QStringLiteral("ASS"),         QStringLiteral("SSA"),
            QStringLiteral("PGS"),     QStringLiteral("PGSSUB"),      QStringLiteral("HDMV_PGS_SUBTITLE"),
            QStringLiteral("DVD"),     QStringLiteral("DVDSUB"),      QStringLiteral("DVD_SUBTITLE"),
            QStringLiteral("DVB_SUB"), QStringLiteral("DVB_SUBTITLE")};
    if (common.contains(token))
        return true;
    if (!codec || codec->isEmpty())
        return false;
    // The raw codec, its display form and its file extension are all tried, since a title may use
    // any of them.
    return token == metadataToken(*codec) || token == metadataToken(CodecUtils::formatSubtitleCodec(*codec))
            || token == metadataToken(CodecUtils::getSubtitleExtension(codec));
}

bool restatesLanguage(const QString &title, const QString &languageDisplay,
                      std::initializer_list<const std::optional<QString> *> candidates)
{
    const QString t = title.trimmed().toLower();
    if (t == languageDisplay.trimmed().toLower())
        return true;
    // The candidates arrive raw while the title is already cleaned, so they are cleaned here for a
    // fair comparison. A title "ENG" restates the code "eng".
    for (const auto *candidate : candidates) {
        if (const auto cleaned = cleanTrackMetadataValue(*candidate); cleaned && cleaned->toLower() == t)
            return true;
    }
    return false;
}

// Holds a reference and pointers to the caller's arguments, not copies, so it should not outlive
// the call that builds it.
struct Composition
{
    const i18n::Translations &texts;
    std::optional<QString> displayTitle;
    std::function<QString(int)> fallback;
    int index = 0;
    std::optional<QString> languageDisplay;
    // compose() dereferences both language pointers once a language display is set, so a caller
    // that sets `languageDisplay` has to set these too.
    const std::optional<QString> *language = nullptr;
    const std::optional<QString> *languageCode = nullptr;
    QStringList details;
    std::optional<QString> title;
    bool forced = false;
};

TrackLabel compose(const Composition &c)
{
    QString primary;
    std::optional<QString> keptTitle;
    // With a known language, the language is the main text and the title moves to the details,
    // unless it merely says "forced" or repeats the language.
    if (c.languageDisplay) {
        primary = *c.languageDisplay;
        if (c.title && metadataToken(*c.title) != u"FORCED"
            && !restatesLanguage(*c.title, *c.languageDisplay, {c.language, c.languageCode}))
            keptTitle = c.title;
    } else {
        // Without a language the title leads, then the display title, then a numbered name.
        // `index` counts from zero and the displayed number from one, so index 0 gives track 1.
        primary = c.title ? *c.title : (c.displayTitle ? *c.displayTitle : c.fallback(c.index + 1));
    }
    // The main text may itself be a title containing "Forced"; the check keeps the mark from
    // appearing twice.
    if (c.forced && !titleSaysForced(primary))
        primary = c.texts.videoControls()->forcedTrack({.label = primary});

    QStringList facts;
    if (keptTitle)
        facts << *keptTitle;
    facts << c.details;
    // The kept title comes before the technical details. With neither, the second part is nullopt,
    // not an empty text.
    return {primary, facts.isEmpty() ? std::nullopt : std::optional<QString>(facts.join(QStringLiteral(" \u00B7 ")))};
}

} // namespace

std::optional<QString> cleanTrackMetadataValue(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    QString t = value->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Strips a tag name left in the value: "title=Commentary" becomes "Commentary". The dot also
    // matches line breaks, so a value of several lines is captured whole.
    static const QRegularExpression leakedTag(QStringLiteral("^(?:title|lang|language)\\s*=\\s*(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = leakedTag.match(t); m.hasMatch())
        t = m.captured(1).trimmed();
    // Quotes are removed after the tag, so title="Signs" is reduced to Signs. The size test
    // matters for a lone quote character, which both starts and ends the text.
    if (t.size() >= 2
        && ((t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
            || (t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))))
        t = t.mid(1, t.size() - 2).trimmed();
    // Stripping can leave nothing, as with "lang=" or a pair of empty quotes, and that counts as
    // absent.
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> cleanSubtitleTitle(const std::optional<QString> &title, const std::optional<QString> &codec)
{
    const auto t = cleanTrackMetadataValue(title);
    if (!t)
        return std::nullopt;
    // The dash needs space on both sides, so a hyphenated word such as "Sing-Along" stays in one
    // piece.
    static const QRegularExpression dash(QStringLiteral("\\s+-\\s+"));
    QStringList parts = t->split(dash);
    // Format names are dropped from the end: "Signs - English - ASS" becomes "Signs - English".
    // The first segment stays in any case, so a title that is just "SRT" is kept.
    while (parts.size() > 1 && namesSubtitleCodec(metadataToken(parts.last()), codec))
        parts.removeLast();
    const QString joined = parts.join(QStringLiteral(" - ")).trimmed();
    return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
}

bool titleSaysForced(const std::optional<QString> &title)
{
    // Looks for a whole word: "English (Forced)" becomes "ENGLISH_FORCED_" and matches, while
    // "Unforced" does not. An absent title gives false.
    return metadataToken(title.value_or(QString())).split(QLatin1Char('_')).contains(QStringLiteral("FORCED"));
}

std::optional<QString> resolveTrackLanguageDisplay(const std::optional<QString> &language,
                                                   const std::optional<QString> &languageCode)
{
    const auto code = cleanTrackMetadataValue(languageCode);
    const auto lang = cleanTrackMetadataValue(language);
    // The code is tried before the language text, and each one counts here if its base maps to a
    // known name.
    if (auto name = displayNameIfMapped(code))
        return name;
    if (auto name = displayNameIfMapped(lang))
        return name;
    // With no known name the order turns round: the language text is preferred, and the code is
    // used when there is none.
    const auto s = lang ? lang : code;
    if (!s)
        return std::nullopt;
    // An unknown code is displayed in capitals, "qaa" as "QAA"; longer text such as "Klingon"
    // keeps its spelling.
    return looksLikeLanguageCode(*s) ? s->toUpper() : *s;
}

TrackLabel TrackLabelBuilder::audioLabel(const i18n::Translations &texts, std::optional<int> channels,
                                         const std::optional<QString> &codec, int index,
                                         const std::optional<QString> &language, const std::optional<QString> &title,
                                         const TrackLabelOptions &options)
{
    QStringList details;
    if (codec && !codec->isEmpty())
        details << CodecUtils::formatAudioCodec(*codec);
    if (const auto layout = CodecUtils::formatAudioChannels(texts, channels))
        details << *layout;
    // `forced` is left at false, so audio labels get no forced mark. The lambda holds `texts` by
    // reference, which is fine because compose() calls it before returning.
    return compose({.texts = texts,
                    .displayTitle = cleanTrackMetadataValue(options.displayTitle),
                    .fallback = [&texts](int n) { return texts.audioTracks()->track({.n = n}); },
                    .index = index,
                    .languageDisplay = resolveTrackLanguageDisplay(language, options.languageCode),
                    .language = &language,
                    .languageCode = &options.languageCode,
                    .details = details,
                    .title = cleanTrackMetadataValue(title)});
}

TrackLabel TrackLabelBuilder::subtitleLabel(const i18n::Translations &texts, const std::optional<QString> &codec,
                                            std::optional<bool> isForced, int index,
                                            const std::optional<QString> &language, const std::optional<QString> &title,
                                            const TrackLabelOptions &options)
{
    // The codec is passed along so that a title ending in the track's own format loses that
    // ending; the format is listed in the details instead.
    const auto cleanedTitle = cleanSubtitleTitle(title, codec);
    QStringList details;
    if (codec && !codec->isEmpty())
        details << CodecUtils::formatSubtitleCodec(*codec);
    // Either the flag or the title can mark the track as forced: a title with the word "Forced"
    // does so even when `isForced` is false or absent. The cleaned title is used for this test, as
    // it is for display.
    return compose({.texts = texts,
                    .displayTitle = cleanSubtitleTitle(options.displayTitle, codec),
                    .fallback = [&texts](int n) { return texts.videoControls()->subtitleTrack({.n = n}); },
                    .index = index,
                    .languageDisplay = resolveTrackLanguageDisplay(language, options.languageCode),
                    .language = &language,
                    .languageCode = &options.languageCode,
                    .details = details,
                    .title = cleanedTitle,
                    .forced = isForced == true || titleSaysForced(cleanedTitle)});
}

} // namespace zorvan
