#pragma once

// The script runtime interface: an abstract runtime and move-only handles to the values that live
// inside it. Nothing above this interface knows which engine runs the script.
//
// Threading: a runtime and every handle into it belong to the thread that uses the runtime (the
// JavaScript thread). Handles must be destroyed before their runtime.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zephra::jsi {

class Runtime;
class Pointer;
class PropNameID;
class Symbol;
class BigInt;
class String;
class Object;
class Array;
class ArrayBuffer;
class Function;
class Value;
class Instrumentation;
class Scope;
class JSError;

// Bytes handed to the runtime. data() stays valid and unchanged for the buffer's life.
class Buffer {
public:
    virtual ~Buffer();
    virtual size_t size() const = 0;
    virtual const uint8_t* data() const = 0;
};

// Owns a string and serves its bytes: script text made at run time.
class StringBuffer final : public Buffer {
public:
    explicit StringBuffer(std::string text)
        : m_text(std::move(text))
    {
    }
    size_t size() const override { return m_text.size(); }
    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(m_text.data()); }

private:
    std::string m_text;
};

// Serves the bytes of a big string (any type with c_str() and size(), such as a loaded bundle
// file) in place, so that a whole bundle is never copied. The buffer owns the big string.
class BigStringBuffer final : public Buffer {
public:
    template <typename BigString>
    explicit BigStringBuffer(std::unique_ptr<const BigString> bigString)
        : m_data(reinterpret_cast<const uint8_t*>(bigString->c_str()))
        , m_size(bigString->size())
        , m_owner(std::shared_ptr<const BigString>(std::move(bigString)))
    {
    }
    size_t size() const override { return m_size; }
    const uint8_t* data() const override { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
    std::shared_ptr<const void> m_owner;
};

// Writable bytes that a runtime may expose to the script as an ArrayBuffer without copying.
class MutableBuffer {
public:
    virtual ~MutableBuffer();
    virtual size_t size() const = 0;
    virtual uint8_t* data() = 0;
};

// A script compiled ahead of evaluation, in the runtime's own form. Only the runtime that made it
// (or one of the same engine build) can evaluate it.
class PreparedJavaScript {
protected:
    PreparedJavaScript() = default;

public:
    virtual ~PreparedJavaScript();
};

// Base of the interface's errors.
class JSIException : public std::exception {
public:
    JSIException() = default;
    explicit JSIException(std::string what)
        : m_what(std::move(what))
    {
    }
    const char* what() const noexcept override { return m_what.c_str(); }
    ~JSIException() override;

protected:
    std::string m_what;
};

// A native-side failure reported across the interface.
class JSINativeException : public JSIException {
public:
    explicit JSINativeException(std::string what)
        : JSIException(std::move(what))
    {
    }
    ~JSINativeException() override;
};

// A native function the script can call: (runtime, this, arguments, count) -> result.
using HostFunctionType = std::function<Value(Runtime&, const Value& thisValue, const Value* arguments, size_t count)>;

// A native object that the script sees as an object. The runtime keeps it alive while script
// objects refer to it; it is destroyed on the runtime's thread.
class HostObject {
public:
    virtual ~HostObject();
    // The default get answers undefined; the default set throws a script TypeError.
    virtual Value get(Runtime&, const PropNameID& name);
    virtual void set(Runtime&, const PropNameID& name, const Value& value);
    // The default has no names.
    virtual std::vector<PropNameID> getPropertyNames(Runtime&);
};

// The runtime's heap facet.
class Instrumentation {
public:
    virtual ~Instrumentation();
    // Collects garbage now; cause names why, for logs.
    virtual void collectGarbage(std::string cause) = 0;
    // Heap figures by name, in bytes or counts.
    virtual std::vector<std::pair<std::string, int64_t>> heapInfo() = 0;
};

// A script runtime. See the file comment for threading.
class Runtime {
public:
    virtual ~Runtime();

    // Evaluates script text, or bytes prepared by a runtime of the same engine build, under the
    // source URL; returns the completion value. Script errors throw JSError.
    virtual Value evaluateJavaScript(const std::shared_ptr<const Buffer>& buffer, const std::string& sourceURL) = 0;
    virtual std::shared_ptr<const PreparedJavaScript> prepareJavaScript(const std::shared_ptr<const Buffer>& buffer, std::string sourceURL) = 0;
    virtual Value evaluatePreparedJavaScript(const std::shared_ptr<const PreparedJavaScript>& prepared) = 0;

