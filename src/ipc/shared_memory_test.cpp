/*
 * Tests typed shared blocks through an 8-byte Mailbox and a larger record, inside one process and
 * against a peer program. Blocks get names with a fresh GUID, so a test does not meet the content
 * of another test or of a parallel run. Two objects on one name act as two parties, because each
 * holds its own handle to the same memory.
 */
#include "ipc/shared_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>

#include "ipc/ipc_error.h"
#include "support/ipc.h"
#include "support/processes_win.h"

using ipc::SharedMemory;
using ipc::SharedMemoryUnsafe;

namespace {

typedef SharedMemory<std::uint64_t> Mailbox;

std::string freshName() { return "ipc_test_" + SharedMemoryUnsafe::createGuid(); }

DWORD runPeer(const std::string& arguments) {
    return testsupport::runFixture("shm_peer.exe", arguments);
}

TEST(SharedMemory, OpeningANameThatNobodyCreatedThrowsPlatformError) {
    try {
        Mailbox::open(freshName().c_str());
        FAIL() << "opened a block that does not exist";
    } catch (const ipc::PlatformError& e) {
        // open() also goes through the private SharedMemoryUnsafe::create, so that is the function
        // the message names.
        EXPECT_TRUE(std::regex_match(
            e.what(),
            std::regex(
                R"(shared_memory_unsafe\.cpp\(\d+\) at ipc::SharedMemoryUnsafe::create\(\): ipc error)")))
            << e.what();
    }
}

TEST(SharedMemory, ANewBlockReadsZeroAndAReadReturnsTheLastWrite) {
    Mailbox mailbox = Mailbox::create(freshName().c_str());
    EXPECT_EQ(0u, mailbox.read());
    mailbox.write(0x1111111111111111ull);
    // The top bit is set as well as a low one: a read that lost the upper half would give 2.
    mailbox.write(0x8000000000000002ull);
    EXPECT_EQ(0x8000000000000002ull, mailbox.read());
}

TEST(SharedMemory, CreatingAnExistingNameYieldsTheExistingBlock) {
    const std::string name = freshName();
    Mailbox first = Mailbox::create(name.c_str());
    first.write(42);
    Mailbox second = Mailbox::create(name.c_str());
    EXPECT_EQ(42u, second.read());
    second.write(43);
    // The write made through second shows up in first, so both map one block and neither keeps a
    // copy.
    EXPECT_EQ(43u, first.read());
    EXPECT_EQ(43u, Mailbox::open(name.c_str()).read());
}

// Once the last handle is gone, so is the content: no handle is left behind.
TEST(SharedMemory, TheBlockEndsWithItsLastHandle) {
    const std::string name = freshName();
    {
        Mailbox mailbox = Mailbox::create(name.c_str());
        mailbox.write(7);
        // The temporary closes its handle at the end of this statement, which leaves mailbox with
        // the last one.
        EXPECT_EQ(7u, Mailbox::open(name.c_str()).read());
    }
    EXPECT_THROW(Mailbox::open(name.c_str()), ipc::PlatformError);
    // Zero instead of 7 shows that the name now stands for a new block.
    EXPECT_EQ(0u, Mailbox::create(name.c_str()).read());
}

TEST(SharedMemory, WithoutANameABlockIsCreatedUnderAFreshGuid) {
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    const std::string a = SharedMemoryUnsafe::createGuid();
    const std::string b = SharedMemoryUnsafe::createGuid();
    EXPECT_TRUE(std::regex_match(a, guid)) << a;
    EXPECT_NE(a, b);

    Mailbox unnamed = Mailbox::create();
    EXPECT_TRUE(std::regex_match(unnamed.getName(), guid)) << unnamed.getName();
    unnamed.write(99);
    EXPECT_EQ(99u, Mailbox::open(unnamed.getName().c_str()).read());
}

TEST(SharedMemory, ABlockOfAnySizeIsCopiedWhole) {
    // 40 + 6 * 4 = 64 bytes, so a copy fixed at the mailbox's 8 bytes would fail here.
    struct Record {
        char text[40];
        std::uint32_t numbers[6];
    };
    const std::string name = freshName();
    SharedMemory<Record> writer = SharedMemory<Record>::create(name.c_str());
    // The text has 32 characters and the remaining 8 bytes are zero, which ends the string for
    // EXPECT_STREQ. The last number fills the record's final four bytes and shows that its tail
    // arrives.
    Record record = {"forty characters of text, nearly", {1, 2, 3, 4, 5, 0xFFFFFFFFu}};
    writer.write(record);
    const Record back = SharedMemory<Record>::open(name.c_str()).read();
    EXPECT_STREQ(record.text, back.text);
    EXPECT_EQ(0, std::memcmp(record.numbers, back.numbers, sizeof record.numbers));
}

// The block is shared between processes: the peer program sees what this one
// wrote, and this one sees what the peer wrote.
TEST(SharedMemory, AnotherProcessSeesWhatOneWrote) {
    const std::string name = freshName();
    Mailbox mailbox = Mailbox::create(name.c_str());
    mailbox.write(0x1122334455667788ull);
    EXPECT_EQ(0u, runPeer("expect " + name + " 0x1122334455667788"));
    // Differs from the stored value in the last digit only; the 1 shows that the peer really
    // compares.
    EXPECT_EQ(1u, runPeer("expect " + name + " 0x1122334455667789"));
    EXPECT_EQ(0u, runPeer("write " + name + " 0x0102030405060708"));
    EXPECT_EQ(0x0102030405060708ull, mailbox.read());
}

}  // namespace
