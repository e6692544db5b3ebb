#pragma once

// The RAM bundles of one script: the main bundle (id 0) and segments registered later by path,
// opened through a factory the first time one of their modules is required.
//
// Threading: used on the JavaScript thread only; no lock.

#include "ZephraCommon/cxxzephra/JSModulesUnbundle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace zephra {

class RAMBundleRegistry {
public:
    using Factory = std::function<std::unique_ptr<JSModulesUnbundle>(const std::string& path)>;
    static constexpr uint32_t kMainBundleId = 0;

    // Only the main bundle; asking for any other bundle fails.
    static std::unique_ptr<RAMBundleRegistry> singleBundleRegistry(std::unique_ptr<JSModulesUnbundle> mainBundle);
    // The main bundle, and segments opened with factory.
    static std::unique_ptr<RAMBundleRegistry> multipleBundlesRegistry(
        std::unique_ptr<JSModulesUnbundle> mainBundle, Factory factory);

    RAMBundleRegistry(std::unique_ptr<JSModulesUnbundle> mainBundle, Factory factory = {});

    // Records where a segment lives; an id already recorded keeps its first path.
    void addBundlePath(uint32_t bundleId, std::string path);
    // The module of a bundle; modules of segments are named "seg-<bundle>_<module name>". Throws
    // std::runtime_error when the bundle cannot be opened, and what the bundle throws.
    JSModulesUnbundle::Module moduleForId(uint32_t bundleId, uint32_t moduleId);

private:
    JSModulesUnbundle& bundle(uint32_t bundleId);

    Factory m_factory;
    std::unordered_map<uint32_t, std::string> m_bundlePaths;
    std::unordered_map<uint32_t, std::unique_ptr<JSModulesUnbundle>> m_bundles;
};

// The name under which a segment evaluated as a whole runs: the path for the main bundle,
// "seg-<id>.js" for the others.
std::string syntheticBundlePath(uint32_t bundleId, const std::string& path);

} // namespace zephra