    // Runs queued microtasks in order, also those queued meanwhile, until the queue is empty or
    // about maxMicrotasksHint of them have run (-1: no limit). Returns whether the queue is empty.
    // A job that throws is consumed and its error thrown as JSError; the rest stay queued.
    virtual bool drainMicrotasks(int maxMicrotasksHint = -1) = 0;

    virtual Object global() = 0;
    virtual std::string description() = 0;
    virtual bool isInspectable() = 0;
    virtual Instrumentation& instrumentation();

protected:
    friend class Pointer;
    friend class PropNameID;
    friend class Symbol;
    friend class BigInt;
    friend class String;
    friend class Object;
    friend class Array;
    friend class ArrayBuffer;
    friend class Function;
    friend class Value;
    friend class Scope;
    friend class JSError;
    friend class RuntimeDecorator;

    // What a handle refers to, owned by the runtime's implementation. invalidate() releases it.
    struct PointerValue {
        virtual void invalidate() noexcept = 0;

    protected:
        virtual ~PointerValue() = default;
    };

    virtual PointerValue* cloneSymbol(const PointerValue*) = 0;
    virtual PointerValue* cloneBigInt(const PointerValue*) = 0;
    virtual PointerValue* cloneString(const PointerValue*) = 0;
    virtual PointerValue* cloneObject(const PointerValue*) = 0;
    virtual PointerValue* clonePropNameID(const PointerValue*) = 0;

    virtual PropNameID createPropNameIDFromAscii(const char* text, size_t length) = 0;
    virtual PropNameID createPropNameIDFromUtf8(const uint8_t* utf8, size_t length) = 0;
    virtual PropNameID createPropNameIDFromString(const String&) = 0;
    virtual PropNameID createPropNameIDFromSymbol(const Symbol&) = 0;
    virtual std::string utf8(const PropNameID&) = 0;
    virtual bool compare(const PropNameID&, const PropNameID&) = 0;

    virtual std::string symbolToString(const Symbol&) = 0;

    virtual BigInt createBigIntFromInt64(int64_t) = 0;
    virtual BigInt createBigIntFromUint64(uint64_t) = 0;
    virtual bool bigintIsInt64(const BigInt&) = 0;
    virtual bool bigintIsUint64(const BigInt&) = 0;
    virtual uint64_t truncate(const BigInt&) = 0;
    virtual String bigintToString(const BigInt&, int radix) = 0;

    virtual String createStringFromAscii(const char* text, size_t length) = 0;
    virtual String createStringFromUtf8(const uint8_t* utf8, size_t length) = 0;
    virtual std::string utf8(const String&) = 0;

    // Parses JSON text into a value; malformed text throws JSError.
    virtual Value createValueFromJsonUtf8(const uint8_t* json, size_t length);

    virtual Object createObject() = 0;
    virtual Object createObject(std::shared_ptr<HostObject>) = 0;
    virtual std::shared_ptr<HostObject> getHostObject(const Object&) = 0;
    virtual HostFunctionType& getHostFunction(const Function&) = 0;

    virtual Value getProperty(const Object&, const PropNameID& name) = 0;
    virtual Value getProperty(const Object&, const String& name) = 0;
    virtual bool hasProperty(const Object&, const PropNameID& name) = 0;
    virtual bool hasProperty(const Object&, const String& name) = 0;
    virtual void setPropertyValue(const Object&, const PropNameID& name, const Value& value) = 0;
    virtual void setPropertyValue(const Object&, const String& name, const Value& value) = 0;
    // Defines an own, enumerable, writable, configurable data property (never runs a setter and
    // never changes the prototype, also for the name "__proto__").
    virtual void createDataProperty(const Object&, const PropNameID& name, const Value& value) = 0;

    virtual bool isArray(const Object&) const = 0;
    virtual bool isArrayBuffer(const Object&) const = 0;
    virtual bool isFunction(const Object&) const = 0;
    virtual bool isHostObject(const Object&) const = 0;
    virtual bool isHostFunction(const Function&) const = 0;
    // The object's own enumerable string-keyed property names, in the script's order.
    virtual Array getPropertyNames(const Object&) = 0;

    virtual Array createArray(size_t length) = 0;
    virtual ArrayBuffer createArrayBuffer(std::shared_ptr<MutableBuffer> buffer) = 0;
    virtual size_t size(const Array&) = 0;
    virtual size_t size(const ArrayBuffer&) = 0;
    virtual uint8_t* data(const ArrayBuffer&) = 0;
    virtual Value getValueAtIndex(const Array&, size_t index) = 0;
    virtual void setValueAtIndexImpl(const Array&, size_t index, const Value& value) = 0;

