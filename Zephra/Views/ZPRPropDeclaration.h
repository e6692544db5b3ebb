#pragma once

// Prop declarations and the prop blocks made from them.
//
// A view manager declares what the script may set on its views and shadow views as a static table
// of ZPRPropDeclaration, one table per kind of target. A declaration names the prop, the conversion
// its value goes through (a name of the conversion registry, or one of the three event types), the
// key path the value lands on, and how to reach it: typed getter and setter callables for a key
// path, or a custom setter of the manager. Component data turns a declaration into a prop block,
// once per component, prop name and kind, and caches it.
//
// A prop block built for a key path owns one default-value slot, shared by every target of its
// component: on the first present value the slot is filled from the target's current value (zero
// or none when the target cannot be read), and a later null puts the slot's value back. A null
// before any present value does nothing.
//
// Threading: declarations are immutable. A prop block is used on one queue only (the main queue
// for views, the shadow queue for shadow views), since its slot is not guarded; the cache that
// holds it belongs to that queue.

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Views/ZPREventBlocks.h"
#include "dynamic/dynamic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zephra {

class ZPRViewManager;

// The key path of a prop that its manager sets with a custom setter.
inline constexpr std::string_view kZPRCustomKeyPath = "__custom__";

// The three type names of event props; their values are converted as booleans.
inline constexpr std::string_view kZPRDirectEventType = "ZPRDirectEventBlock";
inline constexpr std::string_view kZPRBubblingEventType = "ZPRBubblingEventBlock";
inline constexpr std::string_view kZPRCapturingEventType = "ZPRCapturingEventBlock";

inline bool ZPRIsEventType(std::string_view typeName)
{
    return typeName == kZPRDirectEventType || typeName == kZPRBubblingEventType || typeName == kZPRCapturingEventType;
}

// Applies one prop to one target. A null value is the script's null: "put the default back".
template <typename Target>
using ZPRPropBlock = std::function<void(const std::shared_ptr<Target>& target, const dynamic& value)>;

// What an event prop's block needs from its component: the tag an event from a target carries,
// and where the event goes (prop name, tag, body).
template <typename Target>
struct ZPRPropEventContext {
    std::function<int64_t(const Target&)> tagOf;
    std::function<void(const std::string& propName, int64_t tag, const dynamic& body)> send;
};

template <typename Target>
struct ZPRPropDeclaration {
    // Builds the block of a key-path prop from the conversion its type names; null when the
    // conversion's result is not the type the getter and setter take (a fault of the table).
    using MakeBlock = std::function<ZPRPropBlock<Target>(const ZPRConverter& converter)>;
    // Builds the block of an event prop.
    using MakeEventBlock = std::function<ZPRPropBlock<Target>(const std::string& propName, const ZPRPropEventContext<Target>& context)>;
    // A custom setter: (manager, the script's value with null for absent, target, pristine target
    // of the component or null). Shadow targets get no pristine target.
    using CustomSetter = std::function<void(ZPRViewManager& manager, const dynamic& value, Target& target, Target* defaultTarget)>;

    std::string name;
    std::string typeName;
    // Where the value lands, dot-separated from the target; kZPRCustomKeyPath for a custom setter.
    std::string keyPath;
    MakeBlock makeBlock;
    MakeEventBlock makeEventBlock;
    CustomSetter customSetter;

    bool isCustom() const { return keyPath == kZPRCustomKeyPath; }
    bool isEvent() const { return ZPRIsEventType(typeName); }
};

namespace detail {

// The concrete target a declaration's callables take, or null when the target is of another class
// (it does not answer that getter or setter).
template <typename Concrete, typename Target>
Concrete* asConcrete(Target* target)
{
    if constexpr (std::is_same_v<Concrete, Target>)
        return target;
    else
        return dynamic_cast<Concrete*>(target);
}

} // namespace detail

