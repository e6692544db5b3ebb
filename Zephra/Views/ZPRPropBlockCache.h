#pragma once

// The prop blocks of one component for one kind of target (views or shadow views), built from the
// manager class's declarations on first use and cached by prop name. Declaration look-up, type
// parsing and conversion look-up happen once per prop; later updates call the cached block.
//
// Threading: confined to one queue (the main queue for views, the shadow queue for shadow views);
// the blocks' default slots are confined with it. The map is guarded all the same so that a
// wrong-queue call is a race on a slot at worst, never a corrupt map.
// Owner: its component data.

#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Base/NativeModules/ZPRMethodSignature.h"
#include "Zephra/Views/ZPRPropDeclaration.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zephra {

template <typename Target>
class ZPRPropBlockCache {
public:
    struct Sources {
        // The declaration of a prop name for this kind, the manager class's own first, then its
        // superclasses'; null when there is none.
        std::function<const ZPRPropDeclaration<Target>*(std::string_view name)> findDeclaration;
        // Where event props send their events.
        ZPRPropEventContext<Target> events;
        // The manager instance custom setters run on; null when it is gone.
        std::function<std::shared_ptr<ZPRViewManager>()> manager;
        // The pristine target of the component, made when ensure is true and there is none yet.
        // Null (the function or its result) for kinds without one.
        std::function<Target*(bool ensure)> defaultTarget;
    };

    explicit ZPRPropBlockCache(Sources sources)
        : m_sources(std::move(sources))
    {
    }

    // Applies each (name, value) of an object, in its order; nothing for a null target or a value
    // that is not an object.
    void setProps(const dynamic& props, const std::shared_ptr<Target>& target)
    {
        if (!target || !props.isObject())
            return;
        // Optimization: the blocks of a run of props are found under one lock instead of one
        // each; they are called with the lock released, as a block may call out.
        const auto& entries = props.getObject().entries();
        constexpr size_t kRun = 16;
        std::array<const ZPRPropBlock<Target>*, kRun> found;
        for (size_t begin = 0; begin < entries.size(); begin += kRun) {
            const size_t count = std::min(kRun, entries.size() - begin);
            {
                std::lock_guard lock(m_lock);
                for (size_t i = 0; i < count; ++i) {
                    auto block = m_blocks.find(entries[begin + i].first);
                    found[i] = block == m_blocks.end() ? nullptr : &block->second;
                }
            }
            for (size_t i = 0; i < count; ++i) {
                const auto& [name, value] = entries[begin + i];
                (found[i] ? *found[i] : blockFor(name))(target, value);
            }
        }
    }

    // The cached block of a prop name, built on first use. The reference stays valid while the
    // cache lives (blocks are never replaced or removed).
    const ZPRPropBlock<Target>& blockFor(const std::string& name)
    {
        {
            std::lock_guard lock(m_lock);
            auto found = m_blocks.find(name);
            if (found != m_blocks.end())
                return found->second;
        }
        ZPRPropBlock<Target> block = buildBlock(name);
        std::lock_guard lock(m_lock);
        return m_blocks.try_emplace(name, std::move(block)).first->second;
    }

private:
    static void doNothing(const std::shared_ptr<Target>&, const dynamic&) { }

    ZPRPropBlock<Target> buildBlock(const std::string& name)
    {
        // 1. The declaration, inherited ones included; a prop without one is ignored silently.
        const ZPRPropDeclaration<Target>* declaration = m_sources.findDeclaration(name);
        if (!declaration)
            return doNothing;
        // 2. Custom setters get the script's value as it is.
        if (declaration->isCustom())
            return customBlock(*declaration);
        // 3. Event props make or clear a handler.
        if (declaration->isEvent())
            return declaration->makeEventBlock ? declaration->makeEventBlock(declaration->name, m_sources.events) : doNothing;
        // 4. Everything else goes through the conversion its type names.
        std::string operation = ZPRNormalizeTypeName(declaration->typeName) + ":";
        std::shared_ptr<const ZPRConverter> converter = ZPRConverterNamed(operation);
        if (!converter) {
            ZPRLogError("No +[ZPRConvert %s] function found.", operation.c_str());
            return doNothing;
        }
        ZPRPropBlock<Target> block = declaration->makeBlock ? declaration->makeBlock(*converter) : nullptr;
        if (!block) {
            ZPRLogError("Prop %s: the conversion %s does not give the type its setter takes", name.c_str(), operation.c_str());
            return doNothing;
        }
        return block;
    }

    ZPRPropBlock<Target> customBlock(const ZPRPropDeclaration<Target>& declaration)
    {
        auto setter = declaration.customSetter;
        if (!setter)
            return doNothing;
        // The sources outlive the cache's blocks: both belong to the same component data.
        const Sources* sources = &m_sources;
        return [setter, sources](const std::shared_ptr<Target>& target, const dynamic& value) {
            if (!target)
                return;
            std::shared_ptr<ZPRViewManager> manager = sources->manager ? sources->manager() : nullptr;
            if (!manager)
                return;
            Target* defaultTarget = sources->defaultTarget ? sources->defaultTarget(value.isNull()) : nullptr;
            setter(*manager, value, *target, defaultTarget);
        };
    }

    const Sources m_sources;
    std::mutex m_lock;
    std::unordered_map<std::string, ZPRPropBlock<Target>> m_blocks; // Guarded by m_lock.
};

} // namespace zephra