    virtual Function createFunctionFromHostFunction(const PropNameID& name, unsigned int paramCount, HostFunctionType function) = 0;
    virtual Value call(const Function&, const Value& thisValue, const Value* arguments, size_t count) = 0;
    virtual Value callAsConstructor(const Function&, const Value* arguments, size_t count) = 0;

    // Handle scopes: the runtime may release handles made inside a scope when it ends.
    struct ScopeState;
    virtual ScopeState* pushScope();
    virtual void popScope(ScopeState*);

    virtual bool strictEquals(const Symbol&, const Symbol&) const = 0;
    virtual bool strictEquals(const BigInt&, const BigInt&) const = 0;
    virtual bool strictEquals(const String&, const String&) const = 0;
    virtual bool strictEquals(const Object&, const Object&) const = 0;

    virtual bool instanceOf(const Object&, const Function&) = 0;

    // For implementations: build a handle from a pointer value, or read one.
    template <typename T>
    static T make(PointerValue* pointer);
    static const PointerValue* getPointerValue(const Pointer&);
    static const PointerValue* getPointerValue(const Value&);
};

// A handle holding one runtime reference. Movable, not copyable; releases on destruction.
class Pointer {
protected:
    Pointer(Pointer&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    ~Pointer()
    {
        if (m_pointer)
            m_pointer->invalidate();
    }
    Pointer& operator=(Pointer&& other) noexcept;

    explicit Pointer(Runtime::PointerValue* pointer)
        : m_pointer(pointer)
    {
    }

    friend class Runtime;
    friend class Value;

    Runtime::PointerValue* m_pointer;
};

// A property name.
class PropNameID : public Pointer {
    friend class Runtime;
    friend class Value;
    explicit PropNameID(Runtime::PointerValue* pointer)
        : Pointer(pointer)
    {
    }

public:
    PropNameID(Runtime& runtime, const PropNameID& other)
        : Pointer(runtime.clonePropNameID(other.m_pointer))
    {
    }
    PropNameID(PropNameID&&) = default;
    PropNameID& operator=(PropNameID&&) = default;

    static PropNameID forAscii(Runtime& runtime, const char* text, size_t length) { return runtime.createPropNameIDFromAscii(text, length); }
    static PropNameID forAscii(Runtime& runtime, const char* text) { return forAscii(runtime, text, std::char_traits<char>::length(text)); }
    static PropNameID forAscii(Runtime& runtime, const std::string& text) { return forAscii(runtime, text.data(), text.size()); }
    static PropNameID forUtf8(Runtime& runtime, const uint8_t* utf8, size_t length) { return runtime.createPropNameIDFromUtf8(utf8, length); }
    static PropNameID forUtf8(Runtime& runtime, const std::string& utf8) { return forUtf8(runtime, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()); }
    static PropNameID forString(Runtime& runtime, const String& string);
    static PropNameID forSymbol(Runtime& runtime, const Symbol& symbol);

    template <typename... Names>
    static std::vector<PropNameID> names(Runtime& runtime, Names&&... names);

    static bool compare(Runtime& runtime, const PropNameID& a, const PropNameID& b) { return runtime.compare(a, b); }
    std::string utf8(Runtime& runtime) const { return runtime.utf8(*this); }
};

class Symbol : public Pointer {
    friend class Runtime;
    friend class Value;
    explicit Symbol(Runtime::PointerValue* pointer)
        : Pointer(pointer)
    {
    }

public:
    Symbol(Symbol&&) = default;
    Symbol& operator=(Symbol&&) = default;

    static bool strictEquals(Runtime& runtime, const Symbol& a, const Symbol& b) { return runtime.strictEquals(a, b); }
    // "Symbol(description)".
    std::string toString(Runtime& runtime) const { return runtime.symbolToString(*this); }
};

class BigInt : public Pointer {
    friend class Runtime;
    friend class Value;
    explicit BigInt(Runtime::PointerValue* pointer)
        : Pointer(pointer)
    {
    }

public:
    BigInt(BigInt&&) = default;
    BigInt& operator=(BigInt&&) = default;

    static BigInt fromInt64(Runtime& runtime, int64_t value) { return runtime.createBigIntFromInt64(value); }
    static BigInt fromUint64(Runtime& runtime, uint64_t value) { return runtime.createBigIntFromUint64(value); }
    static bool strictEquals(Runtime& runtime, const BigInt& a, const BigInt& b) { return runtime.strictEquals(a, b); }

