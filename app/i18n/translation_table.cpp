/*
 * Parses the compiled texts of a locale and renders them with arguments. A unit parses its texts
 * once, at construction; a table then resolves each key to the first layer that holds it, so later
 * reads are plain index lookups. Typed, scripted and named-argument calls all reach one render
 * step with their arguments in the key's parameter order. Tables, functions and entries are linked
 * by raw pointers, so units must outlive the tables built on them, and a table the functions it
 * returns.
 */
#include "app/i18n/translation_table.h"

#include "app/i18n/i18n_log.h"
#include "app/i18n/locale_formats.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QHash>
#include <QJSEngine>

#include <cmath>
#include <limits>

namespace zorvan::i18n {

namespace {

std::optional<TextArg> argFromVariant(const QVariant &value, ParamType type)
{
    // A name absent from the script's map arrives here as an invalid QVariant, so missing and null
    // arguments are treated alike.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return TextArg(value.toLongLong());
    case QMetaType::ULongLong:
        // A larger value does not fit the signed number of TextArg; it goes on as text, or is
        // refused for an integer parameter.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return TextArg(value.toLongLong());
        break;
    case QMetaType::Double: {
        // Scripts pass every number as a double; whole ones within exact range count.
        const double d = value.toDouble();
        // The limit is 2^53, above which doubles skip whole numbers. So 3.0 becomes the number 3,
        // while 2.5 is refused for an integer parameter and otherwise inserted as its text.
        if (std::isfinite(d) && std::abs(d) <= 9007199254740992.0 && std::trunc(d) == d)
            return TextArg(static_cast<qint64>(d));
        break;
    }
    default:
        break;
    }
    if (type == ParamType::integer)
        return std::nullopt;
    return TextArg(value.toString());
}

} // namespace

std::optional<TextKey> textKeyFromPath(QStringView path)
{
    // Built on the first call and kept, since the compiled keys do not change at run time. The
    // position in keyInfos() is the key's value.
    static const QHash<QString, TextKey> index = [] {
        QHash<QString, TextKey> byPath;
        const auto infos = keyInfos();
        byPath.reserve(qsizetype(infos.size()));
        for (std::size_t i = 0; i < infos.size(); ++i)
            byPath.insert(viewOf(infos[i].path).toString(), static_cast<TextKey>(i));
        return byPath;
    }();
    const auto it = index.constFind(path.toString());
    return it == index.cend() ? std::nullopt : std::optional(*it);
}

// Scans left to right, collecting literal characters until a known placeholder ends the run. With
// the one parameter `n`, "{n} of {max}" gives the segments parameter 0 and literal " of {max}",
// and a literal size of 9.
TextTemplate TextTemplate::parse(QStringView text, std::span<const ParamInfo> params)
{
    TextTemplate t;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close > i) {
                const QStringView name = text.sliced(i + 1, close - i - 1);
                int param = -1;
                for (std::size_t p = 0; p < params.size(); ++p)
                    if (name == viewOf(params[p].name))
                        param = int(p);
                if (param >= 0) {
                    if (!literal.isEmpty()) {
                        t.m_literalSize += literal.size();
                        t.m_segments.push_back({std::move(literal), -1});
                        literal.clear();
                    }
                    t.m_segments.push_back({QString(), param});
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unmatched brace is kept and the scan moves on by one character, not past the closing
        // brace, so "{{n}" still yields a literal "{" followed by the parameter.
        literal += text[i];
        ++i;
    }
    if (!literal.isEmpty()) {
        t.m_literalSize += literal.size();
        t.m_segments.push_back({std::move(literal), -1});
    }
    return t;
}

// Adds up the final length first so the text is built in one allocation. Inserted arguments are
// not scanned again: a value that itself contains "{n}" appears as written.
QString TextTemplate::render(std::span<const TextArg> args) const
{
    qsizetype size = m_literalSize;
    for (const auto &s : m_segments)
        if (s.param >= 0)
            size += args[std::size_t(s.param)].text().size();
    QString out;
    out.reserve(size);
    for (const auto &s : m_segments)
        out += s.param >= 0 ? args[std::size_t(s.param)].text() : s.literal;
    return out;
}

TableUnit::TableUnit(AppLocale locale, std::span<const RawText> texts)
    : m_language(languageCode(locale)), m_pluralRules(m_language), m_index(textKeyCount(), -1)
{
    for (const RawText &raw : texts) {
        const auto k = static_cast<std::size_t>(raw.key);
        // The first text of a key creates its entry, and further plural forms join it. The index
        // holds positions rather than pointers because the vector may move its entries while it
        // grows.
        if (m_index[k] < 0) {
            m_index[k] = std::int32_t(m_entries.size());
            m_entries.push_back(TextEntry{raw.key, {}, {}, {}});
        }
        TextEntry &entry = m_entries[std::size_t(m_index[k])];
        const KeyInfo &info = keyInfo(raw.key);
        // Texts without parameters are not parsed, so braces in them stay as they are.
        if (info.params.empty()) {
            entry.plain = viewOf(raw.text).toString();
        } else {
            entry.forms[static_cast<std::size_t>(raw.form)] = TextTemplate::parse(viewOf(raw.text), info.params);
            entry.given.add(raw.form);
        }
    }
}

