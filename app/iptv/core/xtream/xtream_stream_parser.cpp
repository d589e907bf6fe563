/*
 * Chains the array splitter to the stream reader, so chunks go in and decoded streams come out one
 * by one.
 */
#include "app/iptv/core/xtream/xtream_stream_parser.h"

#include "app/utils/json/decoded_json.h"

namespace zorvan {

// The splitter's callback captures this object, so the parser must stay at one address while in
// use.
XtreamStreamParser::XtreamStreamParser(StreamHandler onStream)
    : m_onStream(std::move(onStream)), m_decoders(JsonParserPool::create()), m_splitter([this](QByteArrayView element) {
          if (const std::optional<XtreamStream> stream = Xtream::streamFrom(element, m_decoders))
              m_onStream(*stream);
      })
{}

XtreamStreamParser::~XtreamStreamParser() = default;

void XtreamStreamParser::add(QByteArrayView chunk)
{
    m_splitter.add(chunk);
}

void XtreamStreamParser::close()
{
    m_splitter.close();
}

} // namespace zorvan
