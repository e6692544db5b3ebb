/*
 * Tests that Data shares storage across copies and slices, that its constructors copy or adopt
 * their bytes, and that contentsOfFile reads large, empty and /proc files and reports POSIX errors
 * with their path.
 */
#include "platform/foundation/Data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zephra {
namespace {

TEST(Data, SharesStorageAcrossCopiesAndSlices)
{
    Data data(std::string("hello, world"));
    Data copy = data;
    EXPECT_EQ(copy.bytes(), data.bytes());

    auto slice = data.subdata(7, 5);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->stringView(), "world");
    EXPECT_EQ(slice->bytes(), data.bytes() + 7);
    data = Data();
    copy = Data();
    EXPECT_EQ(slice->toString(), "world"); // The slice alone keeps the storage alive.

    struct Case {
        size_t offset, length;
        std::optional<std::string> text;
    };
    // Ranges within the five-byte slice "world": an empty range at its end is allowed, while
    // ranges past the end, including both overflowing sums, give nullopt.
    const Case cases[] = {
        { 0, 5, "world" },
        { 5, 0, "" },
        { 2, 3, "rld" },
        { 5, 1, std::nullopt },
        { 6, 0, std::nullopt },
        { 1, SIZE_MAX, std::nullopt },
        { SIZE_MAX, 1, std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        auto sub = slice->subdata(c.offset, c.length);
        ASSERT_EQ(sub.has_value(), c.text.has_value());
        if (sub) {
            EXPECT_EQ(sub->toString(), *c.text);
        }
    }
}

TEST(Data, ConstructionKeepsBytes)
{
    const uint8_t raw[] = { 0, 1, 2, 255 };
    Data copied(raw, sizeof(raw));
    // The pointer-and-size constructor copies, so its bytes live elsewhere yet compare equal to
    // the same bytes adopted from a vector.
    EXPECT_NE(copied.bytes(), raw);
    EXPECT_EQ(copied, Data(std::vector<uint8_t>(raw, raw + 4)));
    EXPECT_EQ(copied.size(), 4u);
    EXPECT_TRUE(Data().isEmpty());
    EXPECT_EQ(Data(), Data(std::string()));

    auto owner = std::make_shared<std::string>("owned elsewhere");
    Data wrapped(owner, owner->data() + 6, 9);
    EXPECT_EQ(wrapped.stringView(), "elsewhere");
    // One count is the test's owner and one is the control block that wrapped shares.
    EXPECT_EQ(owner.use_count(), 2);
}

TEST(Data, ContentsOfFile)
{
    auto folder = std::filesystem::path(testing::TempDir()) / "zephra-data-test";
    std::filesystem::create_directories(folder);
    auto file = (folder / "bytes.bin").string();
    std::string content(200'000, '\0');
    // The pattern includes zero bytes, so a read that stopped at a NUL or came back short would
    // fail the comparison.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    std::ofstream(file, std::ios::binary) << content;
    // A zero-length file: its reported size of 0 sends reading to the 64 KiB chunk, whose first
    // read returns end.
    std::ofstream((folder / "empty").string());

    auto read = Data::contentsOfFile(file);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    EXPECT_EQ(read->stringView(), content);

    auto empty = Data::contentsOfFile((folder / "empty").string());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());

    // A file whose reported size is 0 although it has content.
    auto proc = Data::contentsOfFile("/proc/self/status");
    ASSERT_TRUE(proc.ok());
    EXPECT_NE(proc->stringView().find("Name:"), std::string_view::npos);

    struct Failure {
        std::string path;
        int code;
    };
    // A missing file fails at open with ENOENT; the folder opens but fstat marks it a directory,
    // giving EISDIR.
    const Failure failures[] = { { (folder / "missing").string(), ENOENT }, { folder.string(), EISDIR } };
    for (auto& f : failures) {
        SCOPED_TRACE(f.path);
        auto result = Data::contentsOfFile(f.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), kPOSIXErrorDomain);
        EXPECT_EQ(result.error().code(), f.code);
        EXPECT_NE(result.error().localizedDescription().find(f.path), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zephra