const TextEntry *TableUnit::entry(TextKey key) const
{
    const std::int32_t i = m_index[static_cast<std::size_t>(key)];
    return i < 0 ? nullptr : &m_entries[std::size_t(i)];
}

// Sorts the named arguments into parameter order; names the key does not know are ignored. The
// table's own unit supplies the plural rule, which is right because lookup() creates functions
// from own entries alone.
QString TextFunction::operator()(const TextArgs &args) const
{
    const auto params = parameters();
    std::vector<TextArg> ordered;
    ordered.reserve(params.size());
    for (const ParamInfo &p : params) {
        const auto it = args.find(viewOf(p.name));
        const auto where = [&] { return (keyPath(m_key) + u':' + viewOf(p.name).toString()).toStdString(); };
        if (it == args.end())
            throw ArgumentError(QString::fromStdString("missing text parameter " + where()));
        if (p.type == ParamType::integer && !it->second.number())
            throw ArgumentError(QString::fromStdString("text parameter is not a whole number " + where()));
        ordered.push_back(it->second);
    }
    return TranslationTable::render({m_entry, m_table->m_own}, ordered);
}

std::span<const ParamInfo> TextFunction::parameters() const
{
    return keyInfo(m_key).params;
}

// `layers` must not be empty, and its order decides which text wins. The supplying unit is stored
// beside the entry because render() needs its plural rule.
TranslationTable::TranslationTable(AppLocale locale, std::vector<const TableUnit *> layers)
    : m_locale(locale), m_own(layers.front()), m_resolved(textKeyCount()), m_formats(std::make_unique<LocaleFormats>())
{
    for (std::size_t k = 0; k < m_resolved.size(); ++k) {
        for (const TableUnit *layer : layers) {
            if (const TextEntry *e = layer->entry(static_cast<TextKey>(k))) {
                m_resolved[k] = {e, layer};
                break;
            }
        }
        Q_ASSERT(m_resolved[k].entry); // the base layer holds every key
    }
    // Without this the QML engine could take ownership of a parentless table returned to a script
    // and garbage-collect it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

// Defined here because the header only forward-declares LocaleFormats, and unique_ptr needs the
// full type to delete it.
TranslationTable::~TranslationTable() = default;

std::optional<TextValue> TranslationTable::lookup(QStringView key) const
{
    const auto k = textKeyFromPath(key);
    if (!k)
        return std::nullopt;
    const TextEntry *entry = m_own->entry(*k);
    if (!entry)
        return std::nullopt;
    if (keyInfo(*k).params.empty())
        return TextValue(entry->plain);
    return TextValue(TextFunction(this, *k, entry));
}

// Meant for keys without parameters: `plain` stays empty for the others. The reference points into
// the unit's entry.
const QString &TranslationTable::text(TextKey key) const
{
    return resolved(key).entry->plain;
}

QString TranslationTable::format(TextKey key, std::initializer_list<TextArg> args) const
{
    return render(resolved(key), std::span(args.begin(), args.size()));
}

QString TranslationTable::formatForScript(const QObject *caller, TextKey key, const QVariantMap &args) const
{
    std::vector<TextArg> ordered;
    for (const ParamInfo &p : keyInfo(key).params) {
        // Stops at the first bad argument, so a script sees one error per call. When the caller
        // has no engine to throw into, the message goes to the log.
        const auto arg = argFromVariant(args.value(viewOf(p.name).toString()), p.type);
        if (!arg) {
            const QString message = QStringLiteral("%1: parameter \"%2\" is missing or not %3")
                                            .arg(keyPath(key), viewOf(p.name),
                                                 p.type == ParamType::integer ? QStringLiteral("a whole number")
                                                                              : QStringLiteral("a value"));
            if (QJSEngine *engine = qjsEngine(caller))
                engine->throwError(QJSValue::TypeError, message);
            else
                appLogger(lcI18n()).warning(message);
            return {};
        }
        ordered.push_back(*arg);
    }
    return render(resolved(key), ordered);
}

// `args` must hold one value per parameter, in order. A plural key picks its form by `n` among the
// forms the entry really has; other keys use `other`, and a form without a template gives an empty
// text.
QString TranslationTable::render(const Resolved &text, std::span<const TextArg> args)
{
    const TextEntry &entry = *text.entry;
    const KeyInfo &info = keyInfo(entry.key);
    PluralForm form = PluralForm::other;
    if (info.plural) {
        for (std::size_t p = 0; p < info.params.size(); ++p)
            if (info.params[p].name == u"n")
                form = text.unit->pluralRules().select(args[p].number().value_or(0), entry.given);
    }
    const auto &t = entry.forms[static_cast<std::size_t>(form)];
    return t ? t->render(args) : QString();
}

} // namespace zorvan::i18n
