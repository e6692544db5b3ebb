/*
 * Holds the engine-independent, out-of-line parts of the script interface: destructors,
 * HostObject's default behaviour, Runtime's fallback methods, and the handle and Value helpers
 * that check a kind and then call one Runtime method. Handles are thin wrappers around a
 * PointerValue. The const& forms ask the runtime to clone the pointer, while the && forms take it
 * and leave the source null or undefined. JSError ties these together: it turns a thrown script
 * value into message and stack strings, or a message into a script Error object, by calling back
 * into the runtime it is given.
 */
#include "ZephraCommon/jsi/jsi/jsi.h"

// The interface's engine-independent parts. This file is built with RTTI: the type information of
// the interface's classes (thrown errors, host objects cast with dynamic_pointer_cast) lives here,
// because the engine adapter is built without it.

namespace zephra::jsi {

Buffer::~Buffer() = default;
MutableBuffer::~MutableBuffer() = default;
PreparedJavaScript::~PreparedJavaScript() = default;
JSIException::~JSIException() = default;
JSINativeException::~JSINativeException() = default;
Instrumentation::~Instrumentation() = default;
Runtime::~Runtime() = default;

HostObject::~HostObject() = default;

// Every property reads as undefined unless a subclass overrides get.
Value HostObject::get(Runtime&, const PropNameID&)
{
    return Value();
}

// The default setter refuses every write with a JSError naming the property, so an assignment from
// script raises an exception instead of being dropped. Building the error with runtime makes it a
// script Error object.
void HostObject::set(Runtime& runtime, const PropNameID& name, const Value&)
{
    auto message = "Cannot assign to property '" + name.utf8(runtime) + "' on HostObject with default setter";
    throw JSError(runtime, std::move(message));
}

std::vector<PropNameID> HostObject::getPropertyNames(Runtime&)
{
    return {};
}

namespace {

// Used by runtimes that have no heap facet of their own.
class NoInstrumentation final : public Instrumentation {
public:
    void collectGarbage(std::string) override { }
    std::vector<std::pair<std::string, int64_t>> heapInfo() override { return {}; }
};

} // namespace

// One function-local static, created on first use, is shared by every runtime that doesn't
// override this; collectGarbage ignores its argument and heapInfo returns an empty list.
Instrumentation& Runtime::instrumentation()
{
    static NoInstrumentation instrumentation;
    return instrumentation;
}

// Looks up JSON.parse on the global object and calls it with the bytes as a string, so the result
// and any parse error come from the script engine. If JSON or JSON.parse has been replaced with
// something of the wrong kind, the lookup helpers throw JSError first.
Value Runtime::createValueFromJsonUtf8(const uint8_t* json, size_t length)
{
    auto parse = global().getPropertyAsObject(*this, "JSON").getPropertyAsFunction(*this, "parse");
    return parse.call(*this, String::createFromUtf8(*this, json, length));
}

// Runtimes without scopes return null, and the default popScope accepts that null and does
// nothing.
Runtime::ScopeState* Runtime::pushScope()
{
    return nullptr;
}

void Runtime::popScope(ScopeState*) { }

// ---- BigInt ----

int64_t BigInt::asInt64(Runtime& runtime) const
{
    // The check comes first so truncate's 64-bit result is reinterpreted as signed only when the
    // value fits; otherwise a too-large BigInt would come back as a wrong number instead of an
    // error.
    if (!isInt64(runtime))
        throw JSError(runtime, "Cannot convert BigInt to int64");
    return static_cast<int64_t>(truncate(runtime));
}

uint64_t BigInt::asUint64(Runtime& runtime) const
{
    if (!isUint64(runtime))
        throw JSError(runtime, "Cannot convert BigInt to uint64");
    return truncate(runtime);
}

String BigInt::toString(Runtime& runtime, int radix) const
{
    // An out-of-range radix such as 1 or 37 throws here, before the runtime is asked.
    if (radix < 2 || radix > 36)
        throw JSError(runtime, "Invalid radix " + std::to_string(radix) + " to BigInt.toString");
    return runtime.bigintToString(*this, radix);
}

// ---- Object ----

bool Object::instanceOf(Runtime& runtime, const Function& constructor) const
{
    return runtime.instanceOf(*this, constructor);
}

// The C string is turned into a PropNameID with PropNameID::forAscii before the lookup.
Value Object::getProperty(Runtime& runtime, const char* name) const
{
    return runtime.getProperty(*this, PropNameID::forAscii(runtime, name));
}

Value Object::getProperty(Runtime& runtime, const String& name) const
{
    return runtime.getProperty(*this, name);
}

Value Object::getProperty(Runtime& runtime, const PropNameID& name) const
{
    return runtime.getProperty(*this, name);
}

bool Object::hasProperty(Runtime& runtime, const char* name) const
{
    return runtime.hasProperty(*this, PropNameID::forAscii(runtime, name));
}

bool Object::hasProperty(Runtime& runtime, const String& name) const
{
    return runtime.hasProperty(*this, name);
}

bool Object::hasProperty(Runtime& runtime, const PropNameID& name) const
{
    return runtime.hasProperty(*this, name);
}

// There is no kind check here; callers must already know the object is an array, and asArray adds
// that check. Cloning leaves both handles valid.
Array Object::getArray(Runtime& runtime) const&
{
    return Array(runtime.cloneObject(m_pointer));
}

// Takes the pointer and nulls this handle's, so no clone is made and the moved-from Object holds
// no reference.
Array Object::getArray(Runtime&) &&
{
    return Array(std::exchange(m_pointer, nullptr));
}

Array Object::asArray(Runtime& runtime) const&
{
    if (!isArray(runtime))
        throw JSError(runtime, "Object is not an array");
    return getArray(runtime);
}

Array Object::asArray(Runtime& runtime) &&
{
    if (!isArray(runtime))
        throw JSError(runtime, "Object is not an array");
    return std::move(*this).getArray(runtime);
}

ArrayBuffer Object::getArrayBuffer(Runtime& runtime) const&
{
    return ArrayBuffer(runtime.cloneObject(m_pointer));
}

ArrayBuffer Object::getArrayBuffer(Runtime&) &&
{
    return ArrayBuffer(std::exchange(m_pointer, nullptr));
}

Function Object::getFunction(Runtime& runtime) const&
{
    return Function(runtime.cloneObject(m_pointer));
}

Function Object::getFunction(Runtime&) &&
{
    return Function(std::exchange(m_pointer, nullptr));
}

Function Object::asFunction(Runtime& runtime) const&
{
    if (!isFunction(runtime))
        throw JSError(runtime, "Object is not a function");
    return getFunction(runtime);
}

Function Object::asFunction(Runtime& runtime) &&
{
    if (!isFunction(runtime))
        throw JSError(runtime, "Object is not a function");
    return std::move(*this).getFunction(runtime);
}

Object Object::getPropertyAsObject(Runtime& runtime, const char* name) const
{
    // value is a local, so the && getObject takes its pointer without a clone. A missing property
    // reads as undefined and fails with "property 'x' is undefined, expected an Object".
    Value value = getProperty(runtime, name);
    if (!value.isObject())
        throw JSError(runtime, std::string("getPropertyAsObject: property '") + name + "' is " + Value::kindName(value.kind()) + ", expected an Object");
    return std::move(value).getObject(runtime);
}

Function Object::getPropertyAsFunction(Runtime& runtime, const char* name) const
{
    Object object = getPropertyAsObject(runtime, name);
    // A non-object property has already failed inside getPropertyAsObject; only an object that
    // isn't callable fails here.
    if (!object.isFunction(runtime))
        throw JSError(runtime, std::string("getPropertyAsFunction: property '") + name + "' is an Object, expected a Function");
    return std::move(object).getFunction(runtime);
}

Array Object::getPropertyNames(Runtime& runtime) const
{
    return runtime.getPropertyNames(*this);
}

// ---- Array ----

Value Array::getValueAtIndex(Runtime& runtime, size_t index) const
{
    return runtime.getValueAtIndex(*this, index);
}

Array Array::createWithElements(Runtime& runtime, std::initializer_list<Value> elements)
{
    // The array is created at its final length, then each element is stored by position; for
    // example {a, b} gives length 2 with a at 0 and b at 1.
    Array array(runtime, elements.size());
    size_t index = 0;
    for (auto const& element : elements)
        array.setValueAtIndex(runtime, index++, element);
    return array;
}

// ---- Function ----

Value Function::call(Runtime& runtime, const Value* arguments, size_t count) const
{
    // Called with no receiver, so this is undefined inside the function.
    return runtime.call(*this, Value::undefined(), arguments, count);
}

Value Function::call(Runtime& runtime, std::initializer_list<Value> arguments) const
{
    return call(runtime, arguments.begin(), arguments.size());
}

Value Function::callWithThis(Runtime& runtime, const Object& thisObject, const Value* arguments, size_t count) const
{
    return runtime.call(*this, Value(runtime, thisObject), arguments, count);
}

Value Function::callWithThis(Runtime& runtime, const Object& thisObject, std::initializer_list<Value> arguments) const
{
    return callWithThis(runtime, thisObject, arguments.begin(), arguments.size());
}

Value Function::callAsConstructor(Runtime& runtime, const Value* arguments, size_t count) const
{
    return runtime.callAsConstructor(*this, arguments, count);
}

Value Function::callAsConstructor(Runtime& runtime, std::initializer_list<Value> arguments) const
{
    return callAsConstructor(runtime, arguments.begin(), arguments.size());
}

// ---- Value ----

Value::Value(Runtime& runtime, const Value& other)
    : m_kind(other.m_kind)
{
    // Pointer kinds get a fresh pointer from the runtime's matching clone method, so each Value
    // owns its own reference; the other kinds are plain data and are copied as is.
    switch (m_kind) {
    case Kind::Symbol:
        m_data.pointer = runtime.cloneSymbol(other.m_data.pointer);
        break;
    case Kind::BigInt:
        m_data.pointer = runtime.cloneBigInt(other.m_data.pointer);
        break;
    case Kind::String:
        m_data.pointer = runtime.cloneString(other.m_data.pointer);
        break;
    case Kind::Object:
        m_data.pointer = runtime.cloneObject(other.m_data.pointer);
        break;
    default:
        m_data = other.m_data;
        break;
    }
}

bool Value::strictEquals(Runtime& runtime, const Value& a, const Value& b)
{
    // Differing kinds are never equal, so the number 1 and the BigInt 1n compare false. Numbers
    // use C++ ==, so NaN is unequal to itself and 0 equals -0, matching ===.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Kind::Undefined:
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return a.m_data.boolean == b.m_data.boolean;
    case Kind::Number:
        return a.m_data.number == b.m_data.number;
    default:
        break;
    }
    // Compare through borrowed handles that give their references back before they are destroyed.
    auto compare = [&](auto tag) {
        using Handle = decltype(tag);
        Handle left(a.m_data.pointer);
        Handle right(b.m_data.pointer);
        bool equal = runtime.strictEquals(left, right);
        left.m_pointer = nullptr;
        right.m_pointer = nullptr;
        return equal;
    };
    switch (a.m_kind) {
    case Kind::Symbol:
        return compare(Symbol(nullptr));
    case Kind::BigInt:
        return compare(BigInt(nullptr));
    case Kind::String:
        return compare(String(nullptr));
    // Only Kind::Object reaches this, since every other kind has returned in the first switch or
    // the cases above.
    default:
        return compare(Object(nullptr));
    }
}

