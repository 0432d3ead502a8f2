#include "lzma/lzma_alone_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifndef TDS_PEER_CORPUS_DIR
#error "TDS_PEER_CORPUS_DIR names the shared corpus of other decoders' test files"
#endif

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

// Hands the bytes over `step` at a time (the last piece may be shorter), as a
// network or a file system may.
class SteppedSource : public lzma::ByteSource {
  public:
    SteppedSource(const Bytes& data, size_t step) : data_(data), step_(step) {}
    bool read(uint8_t* buffer, size_t size, size_t& got) override {
        got = std::min({size, data_.size() - pos_, step_});
        std::copy(data_.begin() + pos_, data_.begin() + pos_ + got, buffer);
        pos_ += got;
        return true;
    }

  private:
    const Bytes& data_;
    size_t step_;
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

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// SHA-256 of `data` in lower-case hex, as sha256sum prints it.
std::string sha256Hex(const Bytes& data) {
    char name[] = "/tmp/tds-lzma-sha-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    FILE* pipe = popen((std::string("sha256sum ") + name).c_str(), "r");
    char hex[65] = {};
    const bool read = pipe != nullptr && fread(hex, 1, 64, pipe) == 64;
    if (pipe != nullptr) pclose(pipe);
    std::remove(name);
    return read ? std::string(hex) : std::string();
}

// Far more than any stream of these tests yields.
const uint64_t kAnySize = UINT64_MAX;

lzma::DecodeResult decode(const Bytes& packed, Bytes* output = nullptr,
                          uint64_t maxOutput = kAnySize) {
    MemorySource source(packed);
    MemorySink sink;
    const lzma::DecodeResult result = lzma::decodeLzmaAlone(source, sink, maxOutput);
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
    // With a known size the end mark may be left out, but not cut: its last
    // byte missing leaves the stream truncated.
    Bytes known(packed_->begin(), packed_->end() - 1);
    setKnownSize(known, plain_->size());
    EXPECT_EQ(lzma::DecodeResult::truncated, decode(known));
}

// A small stream of zeros may announce, or yield, any amount: what is past
// the caller's limit is refused, and never reaches the sink.
TEST_F(LzmaAloneDecoder, OutputPastTheLimitIsRefused) {
    const uint64_t limit = 1 << 20;
    const Bytes zeros = compressWithXz(Bytes(limit + 1, 0));
    ASSERT_LT(zeros.size(), 1000u) << "small";
    Bytes output;
    EXPECT_EQ(lzma::DecodeResult::tooLarge, decode(zeros, &output, limit)) << "unknown size";
    EXPECT_LE(output.size(), limit) << "counted as written";
    EXPECT_EQ(lzma::DecodeResult::ok, decode(zeros, &output, limit + 1));
    EXPECT_EQ(limit + 1, output.size());

    Bytes known = zeros;
    setKnownSize(known, limit + 1);
    EXPECT_EQ(lzma::DecodeResult::tooLarge, decode(known, &output, limit)) << "known size";
    EXPECT_TRUE(output.empty()) << "refused before anything is decoded";
    EXPECT_EQ(lzma::DecodeResult::ok, decode(known, &output, limit + 1));

    // A header that asks for a dictionary of almost 4 GiB gets one no larger
    // than the output can be: the stream still decodes.
    Bytes hugeDictionary = compressWithXz(*plain_);
    for (int i = 1; i < 5; ++i) hugeDictionary[i] = 0xFF;
    EXPECT_EQ(lzma::DecodeResult::ok, decode(hugeDictionary, &output, plain_->size()));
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
    EXPECT_EQ(lzma::DecodeResult::readError, lzma::decodeLzmaAlone(failingSource, sink, kAnySize));

    MemorySource source(*packed_);
    MemorySink fullSink(100000);
    EXPECT_EQ(lzma::DecodeResult::writeError, lzma::decodeLzmaAlone(source, fullSink, kAnySize));
}

// The decoders' shared corpus (the xz project's and lzma-rs's own test files,
// used as they are): its manifest names each file's verdict and, for a good
// one, the size and SHA-256 of what it holds.
struct CorpusFile {
    std::string path;
    bool good = false;
    size_t size = 0;
    std::string sha256;
};

std::vector<CorpusFile> lzmaCorpus() {
    std::vector<CorpusFile> files;
    std::ifstream manifest(std::string(TDS_PEER_CORPUS_DIR) + "/manifest.tsv");
    EXPECT_TRUE(manifest.good()) << TDS_PEER_CORPUS_DIR;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() < 5 || fields[0] != "lzma") continue;
        CorpusFile file;
        file.path = std::string(TDS_PEER_CORPUS_DIR) + "/" + fields[1];
        file.good = fields[2] == "good";
        if (file.good) {
            file.size = std::stoul(fields[3]);
            file.sha256 = fields[4];
        }
        files.push_back(file);
    }
    return files;
}

