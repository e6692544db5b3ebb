#pragma once

// The reusable call object of one exported method: one storage slot per parameter, filled by an
// argument handler that the method prepares from the parameter's declared type name, then passed
// to the member function. This is the typed stand-in for a dynamic message call: the declared type
// name picks the conversion, the member function's parameter type decides how its result is
// stored (numbers of any width or enumeration, optional or plain objects, callables, typed
// argument structures).
//
// Threading: a call object belongs to one method object and is used by one thread at a time (the
// module's method queue, or the JavaScript thread for synchronous methods).

#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/Conversions/ZPRManagedPointer.h"
#include "Zephra/Base/Conversions/ZPRNumberCast.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPRErrorObjects.h"
#include "Zephra/Base/NativeModules/ZPRModuleHost.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zephra {

class ZPRBridgeModule;

template <typename>
struct ZPRMemberFunctionTraits;

template <typename C, typename R, typename... Parameters>
struct ZPRMemberFunctionTraits<R (C::*)(Parameters...)> {
    using Class = C;
    using Result = R;
    using ParameterTuple = std::tuple<Parameters...>;
    static constexpr size_t arity = sizeof...(Parameters);
};

template <typename C, typename R, typename... Parameters>
struct ZPRMemberFunctionTraits<R (C::*)(Parameters...) noexcept> : ZPRMemberFunctionTraits<R (C::*)(Parameters...)> {
};

// What a handler needs besides the value: the bridge that callbacks report to.
struct ZPRArgumentContext {
    std::weak_ptr<ZPRModuleHost> bridge;
};

enum class ZPRPrepareResult {
    Ready,
    // A conversion exists under the type name but its result cannot be stored in the parameter.
    Unsupported,
    // No conversion and no callable of that name.
    Unknown,
};

class ZPRMethodCall {
public:
    virtual ~ZPRMethodCall() = default;

    virtual size_t parameterCount() const = 0;
    // Makes the handler of the parameter from its declared (normalised) type name.
    virtual ZPRPrepareResult prepareArgument(size_t index, const std::string& typeName) = 0;
    virtual bool isPrepared(size_t index) const = 0;
    // Runs the handler of the parameter, which may take the value over (its strings, arrays and
    // objects move into the slot); false, with a reason, when the value is refused.
    virtual bool setArgument(size_t index, const ZPRArgumentContext& context, dynamic&& value, std::string& reason) = 0;
    // Calls the member function on the module with the stored arguments; the result (null for
    // none). False when the module is not of the method's class.
    virtual bool invoke(ZPRBridgeModule& module, dynamic& result) = 0;
    // Drops the objects and callables of the last call.
    virtual void releaseArguments() = 0;
};

