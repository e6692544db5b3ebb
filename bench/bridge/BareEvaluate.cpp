// The start-up benchmark's baseline: a process that makes the script runtime, evaluates one file's
// text and ends. No bridge, no modules, no application start.

#include "ZephraCommon/jsi/jsi/jsi.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace zephra;
    if (argc != 2) {
        std::fprintf(stderr, "usage: bridge-bench-bare-evaluate FILE.js\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<jsi::Runtime> runtime = jsi::makeSpiderMonkeyRuntime();
    runtime->evaluateJavaScript(std::make_shared<jsi::StringBuffer>(std::move(text)), argv[1]);
    std::fputs("evaluated\n", stderr);
    std::fflush(stderr);
    // Like zephra-run, end without tearing the runtime down.
    _exit(0);
}
