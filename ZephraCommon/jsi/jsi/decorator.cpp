/*
 * Implements each RuntimeDecorator override the same way: a local Around guard calls enter() on
 * construction and leave() on destruction, and between them the same method is called on plain()
 * and its result returned unchanged. Two pairs do more. createObject and
 * createFunctionFromHostFunction wrap the caller's host object or host function so the engine
 * later calls it with this decorator as its runtime. getHostObject and getHostFunction strip that
 * wrapper again. Because the guard is a local, leave() runs even when the inner call throws, and a
 * wrapped host callback that calls back through the decorator enters again before the outer guard
 * leaves.
 */
#include "ZephraCommon/jsi/jsi/decorator.h"

// Every operation forwards to the inner runtime between enter() and leave().

namespace zephra::jsi {

// Destroying the wrapper releases only its share of the wrapped host object; the decorator it
// refers to is not owned by it.
DecoratedHostObject::~DecoratedHostObject() = default;

Instrumentation& RuntimeDecorator::instrumentation()
{
    // The facet's own operations reach the inner runtime's facet directly.
    Around around(*this);
    return plain().instrumentation();
}

// The engine stores the DecoratedHostObject rather than hostObject itself, so when script reads,
// writes or lists properties, the wrapper passes this decorator to the caller's host object. The
// wrapper holds *this by reference, so the decorator must outlive every object made here.
Object RuntimeDecorator::createObject(std::shared_ptr<HostObject> hostObject)
{
    Around around(*this);
    return plain().createObject(std::make_shared<DecoratedHostObject>(*this, std::move(hostObject)));
}

// The dynamic cast succeeds only for objects made through createObject with a host object, so the
// caller gets back the pointer it passed in rather than the wrapper.
std::shared_ptr<HostObject> RuntimeDecorator::getHostObject(const Object& object)
{
    Around around(*this);
    auto hostObject = plain().getHostObject(object);
    // Give back the engine's own host object, not the wrapper.
    if (auto decorated = std::dynamic_pointer_cast<DecoratedHostObject>(hostObject))
        return decorated->plainHostObject();
    // Reached when the cast fails: the host object was set without going through this decorator,
    // or the inner runtime returned null.
    return hostObject;
}

// target<DecoratedHostFunction>() yields a pointer only when the std::function holds exactly that
// type, which is what createFunctionFromHostFunction stores. The reference returned then points at
// the member inside that wrapper, so it stays valid only as long as the inner runtime's
// HostFunctionType does.
HostFunctionType& RuntimeDecorator::getHostFunction(const Function& function)
{
    Around around(*this);
    HostFunctionType& hostFunction = plain().getHostFunction(function);
    if (auto* decorated = hostFunction.target<DecoratedHostFunction>())
        return decorated->plainHostFunction();
    return hostFunction;
}

// The wrapper becomes the stored HostFunctionType, so each script call reaches
// DecoratedHostFunction::operator(), which ignores the engine's runtime argument and calls
// function with this decorator; name and paramCount pass through as given.
Function RuntimeDecorator::createFunctionFromHostFunction(const PropNameID& name, unsigned int paramCount, HostFunctionType function)
{
    Around around(*this);
    return plain().createFunctionFromHostFunction(name, paramCount, DecoratedHostFunction(*this, std::move(function)));
}

// No scope state is kept here: the inner runtime's ScopeState is returned as is and popScope hands
// it straight back, each call under its own guard.
Runtime::ScopeState* RuntimeDecorator::pushScope()
{
    Around around(*this);
    return plain().pushScope();
}

void RuntimeDecorator::popScope(ScopeState* state)
{
    Around around(*this);
    plain().popScope(state);
}

// The guard stays up for the whole evaluation, so host objects and host functions the script
// reaches run while enter() is in effect, and their own calls through the decorator nest inside
// it.
Value RuntimeDecorator::evaluateJavaScript(const std::shared_ptr<const Buffer>& buffer, const std::string& sourceURL)
{
    Around around(*this);
    return plain().evaluateJavaScript(buffer, sourceURL);
}

std::shared_ptr<const PreparedJavaScript> RuntimeDecorator::prepareJavaScript(const std::shared_ptr<const Buffer>& buffer, std::string sourceURL)
{
    Around around(*this);
    return plain().prepareJavaScript(buffer, std::move(sourceURL));
}

Value RuntimeDecorator::evaluatePreparedJavaScript(const std::shared_ptr<const PreparedJavaScript>& prepared)
{
    Around around(*this);
    return plain().evaluatePreparedJavaScript(prepared);
}

// The hint is forwarded untouched. Microtasks that reach host functions run inside this guard.
bool RuntimeDecorator::drainMicrotasks(int maxMicrotasksHint)
{
    Around around(*this);
    return plain().drainMicrotasks(maxMicrotasksHint);
}

Object RuntimeDecorator::global()
{
    Around around(*this);
    return plain().global();
}

std::string RuntimeDecorator::description()
{
    Around around(*this);
    return plain().description();
}

bool RuntimeDecorator::isInspectable()
{
    Around around(*this);
    return plain().isInspectable();
}

// Value(runtime, other) and the const& handle accessors in jsi.cpp call these clone methods, so
// copying a value through the decorator also passes through enter() and leave().
Runtime::PointerValue* RuntimeDecorator::cloneSymbol(const PointerValue* pointer)
{
    Around around(*this);
    return plain().cloneSymbol(pointer);
}

Runtime::PointerValue* RuntimeDecorator::cloneBigInt(const PointerValue* pointer)
{
    Around around(*this);
    return plain().cloneBigInt(pointer);
}

Runtime::PointerValue* RuntimeDecorator::cloneString(const PointerValue* pointer)
{
    Around around(*this);
    return plain().cloneString(pointer);
}

Runtime::PointerValue* RuntimeDecorator::cloneObject(const PointerValue* pointer)
{
    Around around(*this);
    return plain().cloneObject(pointer);
}

Runtime::PointerValue* RuntimeDecorator::clonePropNameID(const PointerValue* pointer)
{
    Around around(*this);
    return plain().clonePropNameID(pointer);
}

PropNameID RuntimeDecorator::createPropNameIDFromAscii(const char* text, size_t length)
{
    Around around(*this);
    return plain().createPropNameIDFromAscii(text, length);
}

PropNameID RuntimeDecorator::createPropNameIDFromUtf8(const uint8_t* bytes, size_t length)
{
    Around around(*this);
    return plain().createPropNameIDFromUtf8(bytes, length);
}

PropNameID RuntimeDecorator::createPropNameIDFromString(const String& string)
{
    Around around(*this);
    return plain().createPropNameIDFromString(string);
}

PropNameID RuntimeDecorator::createPropNameIDFromSymbol(const Symbol& symbol)
{
    Around around(*this);
    return plain().createPropNameIDFromSymbol(symbol);
}

std::string RuntimeDecorator::utf8(const PropNameID& name)
{
    Around around(*this);
    return plain().utf8(name);
}

bool RuntimeDecorator::compare(const PropNameID& a, const PropNameID& b)
{
    Around around(*this);
    return plain().compare(a, b);
}

std::string RuntimeDecorator::symbolToString(const Symbol& symbol)
{
    Around around(*this);
    return plain().symbolToString(symbol);
}

BigInt RuntimeDecorator::createBigIntFromInt64(int64_t number)
{
    Around around(*this);
    return plain().createBigIntFromInt64(number);
}

BigInt RuntimeDecorator::createBigIntFromUint64(uint64_t number)
{
    Around around(*this);
    return plain().createBigIntFromUint64(number);
}

bool RuntimeDecorator::bigintIsInt64(const BigInt& bigint)
{
    Around around(*this);
    return plain().bigintIsInt64(bigint);
}

bool RuntimeDecorator::bigintIsUint64(const BigInt& bigint)
{
    Around around(*this);
    return plain().bigintIsUint64(bigint);
}

// BigInt::asInt64 and asUint64 reach this only after the matching bigintIs check has passed, so
// the check and the truncation are guarded separately.
uint64_t RuntimeDecorator::truncate(const BigInt& bigint)
{
    Around around(*this);
    return plain().truncate(bigint);
}

// When called through BigInt::toString, radix has already been checked to lie between 2 and 36.
String RuntimeDecorator::bigintToString(const BigInt& bigint, int radix)
{
    Around around(*this);
    return plain().bigintToString(bigint, radix);
}

String RuntimeDecorator::createStringFromAscii(const char* text, size_t length)
{
    Around around(*this);
    return plain().createStringFromAscii(text, length);
}

String RuntimeDecorator::createStringFromUtf8(const uint8_t* bytes, size_t length)
{
    Around around(*this);
    return plain().createStringFromUtf8(bytes, length);
}

std::string RuntimeDecorator::utf8(const String& string)
{
    Around around(*this);
    return plain().utf8(string);
}

// Forwarding puts the whole parse under one guard. Even if the inner runtime uses Runtime's
// default, that default looks up and calls JSON.parse on the inner runtime, not back through this
// decorator step by step.
Value RuntimeDecorator::createValueFromJsonUtf8(const uint8_t* bytes, size_t length)
{
    Around around(*this);
    return plain().createValueFromJsonUtf8(bytes, length);
}

Object RuntimeDecorator::createObject()
{
    Around around(*this);
    return plain().createObject();
}

Value RuntimeDecorator::getProperty(const Object& object, const PropNameID& name)
{
    Around around(*this);
    return plain().getProperty(object, name);
}

Value RuntimeDecorator::getProperty(const Object& object, const String& string)
{
    Around around(*this);
    return plain().getProperty(object, string);
}

bool RuntimeDecorator::hasProperty(const Object& object, const PropNameID& name)
{
    Around around(*this);
    return plain().hasProperty(object, name);
}

bool RuntimeDecorator::hasProperty(const Object& object, const String& string)
{
    Around around(*this);
    return plain().hasProperty(object, string);
}

void RuntimeDecorator::setPropertyValue(const Object& object, const PropNameID& name, const Value& value)
{
    Around around(*this);
    plain().setPropertyValue(object, name, value);
}

void RuntimeDecorator::setPropertyValue(const Object& object, const String& string, const Value& value)
{
    Around around(*this);
    plain().setPropertyValue(object, string, value);
}

void RuntimeDecorator::createDataProperty(const Object& object, const PropNameID& name, const Value& value)
{
    Around around(*this);
    plain().createDataProperty(object, name, value);
}

// The const overrides reach the const plain(), and Around holds a const reference, which is why
// enter() and leave() are const.
bool RuntimeDecorator::isArray(const Object& object) const
{
    Around around(*this);
    return plain().isArray(object);
}

bool RuntimeDecorator::isArrayBuffer(const Object& object) const
{
    Around around(*this);
    return plain().isArrayBuffer(object);
}

bool RuntimeDecorator::isFunction(const Object& object) const
{
    Around around(*this);
    return plain().isFunction(object);
}

bool RuntimeDecorator::isHostObject(const Object& object) const
{
    Around around(*this);
    return plain().isHostObject(object);
}

bool RuntimeDecorator::isHostFunction(const Function& function) const
{
    Around around(*this);
    return plain().isHostFunction(function);
}

Array RuntimeDecorator::getPropertyNames(const Object& object)
{
    Around around(*this);
    return plain().getPropertyNames(object);
}

Array RuntimeDecorator::createArray(size_t length)
{
    Around around(*this);
    return plain().createArray(length);
}

ArrayBuffer RuntimeDecorator::createArrayBuffer(std::shared_ptr<MutableBuffer> buffer)
{
    Around around(*this);
    return plain().createArrayBuffer(std::move(buffer));
}

size_t RuntimeDecorator::size(const Array& array)
{
    Around around(*this);
    return plain().size(array);
}

size_t RuntimeDecorator::size(const ArrayBuffer& arrayBuffer)
{
    Around around(*this);
    return plain().size(arrayBuffer);
}

uint8_t* RuntimeDecorator::data(const ArrayBuffer& arrayBuffer)
{
    Around around(*this);
    return plain().data(arrayBuffer);
}

Value RuntimeDecorator::getValueAtIndex(const Array& array, size_t index)
{
    Around around(*this);
    return plain().getValueAtIndex(array, index);
}

void RuntimeDecorator::setValueAtIndexImpl(const Array& array, size_t index, const Value& value)
{
    Around around(*this);
    plain().setValueAtIndexImpl(array, index, value);
}

// The arguments pointer and count pass through as given; a wrapped host function reached by this
// call receives the decorator, not the inner runtime, as its runtime argument.
Value RuntimeDecorator::call(const Function& function, const Value& thisValue, const Value* arguments, size_t count)
{
    Around around(*this);
    return plain().call(function, thisValue, arguments, count);
}

Value RuntimeDecorator::callAsConstructor(const Function& function, const Value* arguments, size_t count)
{
    Around around(*this);
    return plain().callAsConstructor(function, arguments, count);
}

bool RuntimeDecorator::strictEquals(const Symbol& a, const Symbol& b) const
{
    Around around(*this);
    return plain().strictEquals(a, b);
}

bool RuntimeDecorator::strictEquals(const BigInt& a, const BigInt& b) const
{
    Around around(*this);
    return plain().strictEquals(a, b);
}

bool RuntimeDecorator::strictEquals(const String& a, const String& b) const
{
    Around around(*this);
    return plain().strictEquals(a, b);
}

bool RuntimeDecorator::strictEquals(const Object& a, const Object& b) const
{
    Around around(*this);
    return plain().strictEquals(a, b);
}

bool RuntimeDecorator::instanceOf(const Object& object, const Function& function)
{
    Around around(*this);
    return plain().instanceOf(object, function);
}

} // namespace zephra::jsi
