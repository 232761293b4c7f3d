/*
 * Lays the given files out back to back in one folder and returns the finished cabinet as a string
 * of bytes. File entries and data blocks are built first, because the header in front of them
 * holds offsets and a total size that depend on their lengths. Names are copied in unchecked, and
 * numbers are written byte by byte in little-endian order, whatever the host's layout.
 */
#pragma once

// Small uncompressed cabinets written by the tests themselves, so that a
// payload can carry names no packer would write (rooted, "..", a drive).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmina::setup::testing {

struct CabFile {
    std::string name;
    std::string content;
};

inline std::string makeCabinet(const std::vector<CabFile> &files)
{
    auto put16 = [](std::string &out, std::uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    auto put32 = [&](std::string &out, std::uint32_t v) {
        put16(out, std::uint16_t(v & 0xFFFF));
        put16(out, std::uint16_t(v >> 16));
    };
    std::string data;
    std::string entries;
    std::uint32_t offset = 0;
    for (const auto &file : files) {
        put32(entries, std::uint32_t(file.content.size()));
        // Position in the joined, uncompressed data, not in the cabinet.
        put32(entries, offset);
        put16(entries, 0);      // folder
        put16(entries, 0x5A21); // 2025-01-01
        put16(entries, 0);
        put16(entries, 0x20); // archive
        entries += file.name;
        entries += '\0';
        offset += std::uint32_t(file.content.size());
        data += file.content;
    }
    std::string blocks;
    std::uint16_t blockCount = 0;
    // A block holds at most 32768 bytes: 70000 bytes become 32768, 32768 and 4464. The second
    // condition gives empty data one empty block.
    for (std::size_t at = 0; at < data.size() || blockCount == 0; at += 32768) {
        const std::string chunk = data.substr(at, 32768);
        put32(blocks, 0); // no checksum
        put16(blocks, std::uint16_t(chunk.size()));
        put16(blocks, std::uint16_t(chunk.size()));
        blocks += chunk;
        ++blockCount;
        if (data.empty())
            break;
    }
    const std::uint32_t headerSize = 36, folderSize = 8;
    // 36 + 8 = 44, where the first file entry starts.
    const std::uint32_t filesOffset = headerSize + folderSize;
    const std::uint32_t dataOffset = filesOffset + std::uint32_t(entries.size());
    std::string cab = "MSCF";
    put32(cab, 0);
    put32(cab, dataOffset + std::uint32_t(blocks.size()));
    put32(cab, 0);
    put32(cab, filesOffset);
    put32(cab, 0);
    cab += char(3);
    cab += char(1);
    put16(cab, 1);
    put16(cab, std::uint16_t(files.size()));
    put16(cab, 0);
    put16(cab, 0);
    put16(cab, 0);
    put32(cab, dataOffset);
    put16(cab, blockCount);
    put16(cab, 0); // no compression
    return cab + entries + blocks;
}

} // namespace velmina::setup::testing