    bool isInt64(Runtime& runtime) const { return runtime.bigintIsInt64(*this); }
    bool isUint64(Runtime& runtime) const { return runtime.bigintIsUint64(*this); }
    // The low 64 bits.
    uint64_t truncate(Runtime& runtime) const { return runtime.truncate(*this); }
    // Throws JSError when the value does not fit.
    int64_t asInt64(Runtime& runtime) const;
    uint64_t asUint64(Runtime& runtime) const;
    String toString(Runtime& runtime, int radix = 10) const;
};

class String : public Pointer {
    friend class Runtime;
    friend class Value;
    explicit String(Runtime::PointerValue* pointer)
        : Pointer(pointer)
    {
    }

public:
    String(String&&) = default;
    String& operator=(String&&) = default;

    static String createFromAscii(Runtime& runtime, const char* text, size_t length) { return runtime.createStringFromAscii(text, length); }
    static String createFromAscii(Runtime& runtime, const char* text) { return createFromAscii(runtime, text, std::char_traits<char>::length(text)); }
    static String createFromAscii(Runtime& runtime, const std::string& text) { return createFromAscii(runtime, text.data(), text.size()); }
    static String createFromUtf8(Runtime& runtime, const uint8_t* utf8, size_t length) { return runtime.createStringFromUtf8(utf8, length); }
    static String createFromUtf8(Runtime& runtime, const std::string& utf8) { return createFromUtf8(runtime, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()); }

    static bool strictEquals(Runtime& runtime, const String& a, const String& b) { return runtime.strictEquals(a, b); }
    std::string utf8(Runtime& runtime) const { return runtime.utf8(*this); }
};

class Object : public Pointer {
    friend class Runtime;
    friend class Value;

protected:
    explicit Object(Runtime::PointerValue* pointer)
        : Pointer(pointer)
    {
    }

public:
    Object(Object&&) = default;
    Object& operator=(Object&&) = default;

    // A new empty plain object.
    explicit Object(Runtime& runtime)
        : Object(runtime.createObject())
    {
    }

    static Object createFromHostObject(Runtime& runtime, std::shared_ptr<HostObject> hostObject) { return runtime.createObject(std::move(hostObject)); }
    static bool strictEquals(Runtime& runtime, const Object& a, const Object& b) { return runtime.strictEquals(a, b); }

    bool instanceOf(Runtime& runtime, const Function& constructor) const;

    Value getProperty(Runtime& runtime, const char* name) const;
    Value getProperty(Runtime& runtime, const String& name) const;
    Value getProperty(Runtime& runtime, const PropNameID& name) const;
    bool hasProperty(Runtime& runtime, const char* name) const;
    bool hasProperty(Runtime& runtime, const String& name) const;
    bool hasProperty(Runtime& runtime, const PropNameID& name) const;

    template <typename T>
    void setProperty(Runtime& runtime, const char* name, T&& value) const;
    template <typename T>
    void setProperty(Runtime& runtime, const String& name, T&& value) const;
    template <typename T>
    void setProperty(Runtime& runtime, const PropNameID& name, T&& value) const;
    // Defines an own enumerable, writable, configurable data property: no setter runs and the
    // prototype never changes, also for the name "__proto__".
    template <typename T>
    void createDataProperty(Runtime& runtime, const PropNameID& name, T&& value) const;

    bool isArray(Runtime& runtime) const { return runtime.isArray(*this); }
    bool isArrayBuffer(Runtime& runtime) const { return runtime.isArrayBuffer(*this); }
    bool isFunction(Runtime& runtime) const { return runtime.isFunction(*this); }
    template <typename T = HostObject>
    bool isHostObject(Runtime& runtime) const;

    // The get* forms require the kind (a programming error otherwise); the as* forms throw JSError.
    Array getArray(Runtime& runtime) const&;
    Array getArray(Runtime& runtime) &&;
    Array asArray(Runtime& runtime) const&;
    Array asArray(Runtime& runtime) &&;
    ArrayBuffer getArrayBuffer(Runtime& runtime) const&;
    ArrayBuffer getArrayBuffer(Runtime& runtime) &&;
    Function getFunction(Runtime& runtime) const&;
    Function getFunction(Runtime& runtime) &&;
    Function asFunction(Runtime& runtime) const&;
    Function asFunction(Runtime& runtime) &&;

    template <typename T = HostObject>
    std::shared_ptr<T> getHostObject(Runtime& runtime) const;
    template <typename T = HostObject>
    std::shared_ptr<T> asHostObject(Runtime& runtime) const;

    // Read a property that must be an object or a function; otherwise throw JSError.
    Object getPropertyAsObject(Runtime& runtime, const char* name) const;
    Function getPropertyAsFunction(Runtime& runtime, const char* name) const;

