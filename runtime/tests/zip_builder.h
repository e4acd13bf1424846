// Builds ZIP archives byte by byte for the reader's tests, so that a test
// can place every record and damage any field.
#ifndef RUNTIME_TESTS_ZIP_BUILDER_H
#define RUNTIME_TESTS_ZIP_BUILDER_H

#include <zlib.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

// ZIP stores every field little-endian: put16 with 0x0102 appends 02 then 01.
inline void put16(Bytes &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes &out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Overwrites bytes already written, for damaging a record after build; AT plus the field's width
// must lie within OUT.
inline void set32(Bytes &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void set16(Bytes &out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// DATA as a raw deflate stream. The output grows by blocks, so that a large
// entry that compresses well costs no buffer of its own size.
inline Bytes deflateRaw(const std::string &data) {
    z_stream s{};
    // Negative window bits make zlib write raw deflate without its header and trailer, as method 8
    // entries hold; level 9 is the strongest compression.
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    // Calls deflateEnd on every way out, including the runtime_error thrown below.
    struct End {
        z_stream *stream;
        ~End() { deflateEnd(stream); }
    } end{&s};
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    Bytes out, block(1 << 16);
    int status = Z_OK;
    // With Z_FINISH, deflate returns Z_OK each time the 64 KiB block fills with output still
    // pending; each round appends only the used part, block size minus avail_out, and Z_STREAM_END
    // ends the loop.
    while (status == Z_OK) {
        s.next_out = block.data();
        s.avail_out = static_cast<uInt>(block.size());
        status = deflate(&s, Z_FINISH);
        out.insert(out.end(), block.begin(), block.end() - s.avail_out);
    }
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// Method 8 is deflated, any other method is stored as the raw bytes; flags go unchanged into both
// headers.
struct Item {
    std::string name;
    std::string data;
    uint16_t method = 8;
    uint16_t flags = 0;
};

// An archive of ITEMS, written in order; positions of the records are kept
// so that tests can damage them.
struct Archive {
    Bytes bytes;
    std::vector<size_t> localOffsets;
    std::vector<size_t> centralOffsets;
    size_t endOffset = 0;
};

// Writes each local header with its data, then the central directory, then the end record; every
// size and offset is 32-bit and the counts 16-bit, with no ZIP64 records.
inline Archive build(const std::vector<Item> &items) {
    Archive a;
    struct Central {
        const Item &item;
        uint32_t crc, compressed, offset;
    };
    std::vector<Central> centrals;
    for (const Item &item : items) {
        Bytes data = item.method == 8 ? deflateRaw(item.data) : Bytes(item.data.begin(), item.data.end());
        // The CRC covers the uncompressed data, whichever method stores it.
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef *>(item.data.data()), static_cast<uInt>(item.data.size()));
        a.localOffsets.push_back(a.bytes.size());
        // Remembers the local header's offset and compressed size so the central record written
        // later can point back at it.
        centrals.push_back({item, crc, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(a.bytes.size())});
        put32(a.bytes, 0x04034b50);
        put16(a.bytes, 20);
        put16(a.bytes, item.flags);
        put16(a.bytes, item.method);
        put32(a.bytes, 0);  // time, date
        put32(a.bytes, crc);
        put32(a.bytes, static_cast<uint32_t>(data.size()));
        put32(a.bytes, static_cast<uint32_t>(item.data.size()));
        put16(a.bytes, static_cast<uint32_t>(item.name.size()));
        put16(a.bytes, 0);
        a.bytes.insert(a.bytes.end(), item.name.begin(), item.name.end());
        a.bytes.insert(a.bytes.end(), data.begin(), data.end());
    }
    size_t cd = a.bytes.size();
    for (const Central &c : centrals) {
        a.centralOffsets.push_back(a.bytes.size());
        put32(a.bytes, 0x02014b50);
        put16(a.bytes, 20);
        put16(a.bytes, 20);
        put16(a.bytes, c.item.flags);
        put16(a.bytes, c.item.method);
        put32(a.bytes, 0);
        put32(a.bytes, c.crc);
        put32(a.bytes, c.compressed);
        put32(a.bytes, static_cast<uint32_t>(c.item.data.size()));
        put16(a.bytes, static_cast<uint32_t>(c.item.name.size()));
        put16(a.bytes, 0);
        put16(a.bytes, 0);
        put16(a.bytes, 0);
        put16(a.bytes, 0);
        put32(a.bytes, 0);
        // Offset of this entry's local header from the archive's start.
        put32(a.bytes, c.offset);
        a.bytes.insert(a.bytes.end(), c.item.name.begin(), c.item.name.end());
    }
    a.endOffset = a.bytes.size();
    put32(a.bytes, 0x06054b50);
    put16(a.bytes, 0);
    put16(a.bytes, 0);
    // Entries on this disk and in total, equal as the archive has a single disk.
    put16(a.bytes, static_cast<uint32_t>(items.size()));
    put16(a.bytes, static_cast<uint32_t>(items.size()));
    put32(a.bytes, static_cast<uint32_t>(a.endOffset - cd));
    put32(a.bytes, static_cast<uint32_t>(cd));
    // No archive comment, so the end record is always the last 22 bytes and endOffset equals the
    // size minus 22.
    put16(a.bytes, 0);
    return a;
}

// Central header fields by offset within the record.
constexpr size_t kCentralFlags = 8, kCentralMethod = 10, kCentralCrc = 16, kCentralCompressed = 20, kCentralLength = 24,
                 kCentralOffset = 42;
// Offsets from endOffset: for example, set32(a.bytes, a.endOffset + kEndCdOffset, 0) makes the
// directory appear to start at the archive's first byte.
constexpr size_t kEndCount = 10, kEndCdLength = 12, kEndCdOffset = 16;

}  // namespace ziptest

#endif
