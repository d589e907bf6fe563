/*
 * Builds channels and programmes from the tokenizer's events and passes them to two handlers while
 * the input is still being read. The parser is itself the sink: startElement() opens a record or
 * one of its fields, text() fills the field, and endElement() stores the field or completes the
 * record. Programmes are shifted by the offset and filtered by the window before delivery. One
 * without a usable stop waits in m_pending until the next programme of its channel supplies the
 * end, so the order of programmes in the input matters.
 */
#include "app/iptv/core/xmltv/xmltv_parser.h"

#include "app/iptv/core/models/value_hash.h"
#include "app/iptv/core/xmltv/xmltv_time.h"

namespace zorvan {

namespace {

// A blank attribute counts as a missing one, so callers have a single case to handle.
std::optional<QString> trimmedAttribute(const XmlAttributes &attributes, QStringView name)
{
    std::optional<QString> value = attributes.value(name);
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<qint64> timeAttribute(const XmlAttributes &attributes, QStringView name)
{
    const std::optional<QString> value = attributes.value(name);
    // An unreadable time gives the same result as an absent one; a programme with a malformed stop
    // is therefore treated as having none.
    return value ? XmltvTime::parse(*value) : std::nullopt;
}

} // namespace

QString XmltvChannel::toString() const
{
    return QStringLiteral("XmltvChannel(") + id + QStringLiteral(", [") + displayNames.join(QStringLiteral(", "))
            + QStringLiteral("])");
}

QString XmltvProgramme::toString() const
{
    return QStringLiteral("XmltvProgramme(") + channelId + QStringLiteral(", ") + QString::number(startMs)
            + QLatin1Char('-') + QString::number(stopMs) + QStringLiteral(", ") + title + QLatin1Char(')');
}

size_t qHash(const XmltvProgramme &value, size_t seed)
{
    seed = qHashMulti(seed, value.channelId, value.startMs, value.stopMs, value.title);
    seed = hashOptional(value.subtitle, seed);
    seed = hashOptional(value.description, seed);
    return hashOptional(value.category, seed);
}

XmltvParser::XmltvParser(qint64 windowStartMs, qint64 windowEndMs, qint64 offsetMs, ChannelHandler onChannel,
                         ProgrammeHandler onProgramme)
    : m_windowStartMs(windowStartMs),
      m_windowEndMs(windowEndMs),
      m_offsetMs(offsetMs),
      m_onChannel(std::move(onChannel)),
      m_onProgramme(std::move(onProgramme)),
      m_tokenizer(*this)
{}

void XmltvParser::add(QByteArrayView chunk)
{
    m_tokenizer.add(chunk);
}

void XmltvParser::close()
{
    m_tokenizer.close();
    m_pending.clear(); // a last programme without a stop has no end to give it
}

void XmltvParser::startElement(const QString &name, const XmlAttributes &attributes)
{
    // The surrounding depth is not looked at: outside a record, an element of either name opens
    // one wherever it stands.
    if (m_element == Element::none) {
        if (name == QLatin1String("channel"))
            m_element = Element::channel;
        else if (name == QLatin1String("programme"))
            m_element = Element::programme;
        else
            return; // the root and whatever lies around the elements read here
        // A copy is needed, because the tokenizer clears its attributes at the next start tag,
        // while these are read at the record's end.
        m_attributes = attributes;
        m_depth = 0;
        m_field = Field::skip;
        m_displayNames.clear();
        m_title.reset();
        m_subtitle.reset();
        m_description.reset();
        m_category.reset();
        return;
    }
    // m_depth counts the elements open inside the record, and only direct children select a field.
    // Deeper elements leave it alone, so "<title>a<b>c</b></title>" yields "ac".
    if (++m_depth == 1) {
        m_field = fieldFor(name);
        m_fieldText.clear();
    }
}

void XmltvParser::endElement()
{
    if (m_element == Element::none)
        return;
    // No child is open, so this end tag belongs to the record itself.
    if (m_depth == 0) {
        if (m_element == Element::channel)
            endChannel();
        else
            endProgramme();
        m_element = Element::none;
        return;
    }
    if (m_depth-- == 1 && m_field != Field::skip)
        endField();
}

void XmltvParser::text(const XmlText &text)
{
    // Depth 0 is the white space between fields. Leaving here also saves the decoding in
    // toString() for text that nobody keeps.
    if (m_element == Element::none || m_depth == 0 || m_field == Field::skip)
        return;
    // Counted in UTF-16 units over all pieces of the field, since references beyond a run's cap,
    // comments and CDATA sections can deliver one field in several events.
    const qsizetype room = kMaxFieldUnits - m_fieldText.size();
    if (room <= 0)
        return;
    const QString piece = text.toString();
    if (piece.size() <= room) {
        m_fieldText += piece;
        return;
    }
    qsizetype kept = room;
    if (piece[kept - 1].isHighSurrogate())
        --kept; // do not keep half a pair
    m_fieldText += QStringView(piece).first(kept);
}

XmltvParser::Field XmltvParser::fieldFor(const QString &name) const
{
    if (m_element == Element::channel)
        return name == QLatin1String("display-name") ? Field::displayName : Field::skip;
    if (name == QLatin1String("title"))
        return Field::title;
    if (name == QLatin1String("sub-title"))
        return Field::subtitle;
    if (name == QLatin1String("desc"))
        return Field::description;
    if (name == QLatin1String("category"))
        return Field::category;
    return Field::skip;
}

void XmltvParser::endField()
{
    QString value = m_fieldText.trimmed();
    m_fieldText.clear();
    // A blank field leaves no trace, so a later one of the same name can still supply the value.
    if (value.isEmpty())
        return;
    // The first non-empty occurrence of a field wins, whatever its language.
    const auto keepFirst = [&value](std::optional<QString> &field) {
        if (!field)
            field = std::move(value);
    };
    switch (m_field) {
    case Field::displayName:
        // Unlike the other fields, names accumulate in document order, repeated ones included.
        m_displayNames.append(value);
        break;
    case Field::title:
        keepFirst(m_title);
        break;
    case Field::subtitle:
        keepFirst(m_subtitle);
        break;
    case Field::description:
        keepFirst(m_description);
        break;
    case Field::category:
        keepFirst(m_category);
        break;
    case Field::skip:
        break;
    }
}

void XmltvParser::endChannel()
{
    const std::optional<QString> id = trimmedAttribute(m_attributes, u"id");
    // A channel without names is still reported, with an empty list; one without an id is dropped.
    if (id)
        m_onChannel(XmltvChannel{*id, m_displayNames});
}

void XmltvParser::endProgramme()
{
    const std::optional<QString> channelId = trimmedAttribute(m_attributes, u"channel");
    const std::optional<qint64> start = timeAttribute(m_attributes, u"start");
    // Such a programme is dropped before m_pending is touched, so an earlier one goes on waiting
    // for its end.
    if (!channelId || !start)
        return;
    Raw raw{*channelId,
            *start,
            timeAttribute(m_attributes, u"stop"),
            m_title.value_or(QStringLiteral("Untitled")),
            m_subtitle,
            m_description,
            m_category};
    // The waiting programme leaves the map whether or not it can be delivered, which keeps at most
    // one per channel.
    if (const auto pending = m_pending.find(raw.channelId); pending != m_pending.end()) {
        const Raw previous = std::move(*pending);
        m_pending.erase(pending);
        const qint64 gap = raw.startMs - previous.startMs;
        // A start at 20:00 followed by one at 21:30 ends the first at 21:30. A next start that is
        // not later, or lies more than 24 hours ahead, gives no believable end, and the waiting
        // programme is discarded.
        if (gap > 0 && gap <= 86400000)
            deliver(previous, raw.startMs);
    }
    if (raw.stopMs)
        deliver(raw, *raw.stopMs);
    else
        m_pending.insert(raw.channelId, std::move(raw));
}

void XmltvParser::deliver(const Raw &raw, qint64 stopMs)
{
    if (stopMs <= raw.startMs)
        return;
    const qint64 shiftedStart = raw.startMs + m_offsetMs;
    const qint64 shiftedStop = stopMs + m_offsetMs;
    // The window is half open and compared with shifted times. With a window of 1000 to 2000 and
    // an offset of 100, 800 to 900 becomes 900 to 1000 and is dropped, while 850 to 950 becomes
    // 950 to 1050 and is delivered whole, not clipped.
    if (shiftedStop <= m_windowStartMs || shiftedStart >= m_windowEndMs)
        return;
    m_onProgramme(XmltvProgramme{raw.channelId, shiftedStart, shiftedStop, raw.title, raw.subtitle, raw.description,
                                 raw.category});
}

} // namespace zorvan
