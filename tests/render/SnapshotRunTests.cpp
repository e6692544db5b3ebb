// zephra-run --snapshot writes the window's pixels: a script's red box shows red, the green root
// shows around it and a view with display none shows nowhere, at scale 1 and 2.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// posix_spawn below hands the child this process's environment through it.
extern char** environ;

namespace {

// Runs zephra-run with the arguments and answers its exit status; its output goes to logPath.
int runZephra(std::vector<std::string> words, const std::string& logPath)
{
    // The binary's path becomes argv[0], both the file posix_spawn runs and the child's own
    // argv[0].
    words.insert(words.begin(), ZEPHRA_RUN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is discarded, and standard error truncates the log, so each run's log holds
    // only that run.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // argv points into the strings of words, a by-value parameter that outlives the spawn.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // Retries when a signal interrupts the wait, so the status read below is the child's.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // Death by a signal gives -1, the same as a failed spawn, so neither can pass as exit status
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pixel at a point (in points) of the PNG, as 0xAARRGGBB.
uint32_t pixelAtPoint(cairo_surface_t* image, double scale, double x, double y)
{
    const unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    // Points become device pixels by scaling and truncating: 99.5 gives 99 at scale 1 and 199 at
    // scale 2. The 32-bit read relies on cairo's native-endian ARGB layout, which yields
    // 0xAARRGGBB.
    int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    return *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4);
}

TEST(ZephraRunSnapshot, ScriptViewsLandInThePng)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        auto directory = std::filesystem::temp_directory_path();
        std::string png = (directory / ("zephra-render-snapshot-" + std::to_string(scale) + ".png")).string();
        std::string log = png + ".log";
        // A PNG left over from an earlier run is removed, so only this run's output can pass.
        std::filesystem::remove(png);
        int status = runZephra({ "--headless", "--until-idle", "--run-for", "30000", "--module", "RedBox", "--size", "300x400",
                                   "--scale", std::to_string(scale), "--snapshot", png, ZEPHRA_SNAPSHOT_APP },
            log);
        // Asserted rather than expected, so the PNG is never opened after a failed run; the log
        // shows why it failed.
        ASSERT_EQ(status, 0) << readFile(log);

        cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
        // A PNG that fails to load yields an error surface with no pixel data, so this check must
        // come before any pixel is read.
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << readFile(log);
        EXPECT_EQ(cairo_image_surface_get_width(image), 300 * scale);
        EXPECT_EQ(cairo_image_surface_get_height(image), 400 * scale);
        // At 99.5 and 100.5 the checks fall just inside and just outside the red box's right edge
        // at both scales, catching an off-by-one-pixel edge.
        EXPECT_EQ(pixelAtPoint(image, scale, 50, 50), 0xffff0000u);
        EXPECT_EQ(pixelAtPoint(image, scale, 99.5, 99.5), 0xffff0000u);
        EXPECT_EQ(pixelAtPoint(image, scale, 150, 150), 0xff00ff00u);
        EXPECT_EQ(pixelAtPoint(image, scale, 100.5, 50), 0xff00ff00u);
        cairo_surface_destroy(image);
        std::filesystem::remove(png);
        std::filesystem::remove(log);
    }
}

TEST(ZephraRunSnapshot, UnwritablePathIsAnError)
{
    std::string log = (std::filesystem::temp_directory_path() / "zephra-render-snapshot-error.log").string();
    int status = runZephra({ "--headless", "--until-idle", "--run-for", "30000", "--module", "RedBox", "--snapshot",
                               "/nonexistent-dir/shot.png", ZEPHRA_SNAPSHOT_APP },
        log);
    // An unwritable snapshot path must end the run with exit status 1 and name the path in the
    // log.
    EXPECT_EQ(status, 1);
    EXPECT_NE(readFile(log).find("Cannot write /nonexistent-dir/shot.png"), std::string::npos) << readFile(log);
    std::filesystem::remove(log);
}

} // namespace