// Returns names with their article so error messages read naturally; the final return covers a
// Kind value outside the enumerators.
const char* Value::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Undefined:
        return "undefined";
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Number:
        return "a number";
    case Kind::Symbol:
        return "a symbol";
    case Kind::BigInt:
        return "a bigint";
    case Kind::String:
        return "a string";
    case Kind::Object:
        return "an object";
    }
    return "an unknown value";
}

void Value::throwWrongKind(const char* wanted) const
{
    // No runtime is at hand for the primitive forms: these report as interface errors.
    throw JSIException(std::string("Value is ") + kindName(m_kind) + ", expected " + wanted);
}

void Value::requireKind(Kind kind, const char* wanted) const
{
    if (m_kind != kind)
        throwWrongKind(wanted);
}

// The handle accessors share one shape: check the kind, then clone (const&) or steal (&&).
template <typename Handle>
Handle Value::borrowAs(Runtime& runtime, Kind kind, const char* wanted) const
{
    // requireKind has already ensured kind matches this Value, so the switch just picks the clone
    // method; getString on a number throws JSIException before any clone.
    requireKind(kind, wanted);
    switch (kind) {
    case Kind::Symbol:
        return Handle(runtime.cloneSymbol(m_data.pointer));
    case Kind::BigInt:
        return Handle(runtime.cloneBigInt(m_data.pointer));
    case Kind::String:
        return Handle(runtime.cloneString(m_data.pointer));
    default:
        return Handle(runtime.cloneObject(m_data.pointer));
    }
}

