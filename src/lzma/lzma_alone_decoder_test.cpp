#include "lzma/lzma_alone_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class MemorySource : public lzma::ByteSource {
  public:
    explicit MemorySource(const Bytes& data, size_t failAt = SIZE_MAX)
        : data_(data), failAt_(failAt) {}
    bool read(uint8_t* buffer, size_t size, size_t& got) override {
        if (pos_ >= failAt_) {
            return false;
        }
        // Short reads on purpose: the decoder must not rely on full chunks.
        got = std::min({size, data_.size() - pos_, size_t{7001}});
        std::copy(data_.begin() + pos_, data_.begin() + pos_ + got, buffer);
        pos_ += got;
        return true;
    }

  private:
    const Bytes& data_;
    size_t failAt_;
    size_t pos_ = 0;
};

class MemorySink : public lzma::ByteSink {
  public:
    explicit MemorySink(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    bool write(const uint8_t* buffer, size_t size) override {
        if (data.size() + size > capacity_) {
            return false;
        }
        data.insert(data.end(), buffer, buffer + size);
        return true;
    }
    Bytes data;

  private:
    size_t capacity_;
};

// Compressible but not trivial: text-like runs with pseudo-random changes.
Bytes sampleData(size_t size) {
    Bytes data(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245 + 12345;
        data[i] = static_cast<uint8_t>((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + i % 23);
    }
    return data;
}

// What `xz --format=lzma` makes of `plain`: the format the packages are served in.
Bytes compressWithXz(const Bytes& plain) {
    char name[] = "/tmp/tds-lzma-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(plain.data(), 1, plain.size(), f);
    fclose(f);
    const std::string packed = std::string(name) + ".lzma";
    const std::string command = std::string("xz --format=lzma -c ") + name + " > " + packed;
    EXPECT_EQ(0, std::system(command.c_str()));
    std::ifstream in(packed, std::ios::binary);
    Bytes result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    std::remove(packed.c_str());
    return result;
}

void setKnownSize(Bytes& packed, uint64_t size) {
    for (int i = 0; i < 8; ++i) {
        packed[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
}

lzma::DecodeResult decode(const Bytes& packed, Bytes* output = nullptr) {
    MemorySource source(packed);
    MemorySink sink;
    const lzma::DecodeResult result = lzma::decodeLzmaAlone(source, sink);
    if (output) {
        *output = sink.data;
    }
    return result;
}

class LzmaAloneDecoder : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plain_ = new Bytes(sampleData(300000));  // several decoder chunks
        packed_ = new Bytes(compressWithXz(*plain_));
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete packed_;
    }
    static Bytes* plain_;
    static Bytes* packed_;
};
Bytes* LzmaAloneDecoder::plain_ = nullptr;
Bytes* LzmaAloneDecoder::packed_ = nullptr;

TEST_F(LzmaAloneDecoder, DecodesXzOutputToTheExactBytes) {
    ASSERT_GT(packed_->size(), 13u);
    ASSERT_TRUE(std::all_of(packed_->begin() + 5, packed_->begin() + 13, [](uint8_t b) {
        return b == 0xFF;
    })) << "xz writes an unknown size and an end mark";
    Bytes output;
    EXPECT_EQ(lzma::DecodeResult::ok, decode(*packed_, &output));
    EXPECT_TRUE(output == *plain_);
}

TEST_F(LzmaAloneDecoder, AKnownSizeInTheHeaderDecidesWhereTheOutputEnds) {
    Bytes exact = *packed_;
    setKnownSize(exact, plain_->size());
    Bytes output;
    EXPECT_EQ(lzma::DecodeResult::ok, decode(exact, &output));
    EXPECT_TRUE(output == *plain_);

    // A size beyond what the stream holds: the end mark comes too early.
    Bytes tooLong = *packed_;
    setKnownSize(tooLong, plain_->size() + 1);
    EXPECT_EQ(lzma::DecodeResult::corrupt, decode(tooLong));
}

TEST_F(LzmaAloneDecoder, EmptyContentDecodesToNothing) {
    Bytes output{1};
    EXPECT_EQ(lzma::DecodeResult::ok, decode(compressWithXz(Bytes()), &output));
    EXPECT_TRUE(output.empty());
}

TEST_F(LzmaAloneDecoder, CutInputIsTruncatedAtAnyPoint) {
    const size_t cuts[] = {14, 200, packed_->size() / 2, packed_->size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        Bytes shorter(packed_->begin(), packed_->begin() + cut);
        EXPECT_EQ(lzma::DecodeResult::truncated, decode(shorter));
        if (cut < packed_->size() - 1) {
            Bytes known = shorter;
            setKnownSize(known, plain_->size());
            EXPECT_EQ(lzma::DecodeResult::truncated, decode(known));
        }
    }
    // With a known size the last byte belongs to the end mark, which is not needed.
    Bytes known(packed_->begin(), packed_->end() - 1);
    setKnownSize(known, plain_->size());
    Bytes output;
    EXPECT_EQ(lzma::DecodeResult::ok, decode(known, &output));
    EXPECT_TRUE(output == *plain_);
}

TEST_F(LzmaAloneDecoder, BrokenHeadersAndDataFail) {
    EXPECT_EQ(lzma::DecodeResult::badHeader,
              decode(Bytes(packed_->begin(), packed_->begin() + 12)));
    EXPECT_EQ(lzma::DecodeResult::badHeader, decode(Bytes()));
    Bytes badProperties = *packed_;
    badProperties[0] = 225;  // lc/lp/pb beyond 9/5/5
    EXPECT_EQ(lzma::DecodeResult::badHeader, decode(badProperties));

    // LZMA has no checksum: garbage may decode for a while, but never to a good end.
    Bytes garbled = *packed_;
    for (size_t i = 13 + 1000; i < garbled.size() - 100; i += 997) {
        garbled[i] ^= 0x5A;
    }
    Bytes output;
    const lzma::DecodeResult result = decode(garbled, &output);
    EXPECT_TRUE(result == lzma::DecodeResult::corrupt || result == lzma::DecodeResult::truncated)
        << lzma::describe(result);
}

TEST_F(LzmaAloneDecoder, SourceAndSinkFailuresAreReported) {
    MemorySource failingSource(*packed_, 20000);
    MemorySink sink;
    EXPECT_EQ(lzma::DecodeResult::readError, lzma::decodeLzmaAlone(failingSource, sink));

    MemorySource source(*packed_);
    MemorySink fullSink(100000);
    EXPECT_EQ(lzma::DecodeResult::writeError, lzma::decodeLzmaAlone(source, fullSink));
}

}  // namespace
