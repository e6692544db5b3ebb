/*
 * Checks ZPRMultipartStreamReader by feeding one fixed body whole, cut in two at every offset, and
 * one byte at a time, and expecting the same parts each time. read() records each part handler
 * call together with the last progress report before it.
 */
#include "Libraries/Network/ZPRMultipartStreamReader.h"

#include <gtest/gtest.h>

namespace zephra {
namespace {

struct Part {
    ZPRMultipartHeaders headers;
    std::string content;
    bool done;
    // Defaulted equality and PrintTo let EXPECT_EQ compare parts and print them when a check
    // fails.
    friend bool operator==(const Part&, const Part&) = default;
    friend void PrintTo(const Part& part, std::ostream* out)
    {
        *out << "{" << part.headers.size() << " headers, \"" << part.content << "\", done " << part.done << "}";
    }
};

struct Outcome {
    std::vector<Part> parts;
    std::vector<std::pair<int64_t, int64_t>> finalProgress; // (total, loaded) at each part's end.
    bool complete = false;
};

// Feeds the body in the given pieces.
Outcome read(const std::vector<std::string>& pieces, const std::string& boundary = "b0und")
{
    Outcome outcome;
    // Only progress reported since the previous part counts, so a part whose headers were never
    // parsed, which gets no progress, adds no entry.
    std::optional<std::pair<int64_t, int64_t>> lastProgress;
    ZPRMultipartStreamReader reader(
        boundary,
        [&](const ZPRMultipartHeaders& headers, const Data& content, bool done) {
            outcome.parts.push_back({ headers, content.toString(), done });
            if (lastProgress)
                outcome.finalProgress.push_back(*lastProgress);
            lastProgress.reset();
        },
        [&](const ZPRMultipartHeaders&, int64_t total, int64_t loaded) { lastProgress = { total, loaded }; });
    for (const std::string& piece : pieces)
        reader.append(Data(piece));
    outcome.complete = reader.finish();
    return outcome;
}

// Holds a preamble and three parts: one with headers, one opening with a line break (no headers),
// and one without a blank line (all content). The close delimiter follows, then an epilogue that
// is never read.
const std::string kBody = "preamble\r\n--b0und\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}"
                          "\r\n--b0und\r\n\r\nsecond\r\n--b0und\r\nno headers here\r\n--b0und--\r\nepilogue";

const std::vector<Part> kParts = {
    { { { "Content-Type", "application/json" }, { "Content-Length", "7" } }, "{\"a\":1}", false },
    { {}, "second", false },
    { {}, "no headers here", true },
};

TEST(ZPRMultipartStreamReader, SamePartsHoweverTheStreamIsCut)
{
    Outcome whole = read({ kBody });
    EXPECT_EQ(whole.parts, kParts);
    EXPECT_TRUE(whole.complete);
    // Two entries for three parts. The first part reports Content-Length 7 and 7 content bytes.
    // The second parses an empty header set, so it reports total 0 and the 6 bytes of "second".
    // The third never has headers and reports nothing.
    EXPECT_EQ(whole.finalProgress, (std::vector<std::pair<int64_t, int64_t>> { { 7, 7 }, { 0, 6 } }));

    // Some cut lands inside every delimiter, so each one straddles two chunks at least once.
    for (size_t cut = 1; cut < kBody.size(); ++cut) {
        SCOPED_TRACE(cut);
        Outcome split = read({ kBody.substr(0, cut), kBody.substr(cut) });
        EXPECT_EQ(split.parts, kParts);
        EXPECT_TRUE(split.complete);
    }
    std::vector<std::string> bytes;
    for (char c : kBody)
        bytes.emplace_back(1, c);
    EXPECT_EQ(read(bytes).parts, kParts);
}

TEST(ZPRMultipartStreamReader, OpeningDelimiterWithoutLineBreakAndUnfinishedStreams)
{
    // The reader's buffer starts with a line break, so a body opening directly with "--b0und"
    // still matches the delimiter.
    Outcome direct = read({ "--b0und\r\n\r\nonly\r\n--b0und--\r\n" });
    EXPECT_EQ(direct.parts, (std::vector<Part> { { {}, "only", true } }));
    EXPECT_TRUE(direct.complete);

    // Without the close delimiter the half part is never emitted, and finish() reports false.
    Outcome unfinished = read({ "--b0und\r\n\r\nfirst\r\n--b0und\r\n\r\nhalf of the second" });
    EXPECT_EQ(unfinished.parts, (std::vector<Part> { { {}, "first", false } }));
    EXPECT_FALSE(unfinished.complete);
}

TEST(ZPRMultipartStreamReader, ParsesHeaderLines)
{
    // Lines split at the first colon only, values are trimmed of spaces and tabs, and a line
    // without a colon is dropped.
    EXPECT_EQ(ZPRMultipartStreamReader::parseHeaders("A: 1\r\nno colon\r\nB:\t two words \r\nC:x:y"),
        (ZPRMultipartHeaders { { "A", "1" }, { "B", "two words" }, { "C", "x:y" } }));
}

} // namespace
} // namespace zephra
