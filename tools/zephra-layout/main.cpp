// zephra-layout: lays out one JSON tree with the flexbox engine and prints the computed frames.
//
//   zephra-layout [--time N] [FILE]
//
// Reads the document from FILE or standard input. Exit codes: 0 laid out, 2 bad input or usage.
//
//   in:  {"width": W | null, "height": H | null, "direction": "ltr" | "rtl", "scale": S, "root": NODE}
//        NODE = {"style": {PROP: VALUE, ...}, "children": [NODE, ...], "measure": {"width": w, "height": h}}
//   out: {"left": x, "top": y, "width": w, "height": h, "children": [...]}
//
// The root sits in a box of the given size as if stretched into it: without its own width or
// height it fills a given size less its margins (clamped by its min and max), and takes its
// content's size along a null one. PROP and VALUE are the script's layout props: numbers are
// points, "N%" percent, "auto" auto, null unset, enumerations by their script names; left and
// right stay physical edges. A "measure" leaf has that intrinsic content size: it takes an exact
// offer and fits within an at-most one. "scale" is pixels per point for rounding; 0 turns it off.
// Frames are relative to the parent's border box.
// Refused with exit 2 and a message: numbers a float cannot hold (beyond about 3.4e38 in
// magnitude, or a scale below the smallest normal float), numbers beyond a double, trees deeper
// than kMaxTreeDepth (100,000) levels, and documents whose layout overflows the float range.
// With --time N the tree is also laid out N times from a fully dirty state and the median time
// of one layout is printed on standard error as "median_us=<number>" (wall clock), followed by
// "median_cpu_us=<number>" (the laying-out thread's CPU time).

#include "layout/YGNode.h"
#include "tools/zephra-layout/LayoutDocument.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace zephra {
namespace {

constexpr int kBadInput = 2;

void markSubtreeDirty(YGNode& node)
{
    node.markDirty();
    for (YGNode* child : node.children())
        markSubtreeDirty(*child);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double threadCpuMicros()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

int run(int argc, char** argv)
{
    long repetitions = 0;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--time" && i + 1 < argc) {
            char* end = nullptr;
            repetitions = std::strtol(argv[++i], &end, 10);
            if (!end || *end || repetitions < 1) {
                std::cerr << "zephra-layout: --time needs a positive count\n";
                return kBadInput;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "usage: zephra-layout [--time N] [FILE]\n";
            return 0;
        } else if (path.empty() && (arg.empty() || arg[0] != '-' || arg == "-")) {
            path = arg;
        } else {
            std::cerr << "zephra-layout: unexpected argument \"" << arg << "\"\nusage: zephra-layout [--time N] [FILE]\n";
            return kBadInput;
        }
    }

    std::stringstream buffer;
    if (path.empty() || path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::cerr << "zephra-layout: cannot read " << path << ": " << std::strerror(errno) << "\n";
            return kBadInput;
        }
        buffer << file.rdbuf();
    }

    std::string error;
    std::optional<LayoutDocument> document = parseLayoutDocument(buffer.str(), error);
    if (!document) {
        std::cerr << "zephra-layout: " << error << "\n";
        return kBadInput;
    }
    YGNode& root = *document->root;
    root.calculateLayout(document->width, document->height, document->direction);
    if (std::optional<std::string> path = findNonFiniteFrame(root)) {
        std::cerr << "zephra-layout: " << *path << ": the layout is out of range (a size or offset overflows)\n";
        return kBadInput;
    }

    if (repetitions > 0) {
        // Wall time is what callers compare; the thread's CPU time is printed beside it because
        // it stays meaningful on a loaded machine.
        std::vector<double> wall, cpu;
        for (long i = 0; i < repetitions; ++i) {
            markSubtreeDirty(root);
            auto start = std::chrono::steady_clock::now();
            double cpuStart = threadCpuMicros();
            root.calculateLayout(document->width, document->height, document->direction);
            cpu.push_back(threadCpuMicros() - cpuStart);
            wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::fprintf(stderr, "median_us=%.1f\nmedian_cpu_us=%.1f\n", median(wall), median(cpu));
    }
    std::cout << layoutToJson(root).dump() << "\n";
    return 0;
}

struct Invocation {
    int argc;
    char** argv;
    int result = kBadInput;
};

} // namespace
} // namespace zephra

// Deep trees recurse deeply (parsing, layout and printing), so the work runs on a thread with a
// large stack; untouched stack pages cost nothing.
int main(int argc, char** argv)
{
    zephra::Invocation invocation { argc, argv };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t { 1 } << 30);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        auto* call = static_cast<zephra::Invocation*>(data);
        try {
            call->result = zephra::run(call->argc, call->argv);
        } catch (const std::exception& e) {
            std::cerr << "zephra-layout: " << e.what() << "\n";
            call->result = zephra::kBadInput;
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &invocation) != 0) {
        body(&invocation);
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    return invocation.result;
}
