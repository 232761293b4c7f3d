#pragma once

#include <QtCore/QByteArray>
#include <functional>
#include <string_view>

namespace velmina {

// Where a text is handed a piece at a time: whoever makes a long text need
// not hold it whole, and the file writer writes the pieces as they come.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void add(std::string_view piece) = 0;
    void add(const QByteArray &piece) { add(std::string_view(piece.constData(), std::size_t(piece.size()))); }
    void add(const char *piece) { add(std::string_view(piece)); }
};

// Hands a whole text to the sink; called again, it hands the same text
// again (it reads only what it owns).
using MakeText = std::function<void(TextSink &)>;

QByteArray wholeText(const MakeText &make);
// A text made whole, handed out as one piece.
MakeText wholeAsPieces(std::function<QByteArray()> produce);

} // namespace velmina
