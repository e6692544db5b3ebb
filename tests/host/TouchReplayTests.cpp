// Scripted touches (zephra-run --events) through the whole engine: the window's touch delivery,
// the root's touch handler, the event dispatcher and the script, read back from the script's
// "key=JSON" report lines and from the snapshot.

#include "dynamic/dynamic.h"
#include "tests/support/ProcessRun.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zephra {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

fs::path tempPath(const std::string& name)
{
    return fs::path(testing::TempDir()) / ("host-" + name + "-" + std::to_string(getpid()));
}

struct ReplayRun {
    ProcessOutcome outcome;
    dynamic reports = dynamic::array(); // [key, value] in order.

    std::vector<dynamic> valuesOf(const std::string& key) const
    {
        std::vector<dynamic> values;
        for (const dynamic& report : reports.getArray()) {
            if (report[0].asString() == key)
                values.push_back(report[1]);
        }
        return values;
    }
};

// Runs one application of apps/touches.js with the events (one JSON object a line) replayed.
ReplayRun runWithEvents(const std::string& module, const std::vector<std::string>& events, std::vector<std::string> extra = {})
{
    fs::path eventsFile = tempPath(module + ".jsonl");
    {
        std::ofstream out(eventsFile);
        for (const std::string& line : events)
            out << line << "\n";
    }
    std::vector<std::string> words { ZEPHRA_RUN, "--headless", "--until-idle", "--run-for", "30000", "--module", module, "--events",
        eventsFile.string() };
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back(ZEPHRA_HOST_APP);
    ReplayRun run;
    run.outcome = runProcess(words);
    fs::remove(eventsFile);
    for (const char* report : { "WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "runtime error:" })
        EXPECT_EQ(run.outcome.standardError.find(report), std::string::npos) << run.outcome.standardError;
    for (const auto& [key, text] : scriptReportLines(run.outcome.standardError))
        run.reports.push_back(dynamic::array(key, parseJson(text)));
    return run;
}

// The pixel at (x, y) of a PNG as 0xAARRGGBB, or 0 when the file cannot be read.
uint32_t pixelOfPNG(const fs::path& path, int x, int y)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    uint32_t pixel = 0;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
        pixel = reinterpret_cast<const uint32_t*>(row)[x];
    }
    cairo_surface_destroy(image);
    return pixel;
}

// A tap on the button: start and end carry the button's tag, identifier 1, the point in the root
// (page) and in the button (location), and the scripted time; the press turns it green.
TEST(TouchReplay, ATapReachesTheScriptAndTheSnapshotShowsItsAnswer)
{
    fs::path snapshot = tempPath("tap.png");
    ReplayRun run = runWithEvents("Tap", { R"({"at":0,"type":"down","x":140,"y":130,"id":7})", R"({"at":20,"type":"up","x":150,"y":140,"id":7})" },
        { "--snapshot", snapshot.string() });
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;

    std::vector<dynamic> buttons = run.valuesOf("button");
    ASSERT_EQ(buttons.size(), 1u) << run.outcome.standardError;
    const int64_t button = buttons[0].asInt();
    // Whole numbers, as the script's JSON writes them.
    auto record = [button](int64_t pageX, int64_t pageY, int64_t timestamp) {
        dynamic value = dynamic::object("identifier", 1);
        value.insert("target", button);
        value.insert("pageX", pageX);
        value.insert("pageY", pageY);
        value.insert("locationX", pageX - 40);
        value.insert("locationY", pageY - 100);
        value.insert("timestamp", timestamp);
        value.insert("changed", 1);
        return value;
    };
    std::vector<dynamic> starts = run.valuesOf("start");
    std::vector<dynamic> ends = run.valuesOf("end");
    ASSERT_EQ(starts.size(), 1u) << run.outcome.standardError;
    ASSERT_EQ(ends.size(), 1u) << run.outcome.standardError;
    EXPECT_EQ(toJson(starts[0]), toJson(record(140, 130, 0)));
    EXPECT_EQ(toJson(ends[0]), toJson(record(150, 140, 20)));
    EXPECT_EQ(run.valuesOf("pressed").size(), 1u);

    // Green inside the button, the root's white outside it.
    EXPECT_EQ(pixelOfPNG(snapshot, 140, 140), 0xff00ff00u);
    EXPECT_EQ(pixelOfPNG(snapshot, 20, 20), 0xffffffffu);
    fs::remove(snapshot);
}