    Array getPropertyNames(Runtime& runtime) const;

protected:
    void setPropertyValue(Runtime& runtime, const String& name, const Value& value) const { runtime.setPropertyValue(*this, name, value); }
    void setPropertyValue(Runtime& runtime, const PropNameID& name, const Value& value) const { runtime.setPropertyValue(*this, name, value); }
};

class Array : public Object {
public:
    Array(Array&&) = default;
    Array& operator=(Array&&) = default;
    Array(Runtime& runtime, size_t length)
        : Array(runtime.createArray(length))
    {
    }

    size_t size(Runtime& runtime) const { return runtime.size(*this); }
    size_t length(Runtime& runtime) const { return size(runtime); }
    Value getValueAtIndex(Runtime& runtime, size_t index) const;
    template <typename T>
    void setValueAtIndex(Runtime& runtime, size_t index, T&& value) const;

    template <typename... Elements>
    static Array createWithElements(Runtime& runtime, Elements&&... elements);
    static Array createWithElements(Runtime& runtime, std::initializer_list<Value> elements);

private:
    friend class Object;
    friend class Value;
    friend class Runtime;
    explicit Array(Runtime::PointerValue* pointer)
        : Object(pointer)
    {
    }
};

class ArrayBuffer : public Object {
public:
    ArrayBuffer(ArrayBuffer&&) = default;
    ArrayBuffer& operator=(ArrayBuffer&&) = default;
    // Exposes the buffer's bytes to the script without copying; the runtime keeps it alive.
    ArrayBuffer(Runtime& runtime, std::shared_ptr<MutableBuffer> buffer)
        : ArrayBuffer(runtime.createArrayBuffer(std::move(buffer)))
    {
    }

    size_t size(Runtime& runtime) const { return runtime.size(*this); }
    size_t length(Runtime& runtime) const { return size(runtime); }
    uint8_t* data(Runtime& runtime) const { return runtime.data(*this); }

private:
    friend class Object;
    friend class Value;
    friend class Runtime;
    explicit ArrayBuffer(Runtime::PointerValue* pointer)
        : Object(pointer)
    {
    }
};

class Function : public Object {
public:
    Function(Function&&) = default;
    Function& operator=(Function&&) = default;

    // A script function named name with a declared parameter count (its "length") that runs the
    // host function. Exceptions thrown by it reach the script as script exceptions.
    static Function createFromHostFunction(Runtime& runtime, const PropNameID& name, unsigned int paramCount, HostFunctionType function)
    {
        return runtime.createFunctionFromHostFunction(name, paramCount, std::move(function));
    }

    // Calls with this = undefined.
    Value call(Runtime& runtime, const Value* arguments, size_t count) const;
    Value call(Runtime& runtime, std::initializer_list<Value> arguments) const;
    template <typename... Arguments>
    Value call(Runtime& runtime, Arguments&&... arguments) const;

    Value callWithThis(Runtime& runtime, const Object& thisObject, const Value* arguments, size_t count) const;
    Value callWithThis(Runtime& runtime, const Object& thisObject, std::initializer_list<Value> arguments) const;
    template <typename... Arguments>
    Value callWithThis(Runtime& runtime, const Object& thisObject, Arguments&&... arguments) const;

    Value callAsConstructor(Runtime& runtime, const Value* arguments, size_t count) const;
    Value callAsConstructor(Runtime& runtime, std::initializer_list<Value> arguments) const;
    template <typename... Arguments>
    Value callAsConstructor(Runtime& runtime, Arguments&&... arguments) const;

    bool isHostFunction(Runtime& runtime) const { return runtime.isHostFunction(*this); }
    // Requires isHostFunction.
    HostFunctionType& getHostFunction(Runtime& runtime) const { return runtime.getHostFunction(*this); }

private:
    friend class Object;
    friend class Value;
    friend class Runtime;
    explicit Function(Runtime::PointerValue* pointer)
        : Object(pointer)
    {
    }
};

// A script value: a kind and a payload. Copying needs the runtime (Value(runtime, other)).
class Value {
public:
    enum class Kind : uint8_t { Undefined,
        Null,
        Boolean,
        Number,
        Symbol,
        BigInt,
        String,
        Object };

    Value() noexcept
        : m_kind(Kind::Undefined)
    {
    }
    Value(std::nullptr_t) noexcept
        : m_kind(Kind::Null)
    {
    }
    Value(bool boolean) noexcept
        : m_kind(Kind::Boolean)
    {
        m_data.boolean = boolean;
    }
    Value(double number) noexcept
        : m_kind(Kind::Number)
    {
        m_data.number = number;
    }
    Value(int number) noexcept
        : m_kind(Kind::Number)
    {
        m_data.number = number;
    }

