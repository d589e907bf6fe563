#pragma once

#include "app/iptv/core/xmltv/xml_tokenizer.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

// A channel of a guide file.
struct XmltvChannel
{
    QString id; // trimmed, never empty
    QStringList displayNames; // non-empty, trimmed, in document order

    bool operator==(const XmltvChannel &) const = default;
    QString toString() const;
};

// A programme of a guide file, its times shifted by the guide offset.
struct XmltvProgramme
{
    QString channelId; // trimmed, never empty
    qint64 startMs = 0;
    qint64 stopMs = 0; // always after startMs
    QString title; // "Untitled" when the file gives none
    std::optional<QString> subtitle;
    std::optional<QString> description;
    std::optional<QString> category;

    bool operator==(const XmltvProgramme &) const = default;
    QString toString() const;
};
size_t qHash(const XmltvProgramme &value, size_t seed = 0);

// Reads the channels and programmes of an XMLTV guide while its bytes arrive,
// in memory bounded by its buffers and one waiting programme per guide
// channel. A programme without a stop ends where the channel's next one
// starts, when that is within 24 hours; programmes are shifted by `offsetMs`
// and delivered only when they overlap the window (touching an edge is not
// overlapping). One parser serves one guide source of one guide build; it
// belongs to the engine worker.
//
// add() and close() throw IptvInvalidXmltv or IptvUnsupportedGuide for files
// the tokenizer refuses.
class XmltvParser : private XmlTokenSink
{
public:
    using ChannelHandler = std::function<void(const XmltvChannel &channel)>;
    using ProgrammeHandler = std::function<void(const XmltvProgramme &programme)>;

    static constexpr qsizetype kMaxFieldUnits = 16384;

    XmltvParser(qint64 windowStartMs, qint64 windowEndMs, qint64 offsetMs, ChannelHandler onChannel,
                ProgrammeHandler onProgramme);

    // Channels and programmes the chunk completes reach the handlers before
    // this returns.
    void add(QByteArrayView chunk);
    // Fails for an unfinished document; programmes still waiting for a stop
    // are dropped.
    void close();

private:
    enum class Element : quint8 { none, channel, programme };
    enum class Field : quint8 { skip, displayName, title, subtitle, description, category };

    // A programme as read, waiting for its stop.
    struct Raw
    {
        QString channelId;
        qint64 startMs = 0;
        std::optional<qint64> stopMs;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> description;
        std::optional<QString> category;
    };

    void startElement(const QString &name, const XmlAttributes &attributes) override;
    void endElement() override;
    void text(const XmlText &text) override;

    Field fieldFor(const QString &name) const;
    void endField();
    void endChannel();
    void endProgramme();
    void deliver(const Raw &raw, qint64 stopMs);

    qint64 m_windowStartMs;
    qint64 m_windowEndMs;
    qint64 m_offsetMs;
    ChannelHandler m_onChannel;
    ProgrammeHandler m_onProgramme;
    XmlTokenizer m_tokenizer;
    QHash<QString, Raw> m_pending;
    Element m_element = Element::none;
    XmlAttributes m_attributes;
    int m_depth = 0;
    Field m_field = Field::skip;
    QString m_fieldText;
    QStringList m_displayNames;
    std::optional<QString> m_title;
    std::optional<QString> m_subtitle;
    std::optional<QString> m_description;
    std::optional<QString> m_category;
};

} // namespace zorvan
