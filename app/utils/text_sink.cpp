/*
 * Converts between a whole text and a maker that hands out pieces.
 */
#include "utils/text_sink.h"

namespace velmina {

namespace {

class WholeSink final : public TextSink {
public:
    using TextSink::add;
    void add(std::string_view piece) override { text.append(piece.data(), qsizetype(piece.size())); }
    QByteArray text;
};

} // namespace

QByteArray wholeText(const MakeText &make)
{
    WholeSink sink;
    make(sink);
    return std::move(sink.text);
}

MakeText wholeAsPieces(std::function<QByteArray()> produce)
{
    // The producer runs anew at each call; its result lives only until add returns.
    return [produce = std::move(produce)](TextSink &sink) { sink.add(produce()); };
}

} // namespace velmina
