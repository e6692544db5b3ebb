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
    // --no-self-hosted-cache: the engine parses its built-in code, as every start did before the cache.
    bool useCache = !(argc == 3 && std::string(argv[1]) == "--no-self-hosted-cache");
    if (!useCache) {
        --argc;
        ++argv;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bridge-bench-bare-evaluate [--no-self-hosted-cache] FILE.js\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    jsi::SpiderMonkeyRuntimeConfig config;
    config.useSelfHostedCodeCache = useCache;
    std::unique_ptr<jsi::Runtime> runtime = jsi::makeSpiderMonkeyRuntime(config);
    runtime->evaluateJavaScript(std::make_shared<jsi::StringBuffer>(std::move(text)), argv[1]);
    std::fputs("evaluated\n", stderr);
    std::fflush(stderr);
    // Like zephra-run, end without tearing the runtime down.
    _exit(0);
}
