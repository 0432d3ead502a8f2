#include "lzma/lzma_alone_decoder.h"

#include <cstdlib>
#include <vector>

#include "LzmaDec.h"

namespace lzma {

namespace {

const size_t kHeaderSize = LZMA_PROPS_SIZE + 8;
const size_t kChunkSize = 1 << 16;

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc kAllocator = {allocate, release};

// The SDK's decoder state with its dictionary, freed on every path.
class Decoder {
  public:
    Decoder() { LzmaDec_Construct(&state_); }
    ~Decoder() { LzmaDec_Free(&state_, &kAllocator); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    CLzmaDec* get() { return &state_; }

  private:
    CLzmaDec state_;
};

// Reads until `size` bytes or the end of the source.
bool readFully(ByteSource& source, uint8_t* buffer, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        size_t n = 0;
        if (!source.read(buffer + got, size - got, n)) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return true;
}

}  // namespace

const char* describe(DecodeResult result) {
    switch (result) {
        case DecodeResult::ok:
            return "ok";
        case DecodeResult::readError:
            return "read error";
        case DecodeResult::writeError:
            return "write error";
        case DecodeResult::badHeader:
            return "bad header";
        case DecodeResult::corrupt:
            return "corrupt data";
        case DecodeResult::truncated:
            return "unexpected end of input";
        case DecodeResult::outOfMemory:
            return "out of memory";
    }
    return "unknown";
}

DecodeResult decodeLzmaAlone(ByteSource& source, ByteSink& sink) {
    uint8_t header[kHeaderSize];
    size_t got = 0;
    if (!readFully(source, header, kHeaderSize, got)) {
        return DecodeResult::readError;
    }
    if (got < kHeaderSize) {
        return DecodeResult::badHeader;
    }
    bool sizeKnown = false;
    uint64_t remaining = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = header[LZMA_PROPS_SIZE + i];
        sizeKnown = sizeKnown || b != 0xFF;
        remaining |= static_cast<uint64_t>(b) << (8 * i);
    }

    Decoder decoder;
    const SRes allocated = LzmaDec_Allocate(decoder.get(), header, LZMA_PROPS_SIZE, &kAllocator);
    if (allocated == SZ_ERROR_MEM) {
        return DecodeResult::outOfMemory;
    }
    if (allocated != SZ_OK) {
        return DecodeResult::badHeader;
    }
    LzmaDec_Init(decoder.get());

    std::vector<uint8_t> in(kChunkSize);
    std::vector<uint8_t> out(kChunkSize);
    size_t inPos = 0;
    size_t inSize = 0;
    for (;;) {
        if (sizeKnown && remaining == 0) {
            // The size decides; an end mark that may follow is not needed.
            return DecodeResult::ok;
        }
        if (inPos == inSize) {
            if (!source.read(in.data(), in.size(), inSize)) {
                return DecodeResult::readError;
            }
            inPos = 0;
        }
        SizeT inProcessed = inSize - inPos;
        SizeT outProcessed = out.size();
        ELzmaFinishMode finish = LZMA_FINISH_ANY;
        if (sizeKnown && outProcessed > remaining) {
            outProcessed = static_cast<SizeT>(remaining);
            finish = LZMA_FINISH_END;
        }
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes decoded = LzmaDec_DecodeToBuf(decoder.get(), out.data(), &outProcessed,
                                                 in.data() + inPos, &inProcessed, finish, &status);
        inPos += inProcessed;
        if (sizeKnown) {
            remaining -= outProcessed;
        }
        if (outProcessed > 0 && !sink.write(out.data(), outProcessed)) {
            return DecodeResult::writeError;
        }
        if (decoded != SZ_OK) {
            return DecodeResult::corrupt;
        }
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            // An end mark before the announced size is a broken stream.
            return sizeKnown && remaining != 0 ? DecodeResult::corrupt : DecodeResult::ok;
        }
        if (inProcessed == 0 && outProcessed == 0) {
            // Nothing moved although all input was offered: the source has ended.
            return DecodeResult::truncated;
        }
    }
}

}  // namespace lzma