namespace detail {

template <typename T>
struct IsOptional : std::false_type {
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
};

template <typename T>
inline constexpr bool isTypedArgument = std::is_base_of_v<ZPRTypedArgument, T>;

template <typename Parameter>
using SlotOf = std::conditional_t<isTypedArgument<std::remove_cvref_t<Parameter>>, std::shared_ptr<std::remove_cvref_t<Parameter>>,
    std::remove_cvref_t<Parameter>>;

template <typename Slot>
using StoreFunction = void (*)(const ZPRConverter&, const dynamic&, Slot&);

template <typename Slot, typename Candidate, typename... Rest>
StoreFunction<Slot> numericStore(const ZPRConverter& converter)
{
    if (converter.produces<Candidate>())
        return [](const ZPRConverter& c, const dynamic& value, Slot& slot) { slot = ZPRNumberCast<Slot>(c.convert<Candidate>(value)); };
    if constexpr (sizeof...(Rest) > 0)
        return numericStore<Slot, Rest...>(converter);
    else
        return nullptr;
}

// How a conversion's result goes into a slot, or null when it cannot.
template <typename Slot>
StoreFunction<Slot> storeFor(const ZPRConverter& converter)
{
    if (converter.produces<Slot>())
        return [](const ZPRConverter& c, const dynamic& value, Slot& slot) { slot = c.convert<Slot>(value); };
    if constexpr (IsOptional<Slot>::value) {
        using Value = typename Slot::value_type;
        if (converter.produces<Value>())
            return [](const ZPRConverter& c, const dynamic& value, Slot& slot) { slot = c.convert<Value>(value); };
    } else {
        // A nil result leaves a plain parameter at its empty value.
        if (converter.produces<std::optional<Slot>>())
            return [](const ZPRConverter& c, const dynamic& value, Slot& slot) {
                slot = c.convert<std::optional<Slot>>(value).value_or(Slot {});
            };
        if constexpr (std::is_arithmetic_v<Slot> || std::is_enum_v<Slot>)
            return numericStore<Slot, bool, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, float, double>(converter);
    }
    return nullptr;
}

// The declared types whose engine conversion hands a value of one kind on unchanged: "id" any
// value, "NSDictionary" an object, "NSArray" an array, "NSString" a string (as text). Such a
// value skips the conversion, so one registered in place of these (of the same result type) is
// asked only about values of other kinds.
enum class PassedKind {
    None,
    Any,
    Object,
    Array,
    String,
};
PassedKind passedKindOf(std::string_view typeName);

template <typename Slot>
using TakeFunction = bool (*)(dynamic&, Slot&);

template <typename Slot, typename Value>
inline constexpr bool holds = std::is_same_v<Slot, Value> || std::is_same_v<Slot, std::optional<Value>>;

// How a slot takes over a value its conversion would only copy (the arguments of a call are not
// needed after it: a batch's view properties then move instead of being copied). The function
// answers false, leaving the value alone, for a value of another kind, which goes through the
// conversion as usual (and is logged there). Null when the type and the slot allow no taking.
template <typename Slot>
TakeFunction<Slot> takeFor(const ZPRConverter& converter, PassedKind kind)
{
    if constexpr (holds<Slot, dynamic>) {
        if (!converter.produces<dynamic>())
            return nullptr;
        switch (kind) {
        case PassedKind::Any:
            return [](dynamic& value, Slot& slot) {
                slot = std::move(value);
                return true;
            };
        case PassedKind::Object:
            return [](dynamic& value, Slot& slot) {
                if (!value.isObject())
                    return false;
                slot = std::move(value);
                return true;
            };
        case PassedKind::Array:
            return [](dynamic& value, Slot& slot) {
                if (!value.isArray())
                    return false;
                slot = std::move(value);
                return true;
            };
        default:
            return nullptr;
        }
    } else if constexpr (holds<Slot, std::string>) {
        if (kind != PassedKind::String || !converter.produces<std::optional<std::string>>())
            return nullptr;
        return [](dynamic& value, Slot& slot) {
            if (!value.isString())
                return false;
            slot = std::move(value.getString());
            return true;
        };
    } else {
        return nullptr;
    }
}

// The script passes a callback as its numeric id: a finite, non-negative integer.
std::optional<int64_t> callbackId(const dynamic& value, std::string& reason);

// Where the calls of a callback or promise block go: the callback id the script passed, sent
// through the bridge while it lives. The arguments are made only when the bridge is still there.
struct CallbackTarget {
    std::weak_ptr<ZPRModuleHost> bridge;
    int64_t id;

    template <typename MakeArguments>
    void send(MakeArguments&& makeArguments) const
    {
        if (auto host = bridge.lock())
            host->enqueueCallback(id, std::forward<MakeArguments>(makeArguments)());
    }
};

// The declared type name of each block a method can receive for a callback id.
template <typename Block>
constexpr std::string_view callbackTypeName()
{
    if constexpr (std::is_same_v<Block, ZPRResponseSenderBlock>)
        return "ZPRResponseSenderBlock";
    else if constexpr (std::is_same_v<Block, ZPRResponseErrorBlock>)
        return "ZPRResponseErrorBlock";
    else if constexpr (std::is_same_v<Block, ZPRPromiseResolveBlock>)
        return "ZPRPromiseResolveBlock";
    else {
        static_assert(std::is_same_v<Block, ZPRPromiseRejectBlock>, "not a callback block type");
        return "ZPRPromiseRejectBlock";
    }
}

// Stores in the slot the block for a target, which turns what the method passes into the
// callback's arguments.
void setCallbackBlock(ZPRResponseSenderBlock& slot, CallbackTarget target);
void setCallbackBlock(ZPRResponseErrorBlock& slot, CallbackTarget target);
void setCallbackBlock(ZPRPromiseResolveBlock& slot, CallbackTarget target);
void setCallbackBlock(ZPRPromiseRejectBlock& slot, CallbackTarget target);

template <typename Result>
dynamic resultToDynamic(Result&& result)
{
    using Value = std::remove_cvref_t<Result>;
    if constexpr (IsOptional<Value>::value)
        return result ? resultToDynamic(*std::forward<Result>(result)) : dynamic(nullptr);
    else if constexpr (std::is_enum_v<Value>)
        return dynamic(static_cast<int64_t>(result));
    else
        return dynamic(std::forward<Result>(result));
}

} // namespace detail