// The kind is set to undefined and the pointer nulled before it is handed on, so the moved-from
// Value releases nothing and reads as undefined.
template <typename Handle>
Handle Value::takeAs(Kind kind, const char* wanted)
{
    requireKind(kind, wanted);
    m_kind = Kind::Undefined;
    return Handle(std::exchange(m_data.pointer, nullptr));
}

// Unlike requireKind, this builds a JSError with the runtime, so the as* accessors raise a
// script-visible error while the get* accessors raise JSIException.
void Value::requireKindOrThrowJSError(Runtime& runtime, Kind kind, const char* wanted) const
{
    if (m_kind != kind)
        throw JSError(runtime, std::string("Value is ") + kindName(m_kind) + ", expected " + wanted);
}

Symbol Value::getSymbol(Runtime& runtime) const& { return borrowAs<Symbol>(runtime, Kind::Symbol, "a Symbol"); }
Symbol Value::getSymbol(Runtime&) && { return takeAs<Symbol>(Kind::Symbol, "a Symbol"); }
Symbol Value::asSymbol(Runtime& runtime) const&
{
    requireKindOrThrowJSError(runtime, Kind::Symbol, "a Symbol");
    return getSymbol(runtime);
}
Symbol Value::asSymbol(Runtime& runtime) &&
{
    requireKindOrThrowJSError(runtime, Kind::Symbol, "a Symbol");
    return std::move(*this).getSymbol(runtime);
}

