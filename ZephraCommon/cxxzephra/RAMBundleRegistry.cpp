/*
 * Keeps the main bundle open from construction and opens each segment on first use. moduleForId
 * goes through bundle(), which looks among the open bundles first. Failing that, it needs the
 * factory and a path from addBundlePath, then caches what the factory makes.
 */
#include "ZephraCommon/cxxzephra/RAMBundleRegistry.h"

#include <stdexcept>

namespace zephra {

std::unique_ptr<RAMBundleRegistry> RAMBundleRegistry::singleBundleRegistry(std::unique_ptr<JSModulesUnbundle> mainBundle)
{
    return std::make_unique<RAMBundleRegistry>(std::move(mainBundle));
}

std::unique_ptr<RAMBundleRegistry> RAMBundleRegistry::multipleBundlesRegistry(
    std::unique_ptr<JSModulesUnbundle> mainBundle, Factory factory)
{
    return std::make_unique<RAMBundleRegistry>(std::move(mainBundle), std::move(factory));
}

RAMBundleRegistry::RAMBundleRegistry(std::unique_ptr<JSModulesUnbundle> mainBundle, Factory factory)
    : m_factory(std::move(factory))
{
    m_bundles.emplace(kMainBundleId, std::move(mainBundle));
}

void RAMBundleRegistry::addBundlePath(uint32_t bundleId, std::string path)
{
    m_bundlePaths.emplace(bundleId, std::move(path));
}

JSModulesUnbundle::Module RAMBundleRegistry::moduleForId(uint32_t bundleId, uint32_t moduleId)
{
    JSModulesUnbundle::Module module = bundle(bundleId).moduleForId(moduleId);
    if (bundleId == kMainBundleId)
        return module;
    // Example: module "foo" of bundle 3 comes back as "seg-3_foo"; main-bundle names pass
    // unchanged.
    return { "seg-" + std::to_string(bundleId) + "_" + module.name, std::move(module.code) };
}

JSModulesUnbundle& RAMBundleRegistry::bundle(uint32_t bundleId)
{
    auto open = m_bundles.find(bundleId);
    if (open != m_bundles.end())
        return *open->second;
    // A single-bundle registry has no factory, so every id except the main one fails here.
    if (!m_factory)
        throw std::runtime_error("You need to register factory function in order to support multiple RAM bundles.");
    auto path = m_bundlePaths.find(bundleId);
    if (path == m_bundlePaths.end())
        throw std::runtime_error(
            "In order to fetch RAM bundle from the registry, its file path needs to be registered first.");
    std::unique_ptr<JSModulesUnbundle> opened = m_factory(path->second);
    // A null result throws and is not cached, so a later request calls the factory again.
    if (!opened)
        throw std::runtime_error("The RAM bundle factory made nothing for " + path->second);
    return *m_bundles.emplace(bundleId, std::move(opened)).first->second;
}

std::string syntheticBundlePath(uint32_t bundleId, const std::string& path)
{
    if (bundleId == RAMBundleRegistry::kMainBundleId)
        return path;
    // Example: bundle 2 runs as "seg-2.js" whatever path was recorded for it.
    return "seg-" + std::to_string(bundleId) + ".js";
}

} // namespace zephra
