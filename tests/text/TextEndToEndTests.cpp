// Text applications run by zephra-run with the pinned fonts: a red "Hello" paints red inside the
// frame its text view got and nowhere else; a wrapped paragraph's frame is as tall as its lines;
// lines reported to the script hold whole characters of a text with accents and emoji.

#include "dynamic/dynamic.h"
#include "tests/support/ProcessRun.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zephra {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Each field is filled by runText: outcome is what runProcess returned, views stays null when the
// dump file is missing or empty, and snapshot stays empty unless a snapshot was asked for.
struct TextRun {
    ProcessOutcome outcome;
    dynamic views;
    fs::path snapshot;
};

// Runs a module of the text applications with the pinned fonts, keeping its view dump (and a
// snapshot when asked).
TextRun runText(const std::string& module, bool snapshot)
{
    // The stem joins the temporary folder, the module and the process id, so two test processes
    // running at once use different files; for example, module "RedHello" in process 4242 gives
    // text-RedHello-4242.json and text-RedHello-4242.png.
    const std::string stem = (fs::path(testing::TempDir()) / ("text-" + module + "-" + std::to_string(getpid()))).string();
    TextRun run;
    fs::path dump = stem + ".json";
    std::vector<std::string> words { ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "30000", "--size", "300x400", "--module", module,
        "--dump-views", dump.string() };
    if (snapshot) {
        run.snapshot = stem + ".png";
        words.push_back("--snapshot");
        words.push_back(run.snapshot.string());
    }
    // The application goes after every option, including the optional snapshot pair just added.
    words.push_back(ZEPHRA_TEXT_APP);
    std::vector<std::string> environment = currentEnvironment();
    // The pinned fonts are added to the inherited environment rather than replacing it.
    environment.push_back(ZEPHRA_PINNED_FONTS);
    run.outcome = runProcess(words, environment);
    // EXPECT rather than ASSERT, so the dump is still read and removed when a sanitizer report
    // appears.
    for (const char* report : { "WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "runtime error:" })
        EXPECT_EQ(run.outcome.standardError.find(report), std::string::npos) << run.outcome.standardError;
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    // A missing file reads as an empty stream, which leaves views null, so the later findView
    // returns null and the test's ASSERT prints the empty dump.
    if (!text.str().empty())
        run.views = parseJson(text.str());
    // Only the dump is removed here; the test that reads the snapshot removes it.
    fs::remove(dump);
    return run;
}

// Finds the value of the script's report line with this key. When the key appears more than once,
// the last line wins because found is overwritten; with no such line the result is a null dynamic.
dynamic report(const ProcessOutcome& outcome, const std::string& key)
{
    dynamic found;
    for (const auto& [name, text] : scriptReportLines(outcome.standardError)) {
        if (name == key)
            found = parseJson(text);
    }
    return found;
}

// The dumped view of a tag, or null.
const dynamic* findView(const dynamic& node, int64_t tag)
{
    // Depth-first and parent before children, so when several views share a tag the first one in
    // that order is returned.
    if (node.isObject() && node.contains("tag") && node["tag"].isNumber() && node["tag"].asInt() == tag)
        return &node;
    if (!node.isObject() || !node.contains("children"))
        return nullptr;
    const dynamic& children = node["children"];
    for (size_t i = 0; i < children.size(); ++i) {
        if (const dynamic* found = findView(children.at(i), tag))
            return found;
    }
    return nullptr;
}

bool isReddish(uint32_t argb)
{
    // Reads the channels of a 0xAARRGGBB word. For example, 0xFFE01010 gives r 224, g 16, b 16 and
    // counts as red, while the pale edge pixel 0xFFC08080 fails both g < 120 and r - g > 80.
    int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return r > 160 && g < 120 && b < 120 && r - g > 80;
}

TEST(TextEndToEnd, RedHelloPaintsInsideItsFrameOnly)
{
    TextRun run = runText("RedHello", true);
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
    dynamic tag = report(run.outcome, "hello");
    ASSERT_TRUE(tag.isNumber()) << run.outcome.standardError;
    const dynamic* view = findView(run.views, tag.asInt());
    ASSERT_TRUE(view) << toJson(run.views);
    EXPECT_EQ((*view)["class"].asString(), "ZPRTextView");
    const dynamic& f = (*view)["frame"];
    // The frame is [x, y, width, height] in window coordinates.
    const double x = f.at(0).asDouble(), y = f.at(1).asDouble(), width = f.at(2).asDouble(), height = f.at(3).asDouble();
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    // "Hello" at 24 points: wider than tall, and about a line of that font high.
    EXPECT_GT(width, 40);
    EXPECT_GT(height, 20);
    EXPECT_LT(height, 40);

    cairo_surface_t* image = cairo_image_surface_create_from_png(run.snapshot.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << run.outcome.standardError;
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int inside = 0, outside = 0;
    for (int py = 0; py < cairo_image_surface_get_height(image); ++py) {
        for (int px = 0; px < cairo_image_surface_get_width(image); ++px) {
            // Cairo image surfaces keep each pixel as a native-endian 32-bit word, so this read
            // gives ARGB on any byte order; rows advance by stride, which may exceed width * 4.
            uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4);
            if (!isReddish(pixel))
                continue;
            // The frame is half-open, and fractional frame edges are compared as doubles.
            bool within = px >= x && px < x + width && py >= y && py < y + height;
            (within ? inside : outside) += 1;
        }
    }
    cairo_surface_destroy(image);
    fs::remove(run.snapshot);
    // The text view must paint some red, and no red pixel may fall outside its frame.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST(TextEndToEnd, WrappedParagraphIsAsTallAsItsLines)
{
    TextRun run = runText("Paragraph", false);
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
    dynamic tag = report(run.outcome, "paragraph");
    dynamic lines = report(run.outcome, "lines");
    ASSERT_TRUE(tag.isNumber() && lines.isArray()) << run.outcome.standardError;
    ASSERT_GE(lines.size(), 3u);
    const dynamic* view = findView(run.views, tag.asInt());
    ASSERT_TRUE(view);
    const dynamic& last = lines.at(lines.size() - 1);
    // The measure function answers the used height raised to a whole pixel (scale 1).
    double usedHeight = last["y"].asDouble() + last["height"].asDouble();
    EXPECT_NEAR((*view)["frame"].at(3).asDouble(), std::ceil(usedHeight), 0.01);
    EXPECT_EQ((*view)["frame"].at(2).asDouble(), 200);
    // Every reported line must fit the 200-point width of the view.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE(lines.at(i)["width"].asDouble(), 200);
}

TEST(TextEndToEnd, LinesHoldWholeCharactersOfAccentsAndEmoji)
{
    TextRun run = runText("Emoji", false);
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
    dynamic expected = report(run.outcome, "expected");
    dynamic lines = report(run.outcome, "lines");
    ASSERT_TRUE(expected.isString() && lines.isArray()) << run.outcome.standardError;
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
        joined += lines.at(i).asString();
    EXPECT_EQ(joined, expected.asString());
}

} // namespace
} // namespace zephra