// Two fingers down together are 1 and 2, whatever the device calls them; a finger that comes
// down while another is still down never takes its identifier.
TEST(TouchReplay, ConcurrentFingersGetDistinctIdentifiers)
{
    ReplayRun run = runWithEvents("Fingers", {
                                           R"({"at":0,"type":"down","x":10,"y":10,"id":40})",
                                           R"({"at":10,"type":"down","x":20,"y":10,"id":41})",
                                           R"({"at":20,"type":"up","x":10,"y":10,"id":40})",
                                           R"({"at":30,"type":"down","x":30,"y":10,"id":42})",
                                           R"({"at":40,"type":"up","x":20,"y":10,"id":41})",
                                           R"({"at":50,"type":"up","x":30,"y":10,"id":42})",
                                       });
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
    std::vector<dynamic> touches = run.valuesOf("touches");
    std::vector<std::string> seen;
    for (const dynamic& event : touches)
        seen.push_back(toJson(dynamic::array(event[0], event[1], event[2])));
    const std::vector<std::string> expected {
        R"(["start",[1],[0]])",
        R"(["start",[1,2],[1]])",
        R"(["end",[1,2],[0]])",
        R"(["start",[2,3],[1]])",
        R"(["end",[2,3],[0]])",
        R"(["end",[3],[0]])",
    };
    EXPECT_EQ(seen, expected) << run.outcome.standardError;
}

// While the script is busy with the first touch, the moves that follow merge, but only within a
// run of moves: a start in between keeps the moves before it apart from those after it, the
// merged event carries the newest positions, and moves of two fingers merged into one event
// report both fingers as changed.
TEST(TouchReplay, MovesMergeWhileTheScriptIsBusyButNeverAcrossAStartOrEnd)
{
    ReplayRun run = runWithEvents("BusyMoves", {
                                             R"({"at":0,"type":"down","x":10,"y":10,"id":1})",
                                             R"({"at":150,"type":"move","x":11,"y":10,"id":1})",
                                             R"({"at":155,"type":"move","x":12,"y":10,"id":1})",
                                             R"({"at":160,"type":"move","x":13,"y":10,"id":1})",
                                             R"({"at":165,"type":"down","x":50,"y":10,"id":2})",
                                             R"({"at":170,"type":"move","x":14,"y":10,"id":1})",
                                             R"({"at":175,"type":"move","x":51,"y":10,"id":2})",
                                             R"({"at":180,"type":"up","x":14,"y":10,"id":1})",
                                             R"({"at":185,"type":"up","x":51,"y":10,"id":2})",
                                         });
    ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
    std::vector<std::string> seen;
    for (const dynamic& event : run.valuesOf("touches"))
        seen.push_back(toJson(event));
    const std::vector<std::string> expected {
        R"(["start",[1],[0],[10]])",
        R"(["move",[1],[0],[13]])",
        R"(["start",[1,2],[1],[13,50]])",
        R"(["move",[1,2],[0,1],[14,51]])",
        R"(["end",[1,2],[0],[14,51]])",
        R"(["end",[2],[0],[51]])",
    };
    EXPECT_EQ(seen, expected) << run.outcome.standardError;
}

// A bad events file is refused with the line that is wrong, before anything runs.
TEST(TouchReplay, ABadEventsFileIsRefused)
{
    ReplayRun run = runWithEvents("Fingers", { R"({"at":0,"type":"down","x":10,"y":10})", R"({"at":5,"type":"swipe","x":1,"y":1})" });
    EXPECT_EQ(run.outcome.exitStatus, 2);
    EXPECT_NE(run.outcome.standardError.find("line 2: unknown \"type\" \"swipe\""), std::string::npos) << run.outcome.standardError;
}

} // namespace
} // namespace zephra