    // Take the handle's reference.
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Symbol, T> || std::is_base_of_v<BigInt, T> || std::is_base_of_v<String, T> || std::is_base_of_v<Object, T>>>
    Value(T&& other) noexcept
        : m_kind(kindOf(other))
    {
        m_data.pointer = std::exchange(other.m_pointer, nullptr);
    }

    // Copies clone references through the runtime.
    Value(Runtime& runtime, const Symbol& symbol)
        : Value(Symbol(runtime.cloneSymbol(symbol.m_pointer)))
    {
    }
    Value(Runtime& runtime, const BigInt& bigint)
        : Value(BigInt(runtime.cloneBigInt(bigint.m_pointer)))
    {
    }
    Value(Runtime& runtime, const String& string)
        : Value(String(runtime.cloneString(string.m_pointer)))
    {
    }
    Value(Runtime& runtime, const Object& object)
        : Value(Object(runtime.cloneObject(object.m_pointer)))
    {
    }
    Value(Runtime& runtime, const Value& other);
    // A new script string holding the UTF-8 text.
    Value(Runtime& runtime, const std::string& utf8)
        : Value(String::createFromUtf8(runtime, utf8))
    {
    }
    Value(Runtime& runtime, const char* utf8)
        : Value(String::createFromUtf8(runtime, reinterpret_cast<const uint8_t*>(utf8), std::char_traits<char>::length(utf8)))
    {
    }

    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value();

    static Value undefined() { return Value(); }
    static Value null() { return Value(nullptr); }
    static Value createFromJsonUtf8(Runtime& runtime, const uint8_t* json, size_t length) { return runtime.createValueFromJsonUtf8(json, length); }
    static bool strictEquals(Runtime& runtime, const Value& a, const Value& b);

    Kind kind() const { return m_kind; }
    bool isUndefined() const { return m_kind == Kind::Undefined; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::Boolean; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isSymbol() const { return m_kind == Kind::Symbol; }
    bool isBigInt() const { return m_kind == Kind::BigInt; }
    bool isString() const { return m_kind == Kind::String; }
    bool isObject() const { return m_kind == Kind::Object; }

    // The get* forms require the kind; the as* forms throw JSError naming the kind found.
    bool getBool() const
    {
        if (m_kind != Kind::Boolean) [[unlikely]]
            throwWrongKind("a boolean");
        return m_data.boolean;
    }
    bool asBool() const { return getBool(); }
    double getNumber() const
    {
        if (m_kind != Kind::Number) [[unlikely]]
            throwWrongKind("a number");
        return m_data.number;
    }
    double asNumber() const { return getNumber(); }

    Symbol getSymbol(Runtime& runtime) const&;
    Symbol getSymbol(Runtime& runtime) &&;
    Symbol asSymbol(Runtime& runtime) const&;
    Symbol asSymbol(Runtime& runtime) &&;
    BigInt getBigInt(Runtime& runtime) const&;
    BigInt getBigInt(Runtime& runtime) &&;
    BigInt asBigInt(Runtime& runtime) const&;
    BigInt asBigInt(Runtime& runtime) &&;
    String getString(Runtime& runtime) const&;
    String getString(Runtime& runtime) &&;
    String asString(Runtime& runtime) const&;
    String asString(Runtime& runtime) &&;
    Object getObject(Runtime& runtime) const&;
    Object getObject(Runtime& runtime) &&;
    Object asObject(Runtime& runtime) const&;
    Object asObject(Runtime& runtime) &&;

    // The script's String(value).
    String toString(Runtime& runtime) const;

    // A short name of the kind, for messages: "undefined", "a number", ...
    static const char* kindName(Kind);

private:
    friend class Runtime;

    template <typename T>
    static constexpr Kind kindOf(const T&)
    {
        if constexpr (std::is_base_of_v<Symbol, T>)
            return Kind::Symbol;
        else if constexpr (std::is_base_of_v<BigInt, T>)
            return Kind::BigInt;
        else if constexpr (std::is_base_of_v<String, T>)
            return Kind::String;
        else
            return Kind::Object;
    }
    bool isPointer() const { return m_kind >= Kind::Symbol; }
    [[noreturn]] void throwWrongKind(const char* wanted) const;
    void requireKind(Kind, const char* wanted) const;
    void requireKindOrThrowJSError(Runtime&, Kind, const char* wanted) const;
    template <typename Handle>
    Handle borrowAs(Runtime&, Kind, const char* wanted) const;
    template <typename Handle>
    Handle takeAs(Kind, const char* wanted);

    Kind m_kind;
    union {
        bool boolean;
        double number;
        Runtime::PointerValue* pointer;
    } m_data;
};

// Handle scope guard; see Runtime::pushScope.
class Scope {
public:
    explicit Scope(Runtime& runtime)
        : m_runtime(runtime)
        , m_state(runtime.pushScope())
    {
    }
    ~Scope() { m_runtime.popScope(m_state); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    template <typename F>
    static auto callInNewScope(Runtime& runtime, F function) -> decltype(function())
    {
        Scope scope(runtime);
        return function();
    }

private:
    Runtime& m_runtime;
    Runtime::ScopeState* m_state;
};

// A script exception: thrown by script code and caught in native code, or made by native code to
// be thrown into the script. It holds the thrown value, so it must not outlive its runtime.
class JSError : public JSIException {
public:
    // The script threw value; message and stack are read from it when it is an error object.
    JSError(Runtime& runtime, Value&& value);
    // A new script Error with the message; its stack is the script's current stack.
    JSError(Runtime& runtime, std::string message);
    JSError(Runtime& runtime, const char* message)
        : JSError(runtime, std::string(message))
    {
    }
    // A new script Error with the message and the given stack text.
    JSError(Runtime& runtime, std::string message, std::string stack);
    // The script threw value; message and stack were already read by the runtime.
    JSError(Runtime& runtime, Value&& value, std::string message, std::string stack);

