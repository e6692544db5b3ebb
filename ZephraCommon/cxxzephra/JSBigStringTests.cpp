/*
 * Tests the big string kinds: owned strings end in a zero byte and report 7-bit text as told. File
 * strings map ranges around page boundaries with a terminator and map only once. fromPath and the
 * constructor reject missing files, out-of-range requests and bad descriptors. Concurrent first
 * reads all see the one mapping.
 */
#include "ZephraCommon/cxxzephra/JSBigString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <latch>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zephra {
namespace {

// Bytes with no zero among them, so a missing terminator cannot pass by luck.
std::string fileContent(size_t size)
{
    std::string content(size, '\0');
    // Letters cycling a to z, so no byte is zero.
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + i % 26);
    return content;
}

std::string writeTemporaryFile(const std::string& name, const std::string& content)
{
    // Each case gets its own file name, so cases never read one another's files.
    std::string path = testing::TempDir() + "JSBigStringTests-" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

TEST(JSBigString, OwnedKindsEndInZero)
{
    JSBigStdString text("var a = 1;", SevenBitText::Yes);
    EXPECT_EQ(text.size(), 10u);
    EXPECT_EQ(text.data()[10], '\0');
    EXPECT_TRUE(text.sevenBitOnly());
    // The default SevenBitText::No gives false whatever the bytes are.
    EXPECT_FALSE(JSBigStdString("é").sevenBitOnly());

    JSBigBufferString buffer(4);
    std::memcpy(buffer.mutableData(), "abcd", 4);
    EXPECT_EQ(buffer.size(), 4u);
    // STREQ only passes because the constructor wrote the zero byte after the four filled bytes.
    EXPECT_STREQ(buffer.c_str(), "abcd");
}

// Ranges chosen around page boundaries: the byte after each range is file content, the unmapped
// tail of a page, or the first byte past a page-aligned end.
TEST(JSBigFileString, MapsRangesWithZeroTerminator)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        size_t fileSize;
        size_t offset;
        size_t size;
    };
    // For a 4096-byte page, unalignedOffsetToEnd has offset 4099. That gives a page offset of 3, a
    // map offset of 4096 and a mapped length of 10, and the range ends the file inside a page. In
    // prefixEndingOnPage, the byte after the range is file content that must be overwritten.
    const Case cases[] = {
        { "smallWhole", 5, 0, 5 },
        { "pageWhole", page, 0, page },
        { "twoPagesWhole", 2 * page, 0, 2 * page },
        { "prefixEndingMidFile", 100, 0, 40 },
        { "prefixEndingOnPage", 2 * page + 9, 0, page },
        { "unalignedOffsetToEnd", page + 10, page + 3, 7 },
        { "unalignedOffsetMiddle", 3 * page, page - 2, page + 5 },
        { "emptyAtEnd", 10, 10, 0 },
        { "emptyFile", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = fileContent(c.fileSize);
        std::string path = writeTemporaryFile(c.name, content);
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        JSBigFileString bigString(fd, c.size, static_cast<off_t>(c.offset));
        ::close(fd); // The big string keeps a descriptor of its own.
        ASSERT_EQ(bigString.size(), c.size);
        EXPECT_EQ(std::string(bigString.data(), bigString.size()), content.substr(c.offset, c.size));
        EXPECT_EQ(bigString.data()[c.size], '\0');
        // Both calls return the same pointer because call_once maps only on the first read.
        EXPECT_EQ(bigString.data(), bigString.data()) << "mapped once";
    }
}

TEST(JSBigFileString, FromPathAndBadInput)
{
    std::string content = fileContent(3000);
    std::string path = writeTemporaryFile("whole", content);
    auto whole = JSBigFileString::fromPath(path);
    EXPECT_EQ(whole->size(), content.size());
    EXPECT_STREQ(whole->c_str(), content.c_str());

    EXPECT_THROW(JSBigFileString::fromPath(testing::TempDir() + "no-such-bundle.js"), std::system_error);

    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file holds 3000 bytes, so 3001 runs one byte past its end.
    EXPECT_THROW(JSBigFileString(fd, 3001, 0), std::out_of_range);
    EXPECT_THROW(JSBigFileString(fd, 1, 3000), std::out_of_range);
    // The check subtracts the offset from the file size rather than adding size to offset, so
    // SIZE_MAX cannot wrap around.
    EXPECT_THROW(JSBigFileString(fd, SIZE_MAX, 2), std::out_of_range);
    ::close(fd);
    // Duplicating the closed descriptor fails, so std::system_error is thrown before any range
    // check.
    EXPECT_THROW(JSBigFileString(fd, 1, 0), std::system_error) << "a closed descriptor cannot be duplicated";
}

// Readers on several threads race for the first mapping; all of them get the one mapping.
TEST(JSBigFileString, FirstReadsRaceSafely)
{
    std::string content = fileContent(10000);
    auto bigString = JSBigFileString::fromPath(writeTemporaryFile("race", content));
    constexpr int kReaders = 4;
    // The latch releases every reader together, so their first calls to data() overlap.
    std::latch start(kReaders);
    std::vector<const char*> seen(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = bigString->data();
        });
    }
    for (auto& reader : readers)
        reader.join();
    for (const char* data : seen)
        EXPECT_EQ(data, seen[0]);
    EXPECT_EQ(std::string(seen[0], bigString->size()), content);
}

} // namespace
} // namespace zephra
