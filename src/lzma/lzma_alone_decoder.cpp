#include "lzma/lzma_alone_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "LzmaDec.h"

namespace lzma {

namespace {

const size_t kHeaderSize = LZMA_PROPS_SIZE + 8;
const size_t kChunkSize = 1 << 16;
// The SDK makes no dictionary smaller than this.
const uint32_t kSmallestDictionary = 1 << 12;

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

// The compressed bytes as the decoder takes them: a chunk at a time, and
// whether the source has ended.
class Input {
  public:
    explicit Input(ByteSource& source) : source_(source), buffer_(kChunkSize) {}
    const uint8_t* data() const { return buffer_.data() + pos_; }
    size_t available() const { return size_ - pos_; }
    bool ended() const { return ended_; }
    void consume(size_t n) { pos_ += n; }
    // Reads the next chunk once this one is used up; false on a read error.
    bool refill() {
        if (available() > 0 || ended_) return true;
        pos_ = 0;
        if (!source_.read(buffer_.data(), buffer_.size(), size_)) return false;
        ended_ = size_ == 0;
        return true;
    }
    // Whether nothing is left, in this chunk or the source; false on a read error.
    bool nothingLeft(bool& empty) {
        while (available() == 0 && !ended_) {
            if (!refill()) return false;
        }
        empty = available() == 0;
        return true;
    }

  private:
    ByteSource& source_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
};

uint32_t dictionarySize(const uint8_t* properties) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(properties[1 + i]) << (8 * i);
    return size;
}

// A dictionary larger than all the output can be is never used beyond the
// output's size: the header may ask for gigabytes for a few bytes.
void limitDictionary(uint8_t* properties, uint64_t mostOutput) {
    if (dictionarySize(properties) <= mostOutput) return;
    const uint32_t size =
        static_cast<uint32_t>(std::max<uint64_t>(mostOutput, kSmallestDictionary));
    for (int i = 0; i < 4; ++i) properties[1 + i] = static_cast<uint8_t>(size >> (8 * i));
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
        case DecodeResult::tooLarge:
            return "larger than allowed";
    }
    return "unknown";
}

DecodeResult decodeLzmaAlone(ByteSource& source, ByteSink& sink, uint64_t maxOutput) {
    uint8_t header[kHeaderSize];
    size_t got = 0;
    if (!readFully(source, header, kHeaderSize, got)) {
        return DecodeResult::readError;
    }
    if (got < kHeaderSize) {
        return DecodeResult::badHeader;
    }
    bool sizeKnown = false;
    uint64_t size = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = header[LZMA_PROPS_SIZE + i];
        sizeKnown = sizeKnown || b != 0xFF;
        size |= static_cast<uint64_t>(b) << (8 * i);
    }
    if (sizeKnown && size > maxOutput) {
        return DecodeResult::tooLarge;
    }
    limitDictionary(header, sizeKnown ? size : maxOutput);

    Decoder decoder;
    const SRes allocated = LzmaDec_Allocate(decoder.get(), header, LZMA_PROPS_SIZE, &kAllocator);
    if (allocated == SZ_ERROR_MEM) {
        return DecodeResult::outOfMemory;
    }
    if (allocated != SZ_OK) {
        return DecodeResult::badHeader;
    }
    LzmaDec_Init(decoder.get());

    Input input(source);
    std::vector<uint8_t> out(kChunkSize);
    uint64_t written = 0;
    for (;;) {
        if (!input.refill()) {
            return DecodeResult::readError;
        }
        SizeT inProcessed = input.available();
        SizeT outProcessed = out.size();
        // With a known size, the last call asks for the rest and for the end:
        // the decoder then also looks at what follows (an end mark or nothing).
        ELzmaFinishMode finish = LZMA_FINISH_ANY;
        if (sizeKnown && size - written <= outProcessed) {
            outProcessed = static_cast<SizeT>(size - written);
            finish = LZMA_FINISH_END;
        }
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes decoded = LzmaDec_DecodeToBuf(decoder.get(), out.data(), &outProcessed,
                                                 input.data(), &inProcessed, finish, &status);
        input.consume(inProcessed);
        if (written + outProcessed > maxOutput) {
            return DecodeResult::tooLarge;
        }
        if (outProcessed > 0 && !sink.write(out.data(), outProcessed)) {
            return DecodeResult::writeError;
        }
        written += outProcessed;
        if (decoded != SZ_OK) {
            return DecodeResult::corrupt;
        }
        const bool streamEnded =
            status == LZMA_STATUS_FINISHED_WITH_MARK ||
            (sizeKnown && written == size && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
        if (streamEnded) {
            // An end mark before the announced size is a broken stream.
            if (sizeKnown && written != size) {
                return DecodeResult::corrupt;
            }
            bool empty = false;
            if (!input.nothingLeft(empty)) {
                return DecodeResult::readError;
            }
            return empty ? DecodeResult::ok : DecodeResult::corrupt;
        }
        if (inProcessed == 0 && outProcessed == 0) {
            // Nothing moved although all input was offered: the source has ended
            // (the decoder always takes what it is offered otherwise).
            return input.ended() ? DecodeResult::truncated : DecodeResult::corrupt;
        }
    }
}

}  // namespace lzma