    JSError(const JSError&) = default;
    ~JSError() override;

    const std::string& getMessage() const { return m_message; }
    const std::string& getStack() const { return m_stack; }
    // The thrown value. Valid only while the runtime lives.
    Value& value() const { return *m_value; }

private:
    void setValue(Runtime& runtime, Value&& value);
    void setWhat();

    std::shared_ptr<Value> m_value;
    std::string m_message;
    std::string m_stack;
};

// ---- Inline and template definitions ----

inline Pointer& Pointer::operator=(Pointer&& other) noexcept
{
    if (this != &other) {
        if (m_pointer)
            m_pointer->invalidate();
        m_pointer = std::exchange(other.m_pointer, nullptr);
    }
    return *this;
}

template <typename T>
inline T Runtime::make(PointerValue* pointer)
{
    return T(pointer);
}

inline const Runtime::PointerValue* Runtime::getPointerValue(const Pointer& pointer)
{
    return pointer.m_pointer;
}

inline const Runtime::PointerValue* Runtime::getPointerValue(const Value& value)
{
    return value.m_data.pointer;
}

inline PropNameID PropNameID::forString(Runtime& runtime, const String& string)
{
    return runtime.createPropNameIDFromString(string);
}

inline PropNameID PropNameID::forSymbol(Runtime& runtime, const Symbol& symbol)
{
    return runtime.createPropNameIDFromSymbol(symbol);
}

namespace detail {

inline PropNameID toPropNameID(Runtime& runtime, const char* name) { return PropNameID::forAscii(runtime, name); }
inline PropNameID toPropNameID(Runtime& runtime, const std::string& name) { return PropNameID::forUtf8(runtime, name); }
inline PropNameID toPropNameID(Runtime&, PropNameID&& name) { return std::move(name); }
inline PropNameID toPropNameID(Runtime& runtime, const PropNameID& name) { return PropNameID(runtime, name); }

// The argument forms accepted by calls and setters.
inline Value toValue(Runtime&, std::nullptr_t) { return Value::null(); }
inline Value toValue(Runtime&, bool value) { return Value(value); }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<std::decay_t<T>> && !std::is_same_v<std::decay_t<T>, bool>>>
inline Value toValue(Runtime&, T number) { return Value(static_cast<double>(number)); }
inline Value toValue(Runtime& runtime, const char* utf8) { return Value(runtime, utf8); }
inline Value toValue(Runtime& runtime, const std::string& utf8) { return Value(runtime, utf8); }
inline Value toValue(Runtime& runtime, const Value& value) { return Value(runtime, value); }
inline Value toValue(Runtime&, Value&& value) { return std::move(value); }
template <typename T, typename = std::enable_if_t<std::is_base_of_v<Pointer, std::decay_t<T>>>>
inline Value toValue(Runtime& runtime, const T& handle) { return Value(runtime, handle); }
template <typename T, typename = std::enable_if_t<std::is_base_of_v<Pointer, T> && !std::is_reference_v<T>>>
inline Value toValue(Runtime&, T&& handle) { return Value(std::move(handle)); }

} // namespace detail

template <typename... Names>
inline std::vector<PropNameID> PropNameID::names(Runtime& runtime, Names&&... names)
{
    std::vector<PropNameID> result;
    result.reserve(sizeof...(Names));
    (result.push_back(detail::toPropNameID(runtime, std::forward<Names>(names))), ...);
    return result;
}

template <typename T>
inline void Object::setProperty(Runtime& runtime, const char* name, T&& value) const
{
    setPropertyValue(runtime, PropNameID::forAscii(runtime, name), detail::toValue(runtime, std::forward<T>(value)));
}

template <typename T>
inline void Object::setProperty(Runtime& runtime, const String& name, T&& value) const
{
    setPropertyValue(runtime, name, detail::toValue(runtime, std::forward<T>(value)));
}

template <typename T>
inline void Object::setProperty(Runtime& runtime, const PropNameID& name, T&& value) const
{
    setPropertyValue(runtime, name, detail::toValue(runtime, std::forward<T>(value)));
}

template <typename T>
inline void Object::createDataProperty(Runtime& runtime, const PropNameID& name, T&& value) const
{
    runtime.createDataProperty(*this, name, detail::toValue(runtime, std::forward<T>(value)));
}

template <typename T>
inline bool Object::isHostObject(Runtime& runtime) const
{
    if (!runtime.isHostObject(*this))
        return false;
    if constexpr (std::is_same_v<T, HostObject>)
        return true;
    else
        return std::dynamic_pointer_cast<T>(runtime.getHostObject(*this)) != nullptr;
}

template <typename T>
inline std::shared_ptr<T> Object::getHostObject(Runtime& runtime) const
{
    if constexpr (std::is_same_v<T, HostObject>)
        return runtime.getHostObject(*this);
    else
        return std::static_pointer_cast<T>(runtime.getHostObject(*this));
}

template <typename T>
inline std::shared_ptr<T> Object::asHostObject(Runtime& runtime) const
{
    std::shared_ptr<T> result;
    if (runtime.isHostObject(*this)) {
        if constexpr (std::is_same_v<T, HostObject>)
            result = runtime.getHostObject(*this);
        else
            result = std::dynamic_pointer_cast<T>(runtime.getHostObject(*this));
    }
    if (!result)
        throw JSError(runtime, "Object is not a host object of the expected type");
    return result;
}

template <typename T>
inline void Array::setValueAtIndex(Runtime& runtime, size_t index, T&& value) const
{
    runtime.setValueAtIndexImpl(*this, index, detail::toValue(runtime, std::forward<T>(value)));
}

template <typename... Elements>
inline Array Array::createWithElements(Runtime& runtime, Elements&&... elements)
{
    Array array(runtime, sizeof...(Elements));
    size_t index = 0;
    (array.setValueAtIndex(runtime, index++, std::forward<Elements>(elements)), ...);
    return array;
}

template <typename... Arguments>
inline Value Function::call(Runtime& runtime, Arguments&&... arguments) const
{
    if constexpr (sizeof...(Arguments) == 0) {
        return runtime.call(*this, Value(), nullptr, 0);
    } else {
        Value values[] = { detail::toValue(runtime, std::forward<Arguments>(arguments))... };
        return runtime.call(*this, Value(), values, sizeof...(Arguments));
    }
}

template <typename... Arguments>
inline Value Function::callWithThis(Runtime& runtime, const Object& thisObject, Arguments&&... arguments) const
{
    if constexpr (sizeof...(Arguments) == 0) {
        return runtime.call(*this, Value(runtime, thisObject), nullptr, 0);
    } else {
        Value values[] = { detail::toValue(runtime, std::forward<Arguments>(arguments))... };
        return runtime.call(*this, Value(runtime, thisObject), values, sizeof...(Arguments));
    }
}

template <typename... Arguments>
inline Value Function::callAsConstructor(Runtime& runtime, Arguments&&... arguments) const
{
    if constexpr (sizeof...(Arguments) == 0) {
        return runtime.callAsConstructor(*this, nullptr, 0);
    } else {
        Value values[] = { detail::toValue(runtime, std::forward<Arguments>(arguments))... };
        return runtime.callAsConstructor(*this, values, sizeof...(Arguments));
    }
}

inline Value::Value(Value&& other) noexcept
    : m_kind(other.m_kind)
    , m_data(other.m_data)
{
    other.m_kind = Kind::Undefined;
}

inline Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        if (isPointer() && m_data.pointer)
            m_data.pointer->invalidate();
        m_kind = other.m_kind;
        m_data = other.m_data;
        other.m_kind = Kind::Undefined;
    }
    return *this;
}

inline Value::~Value()
{
    if (isPointer() && m_data.pointer)
        m_data.pointer->invalidate();
}

} // namespace zephra::jsi