template <auto Method>
class ZPRTypedMethodCall final : public ZPRMethodCall {
    using Traits = ZPRMemberFunctionTraits<decltype(Method)>;
    using Class = typename Traits::Class;
    using Parameters = typename Traits::ParameterTuple;
    static constexpr size_t kCount = Traits::arity;
    template <size_t I>
    using Parameter = std::tuple_element_t<I, Parameters>;
    template <size_t I>
    using ParameterValue = std::remove_cvref_t<Parameter<I>>;
    template <size_t I>
    using Slot = detail::SlotOf<Parameter<I>>;
    using Handler = std::function<bool(const ZPRArgumentContext&, dynamic&&, std::string&)>;

public:
    size_t parameterCount() const override { return kCount; }

    ZPRPrepareResult prepareArgument(size_t index, const std::string& typeName) override
    {
        if constexpr (kCount == 0) {
            return ZPRPrepareResult::Unsupported;
        } else {
            static constexpr auto kPrepare = []<size_t... Is>(std::index_sequence<Is...>)
            {
                return std::array<ZPRPrepareResult (ZPRTypedMethodCall::*)(const std::string&), kCount> { &ZPRTypedMethodCall::prepareAt<Is>... };
            }
            (std::make_index_sequence<kCount>());
            return index < kCount ? (this->*kPrepare[index])(typeName) : ZPRPrepareResult::Unsupported;
        }
    }

    bool isPrepared(size_t index) const override { return index < kCount && m_handlers[index]; }

    bool setArgument(size_t index, const ZPRArgumentContext& context, dynamic&& value, std::string& reason) override
    {
        if (index >= kCount || !m_handlers[index]) {
            reason = "the parameter has no conversion";
            return false;
        }
        return m_handlers[index](context, std::move(value), reason);
    }

    bool invoke(ZPRBridgeModule& module, dynamic& result) override
    {
        auto* target = dynamic_cast<Class*>(&module);
        if (!target)
            return false;
        result = callWith(*target, std::make_index_sequence<kCount>());
        return true;
    }

    void releaseArguments() override
    {
        std::apply([](auto&... slots) { ((slots = std::remove_cvref_t<decltype(slots)> {}), ...); }, m_slots);
    }

private:
    template <size_t... Is>
    dynamic callWith(Class& target, std::index_sequence<Is...>)
    {
        if constexpr (std::is_void_v<typename Traits::Result>) {
            (target.*Method)(argument<Is>()...);
            return nullptr;
        } else {
            return detail::resultToDynamic((target.*Method)(argument<Is>()...));
        }
    }

    template <size_t I>
    Parameter<I> argument()
    {
        auto& slot = std::get<I>(m_slots);
        using Value = std::remove_cvref_t<Parameter<I>>;
        if constexpr (detail::isTypedArgument<Value>) {
            if (!slot)
                slot = std::make_shared<Value>();
            return static_cast<Parameter<I>>(*slot);
        } else if constexpr (std::is_lvalue_reference_v<Parameter<I>>) {
            return slot;
        } else {
            return std::move(slot);
        }
    }