BigInt Value::getBigInt(Runtime& runtime) const& { return borrowAs<BigInt>(runtime, Kind::BigInt, "a BigInt"); }
BigInt Value::getBigInt(Runtime&) && { return takeAs<BigInt>(Kind::BigInt, "a BigInt"); }
BigInt Value::asBigInt(Runtime& runtime) const&
{
    requireKindOrThrowJSError(runtime, Kind::BigInt, "a BigInt");
    return getBigInt(runtime);
}
BigInt Value::asBigInt(Runtime& runtime) &&
{
    requireKindOrThrowJSError(runtime, Kind::BigInt, "a BigInt");
    return std::move(*this).getBigInt(runtime);
}

String Value::getString(Runtime& runtime) const& { return borrowAs<String>(runtime, Kind::String, "a String"); }
String Value::getString(Runtime&) && { return takeAs<String>(Kind::String, "a String"); }
String Value::asString(Runtime& runtime) const&
{
    requireKindOrThrowJSError(runtime, Kind::String, "a String");
    return getString(runtime);
}
String Value::asString(Runtime& runtime) &&
{
    requireKindOrThrowJSError(runtime, Kind::String, "a String");
    return std::move(*this).getString(runtime);
}

Object Value::getObject(Runtime& runtime) const& { return borrowAs<Object>(runtime, Kind::Object, "an Object"); }
Object Value::getObject(Runtime&) && { return takeAs<Object>(Kind::Object, "an Object"); }
Object Value::asObject(Runtime& runtime) const&
{
    requireKindOrThrowJSError(runtime, Kind::Object, "an Object");
    return getObject(runtime);
}
Object Value::asObject(Runtime& runtime) &&
{
    requireKindOrThrowJSError(runtime, Kind::Object, "an Object");
    return std::move(*this).getObject(runtime);
}

