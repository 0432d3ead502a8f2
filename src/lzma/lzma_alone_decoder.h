// Decoder of the .lzma stream format (the LZMA SDK's "LZMA alone" files, as
// `xz --format=lzma` writes them): a 13-byte header (5 bytes of properties, the
// uncompressed size as 8 little-endian bytes, all 0xFF when unknown) followed by
// the LZMA stream. The packages come from the server in this format.
//
// The decoder works between two narrow interfaces, so the same code reads files
// on Windows and memory in the native tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzma {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`; sets `got` (0 at the end). False on a read error.
    virtual bool read(uint8_t* buffer, size_t size, size_t& got) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes; false on a write error.
    virtual bool write(const uint8_t* buffer, size_t size) = 0;
};

enum class DecodeResult {
    ok,
    readError,    // the source failed
    writeError,   // the sink failed
    badHeader,    // shorter than a header, or properties the decoder does not support
    corrupt,      // the stream is not valid LZMA data
    truncated,    // the input ended before the stream did
    outOfMemory,  // the dictionary could not be allocated
    tooLarge,     // the stream announces or yields more than the caller accepts
};

// "ok", "read error", ...: for log records.
const char* describe(DecodeResult result);

// Decodes the whole stream from `source` into `sink`. With a known size the
// stream yields exactly that many bytes and ends there, where only its end
// mark may follow; with an unknown size it ends with its end mark. The input
// ends with the stream: a stream cut short, its end mark included, is
// truncated, and bytes after its end make it corrupt. The verdict is the same
// however the source divides its bytes.
//
// At most `maxOutput` bytes are accepted: a larger known size is refused before
// anything is decoded, and an unknown one as soon as the output would pass it
// (tooLarge); no byte beyond it reaches the sink. The dictionary is never
// made larger than the output can be.
//
// On failure the sink may hold part of the output: callers write to a
// temporary file.
DecodeResult decodeLzmaAlone(ByteSource& source, ByteSink& sink, uint64_t maxOutput);

}  // namespace lzma