    // Makes the handler of parameter I from its declared type name, trying in turn a registered
    // conversion, a callback or promise block, and a typed argument structure.
    template <size_t I>
    ZPRPrepareResult prepareAt(const std::string& typeName)
    {
        if (auto converter = ZPRConverterNamed(typeName + ":"))
            return prepareConversion<I>(std::move(converter), detail::passedKindOf(typeName));
        if (auto result = prepareCallback<I, ZPRResponseSenderBlock, ZPRResponseErrorBlock, ZPRPromiseResolveBlock, ZPRPromiseRejectBlock>(typeName))
            return *result;
        if (typeName.starts_with("JS::"))
            return prepareTypedArgument<I>(typeName);
        return ZPRPrepareResult::Unknown;
    }

    // A registered conversion, its result stored in the slot as the parameter's type allows.
    template <size_t I>
    ZPRPrepareResult prepareConversion(std::shared_ptr<const ZPRConverter> converter, [[maybe_unused]] detail::PassedKind kind)
    {
        if constexpr (detail::isTypedArgument<ParameterValue<I>>) {
            return ZPRPrepareResult::Unsupported;
        } else {
            auto store = detail::storeFor<Slot<I>>(*converter);
            if (!store)
                return ZPRPrepareResult::Unsupported;
            auto take = detail::takeFor<Slot<I>>(*converter, kind);
            m_handlers[I] = [&slot = std::get<I>(m_slots), converter, store, take](const ZPRArgumentContext&, dynamic&& value, std::string&) {
                if (!take || !take(value, slot))
                    store(*converter, value, slot);
                return true;
            };
            return ZPRPrepareResult::Ready;
        }
    }

    // A callback or promise parameter: the script passes a callback id and the method receives a
    // block that reports to it. None when the type name is none of the blocks'.
    template <size_t I, typename Block, typename... OtherBlocks>
    std::optional<ZPRPrepareResult> prepareCallback(const std::string& typeName)
    {
        if (typeName != detail::callbackTypeName<Block>()) {
            if constexpr (sizeof...(OtherBlocks) > 0)
                return prepareCallback<I, OtherBlocks...>(typeName);
            else
                return std::nullopt;
        }
        if constexpr (!std::is_same_v<Slot<I>, Block>) {
            return ZPRPrepareResult::Unsupported;
        } else {
            m_handlers[I] = [&slot = std::get<I>(m_slots)](const ZPRArgumentContext& context, dynamic&& value, std::string& reason) {
                auto id = detail::callbackId(value, reason);
                if (!id)
                    return false;
                detail::setCallbackBlock(slot, detail::CallbackTarget { context.bridge, *id });
                return true;
            };
            return ZPRPrepareResult::Ready;
        }
    }

    // A typed argument structure ("JS::Module::Name"), made by the conversion registered with each
    // "::" as "_" ("JS_Module_Name:").
    template <size_t I>
    ZPRPrepareResult prepareTypedArgument(const std::string& typeName)
    {
        using Value = ParameterValue<I>;
        std::string name = typeName;
        for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at))
            name.replace(at, 2, "_");
        auto converter = ZPRConverterNamed(name + ":");
        if (!converter)
            return ZPRPrepareResult::Unknown;
        if constexpr (detail::isTypedArgument<Value>) {
            if (!converter->produces<ZPRManagedPointer>())
                return ZPRPrepareResult::Unsupported;
            m_handlers[I] = [&slot = std::get<I>(m_slots), converter](const ZPRArgumentContext&, dynamic&& value, std::string& reason) {
                ZPRManagedPointer pointer = converter->convert<ZPRManagedPointer>(value);
                if (pointer.type() != typeid(Value) || !pointer.voidPointer()) {
                    reason = "the structure conversion made another type";
                    return false;
                }
                slot = std::static_pointer_cast<Value>(pointer.pointer());
                return true;
            };
            return ZPRPrepareResult::Ready;
        }
        return ZPRPrepareResult::Unsupported;
    }

    template <size_t... Is>
    static auto slotsTuple(std::index_sequence<Is...>) -> std::tuple<Slot<Is>...>;

    decltype(slotsTuple(std::make_index_sequence<kCount>())) m_slots;
    std::array<Handler, kCount> m_handlers;
};

} // namespace zephra