// A prop whose value is converted to Value and set through a key path of a Concrete target.
// get reads the current value (for the default slot); set stores a value. Value must be the
// result type of the conversion typeName names.
template <typename Target, typename Concrete, typename Value, typename Get, typename Set>
ZPRPropDeclaration<Target> ZPRKeyPathProp(std::string name, std::string typeName, std::string keyPath, Get get, Set set)
{
    ZPRPropDeclaration<Target> declaration;
    declaration.name = std::move(name);
    declaration.typeName = std::move(typeName);
    declaration.keyPath = keyPath.empty() ? declaration.name : std::move(keyPath);
    declaration.makeBlock = [get, set](const ZPRConverter& converter) -> ZPRPropBlock<Target> {
        if (!converter.produces<Value>())
            return nullptr;
        // Filled once, on the first present value for any target of the component.
        auto slot = std::make_shared<std::optional<Value>>();
        return [converter, slot, get, set](const std::shared_ptr<Target>& target, const dynamic& value) {
            if (!target)
                return;
            Concrete* concrete = detail::asConcrete<Concrete>(target.get());
            if (!value.isNull()) {
                if (!slot->has_value())
                    *slot = concrete ? Value(get(*concrete)) : Value {};
                if (concrete)
                    set(*concrete, converter.convert<Value>(value));
            } else if (slot->has_value() && concrete) {
                set(*concrete, **slot);
            }
        };
    };
    return declaration;
}

// The same for a prop whose key path is its own name on Concrete.
template <typename Target, typename Concrete, typename Value, typename Get, typename Set>
ZPRPropDeclaration<Target> ZPRKeyPathProp(std::string name, std::string typeName, Get get, Set set)
{
    return ZPRKeyPathProp<Target, Concrete, Value>(std::move(name), std::move(typeName), std::string(), std::move(get), std::move(set));
}

// An event prop: a true value gives the target a handler that holds it weakly and sends
// (prop name, the target's tag, body) through the component; any other value clears the handler.
// set takes the handler (empty to clear).
template <typename Target, typename Concrete, typename Set>
ZPRPropDeclaration<Target> ZPREventProp(std::string name, std::string_view eventType, std::string keyPath, Set set)
{
    ZPRPropDeclaration<Target> declaration;
    declaration.name = std::move(name);
    declaration.typeName = std::string(eventType);
    declaration.keyPath = keyPath.empty() ? declaration.name : std::move(keyPath);
    declaration.makeEventBlock = [set](const std::string& propName, const ZPRPropEventContext<Target>& context) -> ZPRPropBlock<Target> {
        return [set, propName, context](const std::shared_ptr<Target>& target, const dynamic& value) {
            if (!target)
                return;
            Concrete* concrete = detail::asConcrete<Concrete>(target.get());
            if (!concrete)
                return;
            if (!ZPRConvert::BOOL(value)) {
                set(*concrete, ZPRDirectEventBlock());
                return;
            }
            std::weak_ptr<Target> weakTarget = target;
            set(*concrete, ZPRDirectEventBlock([weakTarget, propName, context](const dynamic& body) {
                std::shared_ptr<Target> strongTarget = weakTarget.lock();
                if (!strongTarget)
                    return;
                context.send(propName, context.tagOf(*strongTarget), body);
            }));
        };
    };
    return declaration;
}

// A prop its manager sets itself; the setter gets the script's value (null for absent).
template <typename Target>
ZPRPropDeclaration<Target> ZPRCustomProp(std::string name, std::string typeName, typename ZPRPropDeclaration<Target>::CustomSetter setter)
{
    ZPRPropDeclaration<Target> declaration;
    declaration.name = std::move(name);
    declaration.typeName = std::move(typeName);
    declaration.keyPath = std::string(kZPRCustomKeyPath);
    declaration.customSetter = std::move(setter);
    return declaration;
}

// A custom prop that is accepted and does nothing natively (declared so the script may pass it).
template <typename Target>
ZPRPropDeclaration<Target> ZPRIgnoredProp(std::string name, std::string typeName)
{
    return ZPRCustomProp<Target>(std::move(name), std::move(typeName), [](ZPRViewManager&, const dynamic&, Target&, Target*) {});
}

template <typename Target>
using ZPRPropDeclarations = std::vector<ZPRPropDeclaration<Target>>;

// The declaration of that name in a manager class's own table, or null.
template <typename Target>
const ZPRPropDeclaration<Target>* ZPRFindPropDeclaration(const ZPRPropDeclarations<Target>& declarations, std::string_view name)
{
    for (const auto& declaration : declarations) {
        if (declaration.name == name)
            return &declaration;
    }
    return nullptr;
}

} // namespace zephra
