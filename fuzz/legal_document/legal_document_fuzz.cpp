// A public document's page comes from the network: no markup may make the
// walk read outside gumbo's tree, and what comes out is only blocks of the
// eight types, each with a text that reads back through the maps.

#include "api/legal_document_blocks.h"
#include "utils/storage_errors.h"

#include <cstdint>
#include <cstdlib>

using namespace velmina;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<DocumentBlockMap> maps;
    try {
        maps = parseNativeDocument(bytes);
    } catch (const FormatError &) {
        return 0;
    }
    const QList<DocumentBlock> blocks = documentBlocksFromMaps(maps);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks[i].text.isEmpty() || maps[i].size() != 2)
            std::abort();
        if (i > 0 && blocks[i] == blocks[i - 1])
            std::abort();
        if (blocks[i].type != DocumentBlockType::code && blocks[i].text != blocks[i].text.trimmed())
            std::abort();
    }
    return 0;
}