std::string text(lzma::DecodeResult result) { return lzma::describe(result); }

lzma::DecodeResult decodeInSteps(const Bytes& packed, size_t step, Bytes* output = nullptr) {
    SteppedSource source(packed, step);
    MemorySink sink;
    const lzma::DecodeResult result = lzma::decodeLzmaAlone(source, sink, kAnySize);
    if (output) *output = sink.data;
    return result;
}

// However the bytes arrive: one at a time, in odd pieces, in the decoder's
// own chunks, or all at once.
const size_t kReadSizes[] = {1, 2, 5, 13, 17, 64, 4096, 65536, SIZE_MAX};

TEST(LzmaCorpus, EveryFileHasTheVerdictOfTheManifestWhateverTheReadSize) {
    const std::vector<CorpusFile> files = lzmaCorpus();
    ASSERT_GE(files.size(), 13u) << "the xz and lzma-rs files";
    for (const CorpusFile& file : files) {
        SCOPED_TRACE(file.path);
        const Bytes packed = readFile(file.path);
        Bytes first;
        const lzma::DecodeResult verdict = decodeInSteps(packed, SIZE_MAX, &first);
        EXPECT_EQ(file.good, verdict == lzma::DecodeResult::ok) << text(verdict);
        if (file.good) {
            EXPECT_EQ(file.size, first.size());
            EXPECT_EQ(file.sha256, sha256Hex(first));
        }
        for (size_t step : kReadSizes) {
            SCOPED_TRACE(step);
            Bytes output;
            EXPECT_EQ(text(verdict), text(decodeInSteps(packed, step, &output)));
            if (file.good) EXPECT_TRUE(output == first);
        }
    }
}

// What may follow the announced size is the end mark and nothing else: a
// stream that goes on (with a literal, a short repeated match, the middle of
// a match) is corrupt, one whose end mark comes early is corrupt, and an
// unknown size without an end mark ends too soon.
TEST(LzmaCorpus, TheXzFilesFailForTheReasonTheirNamesGive) {
    const std::string xz = std::string(TDS_PEER_CORPUS_DIR) + "/lzma/xz/";
    const struct {
        const char* name;
        lzma::DecodeResult result;
    } cases[] = {
        {"bad-too_small_size-without_eopm-1.lzma", lzma::DecodeResult::corrupt},
        {"bad-too_small_size-without_eopm-2.lzma", lzma::DecodeResult::corrupt},
        {"bad-too_small_size-without_eopm-3.lzma", lzma::DecodeResult::corrupt},
        {"bad-too_big_size-with_eopm.lzma", lzma::DecodeResult::corrupt},
        {"bad-unknown_size-without_eopm.lzma", lzma::DecodeResult::truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = readFile(xz + c.name);
        for (size_t step : kReadSizes) {
            SCOPED_TRACE(step);
            EXPECT_EQ(text(c.result), text(decodeInSteps(packed, step)));
        }
    }
}

// A stream cut anywhere before its end, the end mark included, is truncated;
// bytes after its end make it corrupt.
TEST(LzmaCorpus, OnlyTheWholeStreamAndNothingAfterItIsAccepted) {
    const std::string xz = std::string(TDS_PEER_CORPUS_DIR) + "/lzma/xz/";
    for (const char* name : {"good-known_size-with_eopm.lzma", "good-known_size-without_eopm.lzma",
                             "good-unknown_size-with_eopm.lzma"}) {
        SCOPED_TRACE(name);
        const Bytes packed = readFile(xz + name);
        for (size_t step : kReadSizes) {
            SCOPED_TRACE(step);
            for (size_t cut = 13; cut < packed.size(); ++cut) {
                SCOPED_TRACE(cut);
                const Bytes prefix(packed.begin(), packed.begin() + cut);
                EXPECT_EQ(text(lzma::DecodeResult::truncated), text(decodeInSteps(prefix, step)));
            }
            for (const Bytes& tail : {Bytes{0}, Bytes{0x5d, 0, 0, 0x80, 0}, Bytes(100, 0xFF)}) {
                Bytes longer = packed;
                longer.insert(longer.end(), tail.begin(), tail.end());
                EXPECT_EQ(text(lzma::DecodeResult::corrupt), text(decodeInSteps(longer, step)))
                    << tail.size() << " bytes after the stream";
            }
        }
    }
}

}  // namespace
