#pragma once

// A runtime that forwards every operation to another runtime, with a hook around each one.
// Handles made through the decorator are the inner runtime's own (they share pointer values), so
// values pass freely between the two. Host objects and host functions handed to the decorator are
// wrapped, so that when the script calls them they receive the decorator as their runtime and
// every use they make of it passes through the hook too.
//
// Threading: that of the inner runtime.

#include "ZephraCommon/jsi/jsi/jsi.h"

namespace zephra::jsi {

class RuntimeDecorator : public Runtime {
public:
    Runtime& plain() { return m_plain; }
    const Runtime& plain() const { return m_plain; }

    Value evaluateJavaScript(const std::shared_ptr<const Buffer>&, const std::string& sourceURL) override;
    std::shared_ptr<const PreparedJavaScript> prepareJavaScript(const std::shared_ptr<const Buffer>&, std::string sourceURL) override;
    Value evaluatePreparedJavaScript(const std::shared_ptr<const PreparedJavaScript>&) override;
    bool drainMicrotasks(int maxMicrotasksHint = -1) override;
    Object global() override;
    std::string description() override;
    bool isInspectable() override;
    Instrumentation& instrumentation() override;

protected:
    explicit RuntimeDecorator(Runtime& plain)
        : m_plain(plain)
    {
    }

    // Run around every forwarded operation, also when it throws. Calls nest.
    virtual void enter() const { }
    virtual void leave() const { }

    PointerValue* cloneSymbol(const PointerValue*) override;
    PointerValue* cloneBigInt(const PointerValue*) override;
    PointerValue* cloneString(const PointerValue*) override;
    PointerValue* cloneObject(const PointerValue*) override;
    PointerValue* clonePropNameID(const PointerValue*) override;

    PropNameID createPropNameIDFromAscii(const char*, size_t) override;
    PropNameID createPropNameIDFromUtf8(const uint8_t*, size_t) override;
    PropNameID createPropNameIDFromString(const String&) override;
    PropNameID createPropNameIDFromSymbol(const Symbol&) override;
    std::string utf8(const PropNameID&) override;
    bool compare(const PropNameID&, const PropNameID&) override;

    std::string symbolToString(const Symbol&) override;

    BigInt createBigIntFromInt64(int64_t) override;
    BigInt createBigIntFromUint64(uint64_t) override;
    bool bigintIsInt64(const BigInt&) override;
    bool bigintIsUint64(const BigInt&) override;
    uint64_t truncate(const BigInt&) override;
    String bigintToString(const BigInt&, int radix) override;

    String createStringFromAscii(const char*, size_t) override;
    String createStringFromUtf8(const uint8_t*, size_t) override;
    std::string utf8(const String&) override;

    Value createValueFromJsonUtf8(const uint8_t*, size_t) override;

    Object createObject() override;
    Object createObject(std::shared_ptr<HostObject>) override;
    std::shared_ptr<HostObject> getHostObject(const Object&) override;
    HostFunctionType& getHostFunction(const Function&) override;

    Value getProperty(const Object&, const PropNameID&) override;
    Value getProperty(const Object&, const String&) override;
    bool hasProperty(const Object&, const PropNameID&) override;
    bool hasProperty(const Object&, const String&) override;
    void setPropertyValue(const Object&, const PropNameID&, const Value&) override;
    void setPropertyValue(const Object&, const String&, const Value&) override;
    void createDataProperty(const Object&, const PropNameID&, const Value&) override;

    bool isArray(const Object&) const override;
    bool isArrayBuffer(const Object&) const override;
    bool isFunction(const Object&) const override;
    bool isHostObject(const Object&) const override;
    bool isHostFunction(const Function&) const override;
    Array getPropertyNames(const Object&) override;

    Array createArray(size_t length) override;
    ArrayBuffer createArrayBuffer(std::shared_ptr<MutableBuffer>) override;
    size_t size(const Array&) override;
    size_t size(const ArrayBuffer&) override;
    uint8_t* data(const ArrayBuffer&) override;
    Value getValueAtIndex(const Array&, size_t index) override;
    void setValueAtIndexImpl(const Array&, size_t index, const Value&) override;

    Function createFunctionFromHostFunction(const PropNameID& name, unsigned int paramCount, HostFunctionType) override;
    Value call(const Function&, const Value& thisValue, const Value* arguments, size_t count) override;
    Value callAsConstructor(const Function&, const Value* arguments, size_t count) override;

    ScopeState* pushScope() override;
    void popScope(ScopeState*) override;

    bool strictEquals(const Symbol&, const Symbol&) const override;
    bool strictEquals(const BigInt&, const BigInt&) const override;
    bool strictEquals(const String&, const String&) const override;
    bool strictEquals(const Object&, const Object&) const override;
    bool instanceOf(const Object&, const Function&) override;

private:
    // enter() now, leave() at scope exit.
    class Around {
    public:
        explicit Around(const RuntimeDecorator& decorator)
            : m_decorator(decorator)
        {
            m_decorator.enter();
        }
        ~Around() { m_decorator.leave(); }
        Around(const Around&) = delete;
        Around& operator=(const Around&) = delete;

    private:
        const RuntimeDecorator& m_decorator;
    };

    Runtime& m_plain;
};

// The engine's host object, wrapped so that it is called with the decorated runtime.
class DecoratedHostObject final : public HostObject {
public:
    DecoratedHostObject(Runtime& decorated, std::shared_ptr<HostObject> plain)
        : m_decorated(decorated)
        , m_plain(std::move(plain))
    {
    }
    ~DecoratedHostObject() override;

    Value get(Runtime&, const PropNameID& name) override { return m_plain->get(m_decorated, name); }
    void set(Runtime&, const PropNameID& name, const Value& value) override { m_plain->set(m_decorated, name, value); }
    std::vector<PropNameID> getPropertyNames(Runtime&) override { return m_plain->getPropertyNames(m_decorated); }

    const std::shared_ptr<HostObject>& plainHostObject() const { return m_plain; }

private:
    Runtime& m_decorated;
    std::shared_ptr<HostObject> m_plain;
};

// The engine's host function, wrapped so that it is called with the decorated runtime.
class DecoratedHostFunction {
public:
    DecoratedHostFunction(Runtime& decorated, HostFunctionType plain)
        : m_decorated(&decorated)
        , m_plain(std::move(plain))
    {
    }

    Value operator()(Runtime&, const Value& thisValue, const Value* arguments, size_t count) { return m_plain(*m_decorated, thisValue, arguments, count); }

    HostFunctionType& plainHostFunction() { return m_plain; }

private:
    Runtime* m_decorated;
    HostFunctionType m_plain;
};

// A decorator whose hook is an object with before() and after(), such as a reentrancy check.
template <typename With>
class WithRuntimeDecorator : public RuntimeDecorator {
public:
    WithRuntimeDecorator(Runtime& plain, With& with)
        : RuntimeDecorator(plain)
        , m_with(with)
    {
    }

protected:
    void enter() const override { m_with.before(); }
    void leave() const override { m_with.after(); }

private:
    With& m_with;
};

} // namespace zephra::jsi
