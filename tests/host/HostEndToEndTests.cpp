// vantorel from the outside: without its bundle it still opens its window and then ends with the
// fatal report; under a virtual X display (Xvfb) it shows the example application in a real window,
// and a click on a button changes what the window shows.

#include "tests/host/XwdImage.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ProcessRun.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zephra {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::chrono_literals;

// The example's first button: its place in window points and its first two colours.
constexpr int kLeftButtonX = 98;
constexpr int kLeftButtonY = 362;
constexpr uint32_t kFirstColour = 0xFF2E7D32;
constexpr uint32_t kSecondColour = 0xFFC62828;

fs::path scratchFolder(const std::string& name)
{
    fs::path folder = fs::temp_directory_path() / ("zephra-host-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> environment;
    for (const std::string& entry : currentEnvironment()) {
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || entry.starts_with(name + "=");
        if (!replaced)
            environment.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty())
            environment.push_back(name + "=" + value);
    }
    return environment;
}

std::optional<std::string> findProgram(const std::string& name)
{
    for (const char* folder : { "/usr/bin", "/usr/local/bin", "/bin" }) {
        fs::path path = fs::path(folder) / name;
        if (access(path.c_str(), X_OK) == 0)
            return path.string();
    }
    return std::nullopt;
}

TEST(Vantorel, WithoutItsBundleTheWindowOpensAndTheFatalReportEndsIt)
{
    // The executable alone in a folder: no main.jsbundle beside it.
    fs::path folder = scratchFolder("nobundle");
    fs::path executable = folder / "vantorel";
    std::error_code error;
    fs::create_hard_link(ZEPHRA_VANTOREL, executable, error);
    if (error)
        fs::copy_file(ZEPHRA_VANTOREL, executable);
    ProcessOutcome outcome = runProcess({ executable.string() },
        environmentWith({ { "SDL_VIDEODRIVER", "offscreen" }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } }));
    const std::string& log = outcome.standardError;
    size_t shown = log.find("Showing the window: 390 x 844 points");
    size_t fatal = log.find("No bundle URL present");
    EXPECT_NE(shown, std::string::npos) << log;
    EXPECT_NE(fatal, std::string::npos) << log;
    EXPECT_LT(shown, fatal) << "the window opens before the report";
    EXPECT_NE(log.find("Terminating app due to uncaught exception"), std::string::npos) << log;
    EXPECT_NE(outcome.exitStatus, 0);
    fs::remove_all(folder);
}

// A virtual X display of its own, on the first free display number (Xvfb picks it and says which).
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& xvfb, const fs::path& folder)
    {
        std::array<int, 2> ends {};
        if (pipe(ends.data()) != 0)
            return;
        m_server = std::make_unique<BackgroundProcess>(
            std::vector<std::string> { xvfb, "-displayfd", std::to_string(ends[1]), "-screen", "0", "640x900x24", "-nolisten", "tcp" },
            currentEnvironment(), (folder / "xvfb.log").string(), ends[1]);
        close(ends[1]);
        std::string number;
        pollfd readable { ends[0], POLLIN, 0 };
        // Xvfb writes the number and a newline once it accepts clients.
        while (poll(&readable, 1, 20000) == 1) {
            char c = 0;
            if (read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number.push_back(c);
        }
        close(ends[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    const std::string& display() const { return m_display; }
    std::string serverLog() const { return m_server ? m_server->standardError() : std::string(); }

private:
    std::unique_ptr<BackgroundProcess> m_server;
    std::string m_display;
};

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(Vantorel, UnderXvfbTheWindowShowsTheExampleAndAClickChangesIt)
{
    std::optional<std::string> xvfb = findProgram("Xvfb");
    std::optional<std::string> xdotool = findProgram("xdotool");
    std::optional<std::string> xwd = findProgram("xwd");
    if (!xvfb || !xdotool || !xwd)
        GTEST_SKIP() << "Xvfb, xdotool and xwd are needed (scripts/setup.sh installs xvfb, xdotool and x11-apps)";

    fs::path folder = scratchFolder("xvfb");
    VirtualDisplay display(*xvfb, folder);
    ASSERT_FALSE(display.display().empty()) << display.serverLog();
    std::vector<std::string> environment = environmentWith({ { "DISPLAY", display.display() }, { "SDL_VIDEODRIVER", "" },
        { "WAYLAND_DISPLAY", "" }, { "ZEPHRA_APPEARANCE", "light" } });

    BackgroundProcess application({ ZEPHRA_VANTOREL }, environment, (folder / "vantorel.log").string());
    ASSERT_TRUE(application.started()) << application.startError();
    ASSERT_TRUE(application.waitForText("ready=1", 60s)) << application.standardError();
    ASSERT_NE(application.standardError().find("(windowed)"), std::string::npos) << application.standardError();

    // xdotool prints the window's id on standard output, which runProcess drops: a file takes it.
    std::string windowID;
    fs::path idFile = folder / "window-id";
    ProcessOutcome found = runProcess({ "/bin/sh", "-c", "\"$0\" search --sync --name '^Vantorel$' > \"$1\"", *xdotool, idFile.string() }, environment);
    ASSERT_EQ(found.exitStatus, 0) << found.standardError;
    std::istringstream(readWhole(idFile)) >> windowID;
    ASSERT_FALSE(windowID.empty());

    // The window's pixel at the button, as the X server holds it.
    auto buttonPixel = [&]() -> std::optional<uint32_t> {
        fs::path dumpFile = folder / "window.xwd";
        ProcessOutcome dumped = runProcess({ *xwd, "-silent", "-id", windowID, "-out", dumpFile.string() }, environment);
        if (dumped.exitStatus != 0)
            return std::nullopt;
        auto image = readXwd(readWhole(dumpFile));
        if (!std::holds_alternative<XwdImage>(image))
            return std::nullopt;
        const XwdImage& pixels = std::get<XwdImage>(image);
        if (pixels.width <= kLeftButtonX || pixels.height <= kLeftButtonY)
            return std::nullopt;
        return pixels.pixelAt(kLeftButtonX, kLeftButtonY);
    };
    // The first frame with content is presented soon after the script's first layout.
    auto waitForPixel = [&](uint32_t expected) {
        std::optional<uint32_t> pixel;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while ((pixel = buttonPixel()) != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return pixel;
    };
    EXPECT_EQ(waitForPixel(kFirstColour), kFirstColour);

    ProcessOutcome click = runProcess({ *xdotool, "mousemove", "--window", windowID, std::to_string(kLeftButtonX), std::to_string(kLeftButtonY), "click", "1" }, environment);
    ASSERT_EQ(click.exitStatus, 0) << click.standardError;
    ASSERT_TRUE(application.waitForText("pressed=left,1", 20s)) << application.standardError();
    EXPECT_EQ(waitForPixel(kSecondColour), kSecondColour);
    EXPECT_EQ(application.standardError().find("pressed=left,2"), std::string::npos) << "one click, one tap";
}

} // namespace
} // namespace zephra