// A string is returned as a copy. Anything else goes through the global String function, so 42
// becomes "42" and an object uses its own conversion; Value(runtime, *this) makes the argument
// copy because this is const.
String Value::toString(Runtime& runtime) const
{
    if (isString())
        return getString(runtime);
    auto toString = runtime.global().getPropertyAsFunction(runtime, "String");
    return toString.call(runtime, Value(runtime, *this)).getString(runtime);
}

// ---- JSError ----

namespace {

// Any non-string property, such as a missing stack, yields an empty string.
std::string stringProperty(Runtime& runtime, const Object& object, const char* name)
{
    Value value = object.getProperty(runtime, name);
    return value.isString() ? value.getString(runtime).utf8(runtime) : std::string();
}

} // namespace

// Used for values thrown by script; setValue derives the message and stack.
JSError::JSError(Runtime& runtime, Value&& value)
{
    setValue(runtime, std::move(value));
}

// Takes message and stack as given and never calls into the runtime, for callers that already hold
// both.
JSError::JSError(Runtime& runtime, Value&& value, std::string message, std::string stack)
    : m_value(std::make_shared<Value>(std::move(value)))
    , m_message(std::move(message))
    , m_stack(std::move(stack))
{
    (void)runtime;
    setWhat();
}

// Builds a script Error from message, reads its stack back, and keeps the Error as the value so
// script can catch it.
JSError::JSError(Runtime& runtime, std::string message)
    : m_message(std::move(message))
{
    try {
        auto errorConstructor = runtime.global().getPropertyAsFunction(runtime, "Error");
        Value error = errorConstructor.callAsConstructor(runtime, Value(runtime, m_message));
        if (error.isObject())
            m_stack = stringProperty(runtime, error.getObject(runtime), "stack");
        m_value = std::make_shared<Value>(std::move(error));
    } catch (...) {
        // The runtime cannot make an Error (it is out of memory or of stack): carry the text.
        m_value = std::make_shared<Value>(runtime, m_message);
    }
    setWhat();
}

// Like the message-only form, but the caller's stack overwrites the Error's own stack property.
JSError::JSError(Runtime& runtime, std::string message, std::string stack)
    : m_message(std::move(message))
    , m_stack(std::move(stack))
{
    try {
        auto errorConstructor = runtime.global().getPropertyAsFunction(runtime, "Error");
        Value error = errorConstructor.callAsConstructor(runtime, Value(runtime, m_message));
        if (error.isObject())
            error.getObject(runtime).setProperty(runtime, "stack", Value(runtime, m_stack));
        m_value = std::make_shared<Value>(std::move(error));
    } catch (...) {
        m_value = std::make_shared<Value>(runtime, m_message);
    }
    setWhat();
}

JSError::~JSError() = default;

void JSError::setValue(Runtime& runtime, Value&& value)
{
    try {
        // An object's message comes from its message property when that is a string, else from
        // String(value). A primitive such as 5 gives the message "5" and no stack.
        if (value.isObject()) {
            Object object = value.getObject(runtime);
            Value message = object.getProperty(runtime, "message");
            if (message.isString())
                m_message = message.getString(runtime).utf8(runtime);
            else
                m_message = value.toString(runtime).utf8(runtime);
            m_stack = stringProperty(runtime, object, "stack");
        } else {
            m_message = value.toString(runtime).utf8(runtime);
        }
    } catch (...) {
        // A value whose message or String() throws: keep what we have.
        if (m_message.empty())
            m_message = "Unknown script value thrown";
    }
    // The value is stored after the try, so it is kept even when reading its message failed.
    m_value = std::make_shared<Value>(std::move(value));
    setWhat();
}

void JSError::setWhat()
{
    // what() is the message alone, or the message, a blank line and the stack when a stack is
    // known.
    m_what = m_stack.empty() ? m_message : m_message + "\n\n" + m_stack;
}

} // namespace zephra::jsi
