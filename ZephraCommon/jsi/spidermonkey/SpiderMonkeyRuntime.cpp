// The script runtime interface over SpiderMonkey 102. This is the only file that includes the
// engine's headers; it is built with -fno-rtti because the engine's library has no RTTI.
//
// Rules kept throughout:
// - Every engine value a handle refers to is held by a persistent root (ValueNode, IdNode); every
//   engine value on the C++ stack is in a JS::Rooted before anything that may collect garbage.
// - No C++ exception crosses an engine frame: every callback the engine makes into us (host
//   functions, host object traps, queueMicrotask) runs its body under guardNative(), which turns
//   a JSError back into the value it carries and anything else into a script Error.
// - An engine failure leaves a pending exception, which throwPendingException() takes and throws
//   as JSError (a failure without one, such as an uncatchable termination, as JSINativeException).

#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyRuntime.h"
#include "ZephraCommon/jsi/spidermonkey/LibraryIdentity.h"
#include "ZephraCommon/jsi/spidermonkey/SelfHostedCodeCache.h"
#include "ZephraCommon/jsi/spidermonkey/SpiderMonkeyPreparedScript.h"
#include "ZephraCommon/jsi/spidermonkey/StartupCodeCache.h"
#include "ZephraCommon/jsi/spidermonkey/CacheFiles.h"

#include <js/Array.h>
#include <js/ArrayBuffer.h>
#include <js/BigInt.h>
#include <js/BuildId.h>
#include <js/CallAndConstruct.h>
#include <js/CharacterEncoding.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Equality.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/JSON.h>
#include <js/Promise.h>
#include <js/PropertyAndElement.h>
#include <js/Proxy.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/Transcoding.h>
#include <js/Symbol.h>
#include <js/ValueArray.h>
#include <js/experimental/JSStencil.h>
#include <js/friend/ErrorMessages.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace zephra::jsi {

namespace {

// The engine build that made a stencil: stencils are only valid for the exact same build.
std::string engineBuildId()
{
    return std::string("zephra-stencil/") + JS_GetImplementationVersion();
}

bool appendEngineBuildId(JS::BuildIdCharVector* buildId)
{
    std::string id = engineBuildId();
    return buildId->append(id.data(), id.size());
}

std::atomic<int> s_liveRuntimes { 0 };

// JS_Init and the build id hook, once per process. The engine is shut down at exit: its helper
// threads must stop before its static locks are destroyed, or the process crashes on its way out.
// With a runtime still alive (a thread that never finished) the engine is left as it is.
void initializeEngineOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!JS_Init())
            throw JSINativeException("SpiderMonkey failed to initialise");
        JS::SetProcessBuildIdOp(appendEngineBuildId);
        std::atexit([] {
            if (s_liveRuntimes.load() == 0)
                JS_ShutDown();
        });
    });
}

// How much of the thread's stack, measured from its top as the engine measures it, the script may
// use: what is already in use (glibc keeps static TLS at the top of a thread's stack, and a
// sanitizer's TLS is large) plus what remains below the caller, less a margin for the native code
// that runs past the engine's last check (host functions, error reporting).
size_t defaultNativeStackQuota()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Instrumented frames are several times larger.
    constexpr size_t kMargin = 192 * 1024;
#else
    constexpr size_t kMargin = 64 * 1024;
#endif
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    if (!low || size == 0)
        return 256 * 1024;
    auto top = reinterpret_cast<uintptr_t>(low) + size;
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    size_t used = top - here;
    size_t remaining = here - reinterpret_cast<uintptr_t>(low);
    return used + (remaining > 2 * kMargin ? remaining - kMargin : remaining / 2);
}

constexpr JSClass kGlobalClass = { "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr };

bool isAscii(const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    return true;
}

} // namespace

// Recycles the memory of value nodes on the thread that uses them (the runtime's thread), up to a
// bound; a node freed on another thread just joins that thread's list.
class NodeCache {
public:
    static void* allocate(size_t size)
    {
        auto& cache = threadCache();
        if (size == cache.nodeSize && !cache.free.empty()) {
            void* node = cache.free.back();
            cache.free.pop_back();
            return node;
        }
        return ::operator new(size);
    }

    static void release(void* node) noexcept
    {
        auto& cache = threadCache();
        if (cache.free.size() < kMaxFree && cache.free.capacity() > cache.free.size()) {
            cache.free.push_back(node);
            return;
        }
        ::operator delete(node);
    }

    // Sizes the current thread's list for nodes of this size.
    static void prepare(size_t nodeSize)
    {
        auto& cache = threadCache();
        cache.nodeSize = nodeSize;
        cache.free.reserve(kMaxFree);
    }

private:
    static constexpr size_t kMaxFree = 4096;
    struct Cache {
        size_t nodeSize = 0;
        std::vector<void*> free;
        ~Cache()
        {
            for (void* node : free)
                ::operator delete(node);
        }
    };
    static Cache& threadCache()
    {
        thread_local Cache cache;
        return cache;
    }
};

class SpiderMonkeyRuntime final : public Runtime {
public:
    explicit SpiderMonkeyRuntime(const SpiderMonkeyRuntimeConfig&);
    ~SpiderMonkeyRuntime() override;

    Value evaluateJavaScript(const std::shared_ptr<const Buffer>&, const std::string& sourceURL) override;
    std::shared_ptr<const PreparedJavaScript> prepareJavaScript(const std::shared_ptr<const Buffer>&, std::string sourceURL) override;
    Value evaluatePreparedJavaScript(const std::shared_ptr<const PreparedJavaScript>&) override;
    bool drainMicrotasks(int maxMicrotasksHint) override;
    Object global() override;
    std::string description() override;
    bool isInspectable() override { return false; }
    Instrumentation& instrumentation() override { return m_instrumentation; }

    // See keepStartupCodeOfThisThread in the header.
    void keepStartupCode();

protected:
    PointerValue* cloneSymbol(const PointerValue* pointer) override { return cloneValue(pointer); }
    PointerValue* cloneBigInt(const PointerValue* pointer) override { return cloneValue(pointer); }
    PointerValue* cloneString(const PointerValue* pointer) override { return cloneValue(pointer); }
    PointerValue* cloneObject(const PointerValue* pointer) override { return cloneValue(pointer); }
    PointerValue* clonePropNameID(const PointerValue* pointer) override;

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

    bool strictEquals(const Symbol&, const Symbol&) const override;
    bool strictEquals(const BigInt&, const BigInt&) const override;
    bool strictEquals(const String&, const String&) const override;
    bool strictEquals(const Object&, const Object&) const override;
    bool instanceOf(const Object&, const Function&) override;

private:
    // What a value handle refers to: an engine value under a persistent root. Handles come and go
    // by the million in conversions, so their memory is recycled through a per-thread free list.
    struct ValueNode final : PointerValue {
        ValueNode(JSContext* context, const JS::Value& value)
            : root(context, value)
        {
        }
        void invalidate() noexcept override { delete this; }
        static void* operator new(size_t size) { return NodeCache::allocate(size); }
        static void operator delete(void* node) { NodeCache::release(node); }
        JS::PersistentRootedValue root;
    };

    // What a property name refers to: an engine property key under a persistent root.
    struct IdNode final : PointerValue {
        IdNode(JSContext* context, JS::PropertyKey id)
            : root(context, id)
        {
        }
        void invalidate() noexcept override { delete this; }
        JS::PersistentRooted<JS::PropertyKey> root;
    };

    // The engine leaves promise jobs to us; they run only when drainMicrotasks is called.
    class MicrotaskQueue final : public JS::JobQueue {
    public:
        JSObject* getIncumbentGlobal(JSContext* context) override { return JS::CurrentGlobalOrNull(context); }
        bool enqueuePromiseJob(JSContext* context, JS::HandleObject, JS::HandleObject job, JS::HandleObject, JS::HandleObject) override
        {
            enqueue(context, job);
            return true;
        }
        void runJobs(JSContext*) override { }
        bool empty() const override { return m_jobs.empty(); }
        js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext*) override;

        void enqueue(JSContext* context, JSObject* job) { m_jobs.push_back(std::make_unique<JS::PersistentRootedObject>(context, job)); }
        JSObject* takeFront()
        {
            JSObject* job = m_jobs.front()->get();
            m_jobs.pop_front();
            return job;
        }
        void clear() { m_jobs.clear(); }

    private:
        // The debugger's way to run code without disturbing the script's queue.
        class SavedMicrotasks final : public SavedJobQueue {
        public:
            explicit SavedMicrotasks(MicrotaskQueue& queue)
                : m_queue(queue)
                , m_saved(std::move(queue.m_jobs))
            {
                queue.m_jobs.clear();
            }
            ~SavedMicrotasks() override { m_queue.m_jobs = std::move(m_saved); }

        private:
            MicrotaskQueue& m_queue;
            std::deque<std::unique_ptr<JS::PersistentRootedObject>> m_saved;
        };

        std::deque<std::unique_ptr<JS::PersistentRootedObject>> m_jobs;
    };

    class HeapInstrumentation final : public Instrumentation {
    public:
        explicit HeapInstrumentation(SpiderMonkeyRuntime& runtime)
            : m_runtime(runtime)
        {
        }
        void collectGarbage(std::string) override { JS_GC(m_runtime.m_context, JS::GCReason::API); }
        std::vector<std::pair<std::string, int64_t>> heapInfo() override
        {
            return {
                { "gcBytes", int64_t(JS_GetGCParameter(m_runtime.m_context, JSGC_BYTES)) },
                { "gcMaxBytes", int64_t(JS_GetGCParameter(m_runtime.m_context, JSGC_MAX_BYTES)) },
                { "gcNumber", int64_t(JS_GetGCParameter(m_runtime.m_context, JSGC_NUMBER)) },
            };
        }

    private:
        SpiderMonkeyRuntime& m_runtime;
    };

    // The native state of a host function, owned by a finalizable object in the function's second
    // reserved slot, so it dies with the function.
    struct HostFunctionData {
        SpiderMonkeyRuntime* runtime;
        HostFunctionType function;
    };

    // The native state of a host object proxy, in its private slot; freed by the proxy's finalizer.
    struct HostObjectData {
        SpiderMonkeyRuntime* runtime;
        std::shared_ptr<HostObject> hostObject;
    };

    class HostObjectProxyHandler;
    friend class HostObjectProxyHandler;
    class HostArguments;

    static const JSClassOps s_hostFunctionDataClassOps;
    static const JSClass s_hostFunctionDataClass;
    static const HostObjectProxyHandler s_hostObjectProxyHandler;

    static SpiderMonkeyRuntime& fromContext(JSContext* context) { return *static_cast<SpiderMonkeyRuntime*>(JS_GetContextPrivate(context)); }

    static const JS::Value& valueOf(const PointerValue* pointer) { return static_cast<const ValueNode*>(pointer)->root.get(); }
    static JS::HandleValue handleOf(const PointerValue* pointer) { return static_cast<const ValueNode*>(pointer)->root; }
    static JSObject* objectOf(const Object& object) { return &valueOf(getPointerValue(object)).toObject(); }
    static JSString* stringOf(const String& string) { return valueOf(getPointerValue(string)).toString(); }
    static JS::Handle<JS::PropertyKey> idOf(const PropNameID& name) { return static_cast<const IdNode*>(getPointerValue(name))->root; }

    PointerValue* cloneValue(const PointerValue* pointer) { return pointer ? new ValueNode(m_context, valueOf(pointer)) : nullptr; }
    // The engine's === on two values whose equality is by content (strings, big integers); false
    // when the engine fails, with its exception cleared.
    bool strictlyEqual(const PointerValue* a, const PointerValue* b) const;

    // Handles from engine values; the value must be rooted or fresh (no collection in between).
    inline Value fromEngine(const JS::Value&);
    template <typename Handle>
    Handle makeHandle(const JS::Value& value) { return make<Handle>(new ValueNode(m_context, value)); }
    PropNameID makePropNameID(JS::PropertyKey id) { return make<PropNameID>(new IdNode(m_context, id)); }
    // The engine value of a handle; root it before anything that may collect garbage.
    static inline JS::Value toEngine(const Value&);

    [[noreturn]] void throwPendingException();
    std::string describeValue(JS::HandleValue);
    std::string stackOfException(JS::HandleValue exception, JS::HandleObject savedStack);
    std::string utf8OfString(JSString*);

    Value runPreparedScript(const uint8_t* data, size_t size, const std::string& sourceURL);
    // Borrow::Yes: the stencil refers to data rather than copying it, so data must outlive it.
    enum class Borrow { No,
        Yes };
    RefPtr<JS::Stencil> decodeStencil(const uint8_t* data, const SpiderMonkeyPreparedScript::Header&, Borrow);
    void trace(const std::string& line) const;
    void createContext(const SpiderMonkeyRuntimeConfig&);
    void installGlobals();
    static bool storeSelfHostedCode(JSContext*, JS::SelfHostedCache);

    static void trackPromiseRejection(JSContext*, bool mutedErrors, JS::HandleObject promise, JS::PromiseRejectionHandlingState, void* runtime);
    void reportUnhandledRejections();
    std::string rejectionReasonText(JS::HandleValue reason);

    static bool hostFunctionCall(JSContext*, unsigned argc, JS::Value* vp);
    static void finalizeHostFunctionData(JS::GCContext*, JSObject*);
    static bool queueMicrotask(JSContext*, unsigned argc, JS::Value* vp);

    template <typename Body>
    static bool guardNative(JSContext*, Body&&) noexcept;

    JSContext* m_context = nullptr;
    SelfHostedCodeCache* m_selfHostedCodeCache = nullptr; // The process's; null when not used.
    std::function<void(const std::string&)> m_traceLog;
    // Where prepared scripts find and keep their compiled start-up code; empty: nowhere.
    std::string m_startupCodeFolder;
    // Prepared scripts that ran without compiled start-up code, their functions recorded by the
    // engine as they compile, until keepStartupCode writes them out.
    struct StartupCodeToKeep {
        std::unique_ptr<JS::PersistentRootedScript> script;
        std::string path;
        std::string sourceURL;
        uint64_t preparedDigest;
    };
    std::vector<StartupCodeToKeep> m_startupCodeToKeep;
    std::optional<JS::PersistentRootedObject> m_global;
    std::optional<JSAutoRealm> m_realm;
    MicrotaskQueue m_microtasks;
    HeapInstrumentation m_instrumentation { *this };
    std::function<void(const std::string&, const std::string&)> m_onUnhandledRejection;
    // Promises rejected with no handler since the last full drain, in the order they were rejected;
    // one that gets a handler leaves the list.
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> m_unhandledRejections;
};

// ---- Values ----

inline Value SpiderMonkeyRuntime::fromEngine(const JS::Value& value)
{
    if (value.isNumber())
        return Value(value.toNumber());
    if (value.isObject())
        return makeHandle<Object>(value);
    if (value.isString())
        return makeHandle<String>(value);
    if (value.isUndefined())
        return Value();
    if (value.isNull())
        return Value(nullptr);
    if (value.isBoolean())
        return Value(value.toBoolean());
    if (value.isSymbol())
        return makeHandle<Symbol>(value);
    if (value.isBigInt())
        return makeHandle<BigInt>(value);
    return Value();
}

inline JS::Value SpiderMonkeyRuntime::toEngine(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return JS::UndefinedValue();
    case Value::Kind::Null:
        return JS::NullValue();
    case Value::Kind::Boolean:
        return JS::BooleanValue(value.getBool());
    case Value::Kind::Number:
        return JS::NumberValue(value.getNumber());
    default:
        return valueOf(getPointerValue(value));
    }
}

// ---- Host objects ----

// Presents a HostObject to the script as a proxy: property reads and writes go to the host object,
// its property names are the proxy's own enumerable keys, and the finalizer releases it.
class SpiderMonkeyRuntime::HostObjectProxyHandler final : public js::BaseProxyHandler {
public:
    constexpr HostObjectProxyHandler()
        : js::BaseProxyHandler(&s_family)
    {
    }

    static HostObjectData& dataOf(JSObject* proxy) { return *static_cast<HostObjectData*>(js::GetProxyPrivate(proxy).toPrivate()); }

    bool get(JSContext* context, JS::HandleObject proxy, JS::HandleValue, JS::HandleId id, JS::MutableHandleValue result) const override
    {
        // Symbol-keyed reads (Symbol.toPrimitive, Symbol.iterator, ...) are the engine's own
        // protocol; a host object names its properties by text only.
        if (id.isSymbol()) {
            result.setUndefined();
            return true;
        }
        return guardNative(context, [&] {
            HostObjectData& data = dataOf(proxy);
            Value value = data.hostObject->get(*data.runtime, data.runtime->makePropNameID(id));
            result.set(toEngine(value));
            return true;
        });
    }

    bool set(JSContext* context, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue value, JS::HandleValue, JS::ObjectOpResult& result) const override
    {
        if (id.isSymbol())
            return result.succeed();
        return guardNative(context, [&] {
            HostObjectData& data = dataOf(proxy);
            data.hostObject->set(*data.runtime, data.runtime->makePropNameID(id), data.runtime->fromEngine(value));
            return result.succeed();
        });
    }

    bool ownPropertyKeys(JSContext* context, JS::HandleObject proxy, JS::MutableHandleIdVector keys) const override
    {
        return guardNative(context, [&] {
            HostObjectData& data = dataOf(proxy);
            std::vector<PropNameID> names = data.hostObject->getPropertyNames(*data.runtime);
            if (!keys.reserve(keys.length() + names.size()))
                return false;
            for (auto const& name : names)
                keys.infallibleAppend(idOf(name));
            return true;
        });
    }

    // A host object's properties read as enumerable, writable data properties, so that
    // Object.keys and for-in see the names it reports.
    bool getOwnPropertyDescriptor(JSContext* context, JS::HandleObject proxy, JS::HandleId id, JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> descriptor) const override
    {
        JS::RootedValue value(context);
        if (!get(context, proxy, JS::UndefinedHandleValue, id, &value))
            return false;
        if (value.isUndefined()) {
            descriptor.set(mozilla::Nothing());
            return true;
        }
        descriptor.set(mozilla::Some(JS::PropertyDescriptor::Data(value, { JS::PropertyAttribute::Configurable, JS::PropertyAttribute::Enumerable, JS::PropertyAttribute::Writable })));
        return true;
    }

    bool defineProperty(JSContext* context, JS::HandleObject proxy, JS::HandleId id, JS::Handle<JS::PropertyDescriptor> descriptor, JS::ObjectOpResult& result) const override
    {
        JS::RootedValue value(context, descriptor.hasValue() ? descriptor.value() : JS::UndefinedValue());
        return set(context, proxy, id, value, JS::UndefinedHandleValue, result);
    }

    bool delete_(JSContext*, JS::HandleObject, JS::HandleId, JS::ObjectOpResult& result) const override { return result.succeed(); }

    bool getPrototypeIfOrdinary(JSContext*, JS::HandleObject, bool* isOrdinary, JS::MutableHandleObject prototype) const override
    {
        *isOrdinary = true;
        prototype.set(nullptr);
        return true;
    }

    bool preventExtensions(JSContext*, JS::HandleObject, JS::ObjectOpResult& result) const override { return result.failCantPreventExtensions(); }

    bool isExtensible(JSContext*, JS::HandleObject, bool* extensible) const override
    {
        *extensible = true;
        return true;
    }

    // Run on the JavaScript thread, so that the host object is destroyed where it was used.
    bool finalizeInBackground(const JS::Value&) const override { return false; }

    void finalize(JS::GCContext*, JSObject* proxy) const override { delete &dataOf(proxy); }

private:
    static const char s_family;
};

const char SpiderMonkeyRuntime::HostObjectProxyHandler::s_family = 0;
const SpiderMonkeyRuntime::HostObjectProxyHandler SpiderMonkeyRuntime::s_hostObjectProxyHandler;

// ---- Host functions ----

namespace {

constexpr size_t kHostFunctionDataSlot = 0;
constexpr size_t kHostFunctionOwnerSlot = 1;

} // namespace

void SpiderMonkeyRuntime::finalizeHostFunctionData(JS::GCContext*, JSObject* owner)
{
    delete JS::GetMaybePtrFromReservedSlot<HostFunctionData>(owner, 0);
}

const JSClassOps SpiderMonkeyRuntime::s_hostFunctionDataClassOps = {
    nullptr, // addProperty
    nullptr, // delProperty
    nullptr, // enumerate
    nullptr, // newEnumerate
    nullptr, // resolve
    nullptr, // mayResolve
    &SpiderMonkeyRuntime::finalizeHostFunctionData,
    nullptr, // call
    nullptr, // construct
    nullptr, // trace
};

const JSClass SpiderMonkeyRuntime::s_hostFunctionDataClass = {
    "ZephraHostFunctionData",
    JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
    &SpiderMonkeyRuntime::s_hostFunctionDataClassOps,
    nullptr,
    nullptr,
    nullptr,
};

template <typename Body>
bool SpiderMonkeyRuntime::guardNative(JSContext* context, Body&& body) noexcept
{
    try {
        return body();
    } catch (const JSError& error) {
        // Rethrow the script's own value, so that a script error keeps its identity through
        // native code.
        JS::RootedValue value(context, toEngine(error.value()));
        JS_SetPendingException(context, value);
    } catch (const std::exception& exception) {
        JS_ReportErrorUTF8(context, "%s", exception.what());
    } catch (...) {
        JS_ReportErrorUTF8(context, "%s", "Unknown native exception");
    }
    return false;
}

// Arguments as interface values, made only for the arguments given: on the stack for the usual
// few, on the heap past that.
class SpiderMonkeyRuntime::HostArguments {
public:
    HostArguments(SpiderMonkeyRuntime& runtime, const JS::CallArgs& args)
        : m_values(args.length() <= kInlineCount ? reinterpret_cast<Value*>(m_inline) : new Value[args.length()])
        , m_isInline(args.length() <= kInlineCount)
    {
        if (m_isInline) {
            for (; m_count < args.length(); ++m_count)
                new (&m_values[m_count]) Value(runtime.fromEngine(args[m_count]));
        } else {
            for (; m_count < args.length(); ++m_count)
                m_values[m_count] = runtime.fromEngine(args[m_count]);
        }
    }
    ~HostArguments()
    {
        if (!m_isInline) {
            delete[] m_values;
            return;
        }
        while (m_count > 0)
            m_values[--m_count].~Value();
    }
    HostArguments(const HostArguments&) = delete;
    HostArguments& operator=(const HostArguments&) = delete;

    const Value* values() const { return m_values; }

private:
    static constexpr unsigned kInlineCount = 8;
    alignas(Value) unsigned char m_inline[kInlineCount * sizeof(Value)];
    Value* m_values;
    unsigned m_count = 0;
    bool m_isInline;
};

bool SpiderMonkeyRuntime::hostFunctionCall(JSContext* context, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* data = static_cast<HostFunctionData*>(js::GetFunctionNativeReserved(&args.callee(), kHostFunctionDataSlot).toPrivate());
    return guardNative(context, [&] {
        SpiderMonkeyRuntime& runtime = *data->runtime;
        Value thisValue = runtime.fromEngine(args.thisv());
        HostArguments arguments(runtime, args);
        Value result = data->function(runtime, thisValue, arguments.values(), argc);
        args.rval().set(toEngine(result));
        return true;
    });
}

// queueMicrotask(callback): run callback later, as a job of the microtask queue.
bool SpiderMonkeyRuntime::queueMicrotask(JSContext* context, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.requireAtLeast(context, "queueMicrotask", 1))
        return false;
    if (!args[0].isObject() || !JS::IsCallable(&args[0].toObject())) {
        JS_ReportErrorNumberASCII(context, js::GetErrorMessage, nullptr, JSMSG_NOT_FUNCTION, "queueMicrotask argument");
        return false;
    }
    fromContext(context).m_microtasks.enqueue(context, &args[0].toObject());
    args.rval().setUndefined();
    return true;
}

js::UniquePtr<JS::JobQueue::SavedJobQueue> SpiderMonkeyRuntime::MicrotaskQueue::saveJobQueue(JSContext*)
{
    return js::UniquePtr<SavedJobQueue>(js_new<SavedMicrotasks>(*this));
}

// ---- Construction ----

namespace {

// The engine keeps one context per thread: this thread's runtime, or null.
thread_local SpiderMonkeyRuntime* t_threadRuntime = nullptr;

} // namespace

SpiderMonkeyRuntime::SpiderMonkeyRuntime(const SpiderMonkeyRuntimeConfig& config)
{
    if (t_threadRuntime)
        throw JSINativeException("This thread already has a SpiderMonkey runtime; the engine allows one per thread at a time");
    initializeEngineOnce();
    createContext(config);
    NodeCache::prepare(sizeof(ValueNode));
    JS::SetJobQueue(m_context, &m_microtasks);
    m_onUnhandledRejection = config.onUnhandledRejection;
    m_traceLog = config.traceLog;
    m_startupCodeFolder = config.startupCodeFolder;
    if (m_onUnhandledRejection)
        JS::SetPromiseRejectionTrackerCallback(m_context, &trackPromiseRejection, this);

    JS::RealmOptions options;
    JS::RootedObject global(m_context, JS_NewGlobalObject(m_context, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global) {
        JS_DestroyContext(m_context);
        throw JSINativeException("SpiderMonkey could not create the global object");
    }
    m_global.emplace(m_context, global);
    m_realm.emplace(m_context, global);
    try {
        if (!JS::InitRealmStandardClasses(m_context))
            throwPendingException();
        installGlobals();
    } catch (...) {
        m_microtasks.clear();
        m_realm.reset();
        m_global.reset();
        JS_DestroyContext(m_context);
        throw;
    }
    t_threadRuntime = this;
    ++s_liveRuntimes;
}

SpiderMonkeyRuntime::~SpiderMonkeyRuntime()
{
    // Every root must be gone before the context, or its destruction crashes.
    m_microtasks.clear();
    m_unhandledRejections.clear();
    m_startupCodeToKeep.clear();
    m_realm.reset();
    m_global.reset();
    JS_DestroyContext(m_context);
    t_threadRuntime = nullptr;
    --s_liveRuntimes;
}

namespace {

// The identity of the engine library in use: the cache of its built-in code is valid for it alone.
std::string engineLibraryKey()
{
    std::string identity = libraryIdentity(reinterpret_cast<const void*>(&JS_NewContext));
    return identity.empty() ? std::string() : identity + " " + JS_GetImplementationVersion();
}

} // namespace

// Makes the context and its built-in code: decoded from the process's cache when it has one,
// else parsed, with the parsed form handed to the cache. Should the engine refuse the cache, the
// context is made again and parses.
void SpiderMonkeyRuntime::createContext(const SpiderMonkeyRuntimeConfig& config)
{
    if (config.useSelfHostedCodeCache)
        m_selfHostedCodeCache = &SelfHostedCodeCache::forProcess(engineLibraryKey(), selfHostedCodeCachePath(), config.traceLog);
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_context = JS_NewContext(config.maxHeapBytes ? config.maxHeapBytes : JS::DefaultHeapMaxBytes);
        if (!m_context)
            throw JSINativeException("SpiderMonkey could not create a context");
        JS_SetContextPrivate(m_context, this);
        JS_SetNativeStackQuota(m_context, config.nativeStackQuota ? config.nativeStackQuota : defaultNativeStackQuota());
        std::span<const uint8_t> cached = m_selfHostedCodeCache ? m_selfHostedCodeCache->payload() : std::span<const uint8_t>();
        bool initialized = cached.empty()
            ? JS::InitSelfHostedCode(m_context, nullptr, m_selfHostedCodeCache ? &storeSelfHostedCode : nullptr)
            : JS::InitSelfHostedCode(m_context, JS::SelfHostedCache(cached.data(), cached.size()));
        if (initialized)
            return;
        JS_DestroyContext(m_context);
        m_context = nullptr;
        if (cached.empty())
            break;
        m_selfHostedCodeCache->discard("the engine refused it");
    }
    throw JSINativeException("SpiderMonkey could not initialise its self-hosted code");
}

// The engine hands out its parsed built-in code once, for the duration of this call.
bool SpiderMonkeyRuntime::storeSelfHostedCode(JSContext* context, JS::SelfHostedCache bytes)
{
    if (auto* cache = fromContext(context).m_selfHostedCodeCache)
        cache->store(std::span<const uint8_t>(bytes.data(), bytes.size()));
    // A cache that cannot be kept costs the next start time, not this one's success.
    return true;
}

void SpiderMonkeyRuntime::installGlobals()
{
    JS::RootedObject global(m_context, *m_global);
    if (!JS_DefineFunction(m_context, global, "queueMicrotask", &queueMicrotask, 1, JSPROP_ENUMERATE))
        throwPendingException();

    // Error.prototype.jsEngine names the engine that really runs.
    JS::RootedValue errorConstructor(m_context);
    JS::RootedValue prototype(m_context);
    JS::RootedString engineName(m_context, JS_NewStringCopyZ(m_context, kSpiderMonkeyEngineName));
    if (!engineName || !JS_GetProperty(m_context, global, "Error", &errorConstructor) || !errorConstructor.isObject())
        throwPendingException();
    JS::RootedObject constructor(m_context, &errorConstructor.toObject());
    if (!JS_GetProperty(m_context, constructor, "prototype", &prototype) || !prototype.isObject())
        throwPendingException();
    JS::RootedObject prototypeObject(m_context, &prototype.toObject());
    if (!JS_DefineProperty(m_context, prototypeObject, "jsEngine", engineName, JSPROP_ENUMERATE))
        throwPendingException();
}

// ---- Errors ----

std::string SpiderMonkeyRuntime::utf8OfString(JSString* string)
{
    JS::RootedString rooted(m_context, string);
    JSLinearString* linear = JS_EnsureLinearString(m_context, rooted);
    if (!linear)
        throwPendingException();
    size_t length = JS::GetDeflatedUTF8StringLength(linear);
    std::string result(length, '\0');
    JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(result.data(), length));
    return result;
}

// The text of a thrown value: an error's message, or String(value); never throws.
std::string SpiderMonkeyRuntime::describeValue(JS::HandleValue value)
{
    if (value.isObject()) {
        JS::RootedObject object(m_context, &value.toObject());
        JS::RootedValue message(m_context);
        if (JS_GetProperty(m_context, object, "message", &message) && message.isString())
            return utf8OfString(message.toString());
        JS_ClearPendingException(m_context);
    }
    if (value.isSymbol()) {
        JS::RootedValue description(m_context, JS::StringValue(JS::GetSymbolDescription(JS::RootedSymbol(m_context, value.toSymbol()))));
        return "Symbol(" + (description.isString() ? utf8OfString(description.toString()) : std::string()) + ")";
    }
    JS::RootedString string(m_context, JS::ToString(m_context, value));
    if (!string) {
        JS_ClearPendingException(m_context);
        return "Unknown script value thrown";
    }
    return utf8OfString(string);
}

// The script stack of a thrown value: its "stack" property, else the stack captured when it was
// thrown; for errors made before any frame ran (syntax errors) the source position.
std::string SpiderMonkeyRuntime::stackOfException(JS::HandleValue exception, JS::HandleObject savedStack)
{
    std::string stack;
    if (exception.isObject()) {
        JS::RootedObject object(m_context, &exception.toObject());
        JS::RootedValue property(m_context);
        if (JS_GetProperty(m_context, object, "stack", &property) && property.isString())
            stack = utf8OfString(property.toString());
        JS_ClearPendingException(m_context);
    }
    if (stack.empty() && savedStack) {
        JS::RootedString text(m_context);
        if (JS::BuildStackString(m_context, nullptr, savedStack, &text, 0, js::StackFormat::SpiderMonkey) && text)
            stack = utf8OfString(text);
        JS_ClearPendingException(m_context);
    }
    if (stack.empty() && exception.isObject()) {
        JS::RootedObject object(m_context, &exception.toObject());
        JS::RootedValue fileName(m_context), lineNumber(m_context), columnNumber(m_context);
        if (JS_GetProperty(m_context, object, "fileName", &fileName) && fileName.isString() && JS_GetStringLength(fileName.toString()) > 0 && JS_GetProperty(m_context, object, "lineNumber", &lineNumber) && JS_GetProperty(m_context, object, "columnNumber", &columnNumber)) {
            stack = "@" + utf8OfString(fileName.toString());
            if (lineNumber.isNumber())
                stack += ":" + std::to_string(int64_t(lineNumber.toNumber()));
            if (columnNumber.isNumber())
                stack += ":" + std::to_string(int64_t(columnNumber.toNumber()));
            stack += "\n";
        }
        JS_ClearPendingException(m_context);
    }
    return stack;
}

void SpiderMonkeyRuntime::throwPendingException()
{
    if (!JS_IsExceptionPending(m_context))
        throw JSINativeException("Script execution was stopped without an exception (out of memory or terminated)");
    JS::ExceptionStack exceptionStack(m_context);
    if (!JS::StealPendingExceptionStack(m_context, &exceptionStack)) {
        JS_ClearPendingException(m_context);
        throw JSINativeException("Script threw an exception that could not be read");
    }
    JS::RootedValue exception(m_context, exceptionStack.exception());
    JS::RootedObject savedStack(m_context, exceptionStack.stack());
    std::string message = describeValue(exception);
    std::string stack = stackOfException(exception, savedStack);
    throw JSError(*this, fromEngine(exception), std::move(message), std::move(stack));
}

// ---- Handles ----

Runtime::PointerValue* SpiderMonkeyRuntime::clonePropNameID(const PointerValue* pointer)
{
    return pointer ? new IdNode(m_context, static_cast<const IdNode*>(pointer)->root.get()) : nullptr;
}

// ---- Evaluation ----

Value SpiderMonkeyRuntime::evaluateJavaScript(const std::shared_ptr<const Buffer>& buffer, const std::string& sourceURL)
{
    if (SpiderMonkeyPreparedScript::isPreparedScript(buffer->data(), buffer->size()))
        return runPreparedScript(buffer->data(), buffer->size(), sourceURL);
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(m_context, reinterpret_cast<const char*>(buffer->data()), buffer->size(), JS::SourceOwnership::Borrowed))
        throwPendingException();
    JS::CompileOptions options(m_context);
    options.setFileAndLine(sourceURL.c_str(), 1);
    JS::RootedValue result(m_context);
    if (!JS::Evaluate(m_context, options, source, &result))
        throwPendingException();
    return fromEngine(result);
}

std::shared_ptr<const PreparedJavaScript> SpiderMonkeyRuntime::prepareJavaScript(const std::shared_ptr<const Buffer>& buffer, std::string sourceURL)
{
    if (SpiderMonkeyPreparedScript::isPreparedScript(buffer->data(), buffer->size()))
        return std::make_shared<SpiderMonkeyPreparedScript>(buffer, std::move(sourceURL));
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(m_context, reinterpret_cast<const char*>(buffer->data()), buffer->size(), JS::SourceOwnership::Borrowed))
        throwPendingException();
    JS::CompileOptions options(m_context);
    // Inner functions stay lazy, as when text is evaluated: decoding then costs a fraction of
    // parsing and the prepared form stays close to the text's size. The encoding carries the
    // source text they are compiled from when first called.
    options.setFileAndLine(sourceURL.c_str(), 1);
    RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(m_context, options, source);
    if (!stencil)
        throwPendingException();
    JS::TranscodeBuffer encoded;
    JS::TranscodeResult result = JS::EncodeStencil(m_context, stencil, encoded);
    if (result == JS::TranscodeResult::Throw)
        throwPendingException();
    if (result != JS::TranscodeResult::Ok)
        throw JSINativeException("Could not encode the prepared form of " + sourceURL);
    std::string bytes = SpiderMonkeyPreparedScript::make(engineBuildId(), encoded.begin(), encoded.length());
    return std::make_shared<SpiderMonkeyPreparedScript>(std::make_shared<StringBuffer>(std::move(bytes)), std::move(sourceURL));
}

Value SpiderMonkeyRuntime::evaluatePreparedJavaScript(const std::shared_ptr<const PreparedJavaScript>& prepared)
{
    // Prepared scripts come from prepareJavaScript of this engine (the only one in the process).
    auto& script = static_cast<const SpiderMonkeyPreparedScript&>(*prepared);
    return runPreparedScript(script.bytes()->data(), script.bytes()->size(), script.sourceURL());
}

Value SpiderMonkeyRuntime::runPreparedScript(const uint8_t* data, size_t size, const std::string& sourceURL)
{
    std::string error;
    auto header = SpiderMonkeyPreparedScript::readHeader(data, size, error);
    // The decoder trusts its input: only whole bytes of this build reach it.
    if (!header)
        throw JSINativeException("Cannot run prepared script " + sourceURL + ": " + error);
    std::string buildId = engineBuildId();
    if (header->buildId != buildId)
        throw JSINativeException("Cannot run prepared script " + sourceURL + ": it was made by engine build '" + header->buildId + "', this runtime is '" + buildId + "'");

    // The compiled start-up code of this very script, when an earlier start kept it and it is whole
    // and of this build; otherwise the script runs as it is and its start-up code is kept later.
    // The decoded stencil borrows from the mapped file (declared first, so it outlives the stencil):
    // neither is copied into fresh memory, which costs a fault for every page touched.
    std::optional<MappedCacheFile> file;
    RefPtr<JS::Stencil> stencil;
    std::string startupCodePath;
    if (!m_startupCodeFolder.empty()) {
        startupCodePath = jsi::startupCodePath(m_startupCodeFolder, header->stencilDigest);
        file = MappedCacheFile::map(startupCodePath, error);
        if (!file && error != "missing")
            error = "it " + error;
        if (file) {
            if (auto compiled = parseStartupCode(file->bytes().data(), file->bytes().size(), header->stencilDigest, error)) {
                if (compiled->header.buildId != buildId)
                    error = "it is stale (made by engine build '" + compiled->header.buildId + "')";
                else if (!(stencil = decodeStencil(compiled->preparedScript.data(), compiled->header, Borrow::Yes)))
                    error = "the engine's decoder refused it";
            }
        }
        if (!stencil) {
            trace(error == "missing"
                    ? "No compiled start-up code for " + sourceURL + " at " + startupCodePath + " yet; it is written after this start"
                    : "Ignoring the compiled start-up code for " + sourceURL + " at " + startupCodePath + ": " + error + "; it is rewritten after this start");
        }
    }
    bool fromStartupCode = bool(stencil);
    if (!stencil && !(stencil = decodeStencil(data, *header, Borrow::No)))
        throw JSINativeException("Cannot run prepared script " + sourceURL + ": its encoded form is damaged");

    JS::InstantiateOptions instantiateOptions;
    JS::RootedScript script(m_context, JS::InstantiateGlobalStencil(m_context, instantiateOptions, stencil));
    if (!script)
        throwPendingException();
    // From here on the engine records each function of the script as it compiles, for the start-up
    // code kept once the start is over.
    if (!fromStartupCode && !startupCodePath.empty()) {
        if (JS::StartIncrementalEncoding(m_context, std::move(stencil))) {
            m_startupCodeToKeep.push_back({ std::make_unique<JS::PersistentRootedScript>(m_context, script), startupCodePath, sourceURL,
                header->stencilDigest });
        } else {
            JS_ClearPendingException(m_context);
            trace("Cannot record the start-up code of " + sourceURL + ": the engine refused");
        }
    }
    JS::RootedValue value(m_context);
    if (!JS_ExecuteScript(m_context, script, &value))
        throwPendingException();
    return fromEngine(value);
}

// The stencil of a whole prepared script of this build (header checked), or null when the engine's
// decoder refuses it. Throws the engine's exception, should decoding raise one.
RefPtr<JS::Stencil> SpiderMonkeyRuntime::decodeStencil(const uint8_t* data, const SpiderMonkeyPreparedScript::Header& header, Borrow borrow)
{
    // The decoder wants its input aligned; bytes read from a file at an odd offset are copied.
    const uint8_t* stencilBytes = data + header.stencilOffset;
    size_t stencilSize = header.stencilSize;
    std::vector<uint8_t> aligned;
    if (!JS::IsTranscodingBytecodeAligned(stencilBytes)) {
        aligned.assign(stencilBytes, stencilBytes + stencilSize);
        stencilBytes = aligned.data();
    }
    JS::DecodeOptions decodeOptions;
    decodeOptions.borrowBuffer = borrow == Borrow::Yes && aligned.empty();
    JS::Stencil* decoded = nullptr;
    JS::TranscodeResult result = JS::DecodeStencil(m_context, decodeOptions, JS::TranscodeRange(stencilBytes, stencilSize), &decoded);
    RefPtr<JS::Stencil> stencil = already_AddRefed<JS::Stencil>(decoded);
    if (result == JS::TranscodeResult::Throw)
        throwPendingException();
    if (result != JS::TranscodeResult::Ok)
        return nullptr;
    return stencil;
}

void SpiderMonkeyRuntime::keepStartupCode()
{
    std::vector<StartupCodeToKeep> toKeep = std::exchange(m_startupCodeToKeep, {});
    for (StartupCodeToKeep& keep : toKeep) {
        JS::RootedScript script(m_context, keep.script->get());
        keep.script.reset();
        JS::TranscodeBuffer encoded;
        if (!JS::FinishIncrementalEncoding(m_context, script, encoded)) {
            JS_ClearPendingException(m_context);
            trace("Could not keep the compiled start-up code of " + keep.sourceURL + ": the engine could not encode it");
            continue;
        }
        std::string prepared = SpiderMonkeyPreparedScript::make(engineBuildId(), encoded.begin(), encoded.length());
        if (auto failure = writeCacheFileAtomically(keep.path, makeStartupCode(keep.preparedDigest, prepared)))
            trace("Could not keep the compiled start-up code of " + keep.sourceURL + ": " + *failure);
        else
            pruneStartupCode(m_startupCodeFolder);
    }
}

void SpiderMonkeyRuntime::trace(const std::string& line) const
{
    if (m_traceLog)
        m_traceLog(line);
}

bool SpiderMonkeyRuntime::drainMicrotasks(int maxMicrotasksHint)
{
    int ran = 0;
    while (!m_microtasks.empty()) {
        if (maxMicrotasksHint >= 0 && ran >= maxMicrotasksHint)
            break;
        JS::RootedValue job(m_context, JS::ObjectValue(*m_microtasks.takeFront()));
        ++ran;
        JS::RootedValue ignored(m_context);
        if (!JS::Call(m_context, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored))
            throwPendingException();
    }
    if (!m_microtasks.empty())
        return false;
    reportUnhandledRejections();
    return true;
}

// ---- Unhandled promise rejections ----

// Called by the engine inside whatever operation rejected the promise or attached a handler: it
// only keeps or drops the promise; reporting waits for the end of the drain. Nothing may unwind
// through the engine's frames, so a failed allocation loses this one report and nothing else.
void SpiderMonkeyRuntime::trackPromiseRejection(JSContext* context, bool, JS::HandleObject promise, JS::PromiseRejectionHandlingState state, void* data)
{
    auto& runtime = *static_cast<SpiderMonkeyRuntime*>(data);
    auto& pending = runtime.m_unhandledRejections;
    if (state == JS::PromiseRejectionHandlingState::Handled) {
        std::erase_if(pending, [&](const auto& root) { return root->get() == promise.get(); });
        return;
    }
    try {
        pending.push_back(std::make_unique<JS::PersistentRootedObject>(context, promise));
    } catch (const std::bad_alloc&) {
    }
}

void SpiderMonkeyRuntime::reportUnhandledRejections()
{
    // Describing a reason may run script (its toString), which may reject more promises: those
    // wait for the next drain.
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> rejected = std::move(m_unhandledRejections);
    m_unhandledRejections.clear();
    for (const auto& root : rejected) {
        JS::RootedObject promise(m_context, root->get());
        if (JS::GetPromiseState(promise) != JS::PromiseState::Rejected || JS::GetPromiseIsHandled(promise))
            continue;
        JS::RootedValue reason(m_context, JS::GetPromiseResult(promise));
        JS::RootedObject site(m_context, JS::GetPromiseResolutionSite(promise));
        std::string text = rejectionReasonText(reason);
        std::string stack = stackOfException(reason, site);
        m_onUnhandledRejection(text, stack);
    }
}

// String(reason) ("Error: message" for errors, the text itself for strings), or what
// describeValue says when that throws (a symbol, an object whose toString fails).
std::string SpiderMonkeyRuntime::rejectionReasonText(JS::HandleValue reason)
{
    if (!reason.isSymbol()) {
        JS::RootedString string(m_context, JS::ToString(m_context, reason));
        if (string)
            return utf8OfString(string);
        JS_ClearPendingException(m_context);
    }
    return describeValue(reason);
}

Object SpiderMonkeyRuntime::global()
{
    return makeHandle<Object>(JS::ObjectValue(**m_global));
}

std::string SpiderMonkeyRuntime::description()
{
    return std::string("SpiderMonkey ") + JS_GetImplementationVersion();
}

// ---- Property names ----

PropNameID SpiderMonkeyRuntime::createPropNameIDFromAscii(const char* text, size_t length)
{
    JS::RootedString atom(m_context, JS_AtomizeStringN(m_context, text, length));
    JS::RootedId id(m_context);
    if (!atom || !JS_StringToId(m_context, atom, &id))
        throwPendingException();
    return makePropNameID(id);
}

PropNameID SpiderMonkeyRuntime::createPropNameIDFromUtf8(const uint8_t* utf8, size_t length)
{
    if (isAscii(utf8, length))
        return createPropNameIDFromAscii(reinterpret_cast<const char*>(utf8), length);
    JS::RootedString string(m_context, JS_NewStringCopyUTF8N(m_context, JS::UTF8Chars(reinterpret_cast<const char*>(utf8), length)));
    JS::RootedId id(m_context);
    if (!string || !JS_StringToId(m_context, string, &id))
        throwPendingException();
    return makePropNameID(id);
}

PropNameID SpiderMonkeyRuntime::createPropNameIDFromString(const String& string)
{
    JS::RootedString rooted(m_context, stringOf(string));
    JS::RootedId id(m_context);
    if (!JS_StringToId(m_context, rooted, &id))
        throwPendingException();
    return makePropNameID(id);
}

PropNameID SpiderMonkeyRuntime::createPropNameIDFromSymbol(const Symbol& symbol)
{
    return makePropNameID(JS::PropertyKey::Symbol(valueOf(getPointerValue(symbol)).toSymbol()));
}

std::string SpiderMonkeyRuntime::utf8(const PropNameID& name)
{
    JS::RootedId id(m_context, idOf(name));
    if (id.isString())
        return utf8OfString(id.toString());
    if (id.isInt())
        return std::to_string(id.toInt());
    if (id.isSymbol()) {
        JS::RootedSymbol symbol(m_context, id.toSymbol());
        JSString* description = JS::GetSymbolDescription(symbol);
        return description ? utf8OfString(description) : std::string();
    }
    return std::string();
}

bool SpiderMonkeyRuntime::compare(const PropNameID& a, const PropNameID& b)
{
    // Keys are atoms, integers or symbols: equal names have equal keys.
    return idOf(a).get() == idOf(b).get();
}

std::string SpiderMonkeyRuntime::symbolToString(const Symbol& symbol)
{
    JS::RootedValue value(m_context, valueOf(getPointerValue(symbol)));
    return describeValue(value);
}

// ---- BigInts ----

BigInt SpiderMonkeyRuntime::createBigIntFromInt64(int64_t number)
{
    JS::BigInt* bigint = JS::NumberToBigInt(m_context, number);
    if (!bigint)
        throwPendingException();
    return makeHandle<BigInt>(JS::BigIntValue(bigint));
}

BigInt SpiderMonkeyRuntime::createBigIntFromUint64(uint64_t number)
{
    JS::BigInt* bigint = JS::NumberToBigInt(m_context, number);
    if (!bigint)
        throwPendingException();
    return makeHandle<BigInt>(JS::BigIntValue(bigint));
}

bool SpiderMonkeyRuntime::bigintIsInt64(const BigInt& bigint)
{
    int64_t ignored;
    return JS::BigIntFits(valueOf(getPointerValue(bigint)).toBigInt(), &ignored);
}

bool SpiderMonkeyRuntime::bigintIsUint64(const BigInt& bigint)
{
    uint64_t ignored;
    return JS::BigIntFits(valueOf(getPointerValue(bigint)).toBigInt(), &ignored);
}

uint64_t SpiderMonkeyRuntime::truncate(const BigInt& bigint)
{
    return JS::ToBigUint64(valueOf(getPointerValue(bigint)).toBigInt());
}

String SpiderMonkeyRuntime::bigintToString(const BigInt& bigint, int radix)
{
    JS::Rooted<JS::BigInt*> rooted(m_context, valueOf(getPointerValue(bigint)).toBigInt());
    JSString* string = JS::BigIntToString(m_context, rooted, uint8_t(radix));
    if (!string)
        throwPendingException();
    return makeHandle<String>(JS::StringValue(string));
}

// ---- Strings ----

String SpiderMonkeyRuntime::createStringFromAscii(const char* text, size_t length)
{
    JSString* string = JS_NewStringCopyN(m_context, text, length);
    if (!string)
        throwPendingException();
    return makeHandle<String>(JS::StringValue(string));
}

String SpiderMonkeyRuntime::createStringFromUtf8(const uint8_t* utf8, size_t length)
{
    // Optimization: ASCII needs neither validation nor decoding.
    if (isAscii(utf8, length))
        return createStringFromAscii(reinterpret_cast<const char*>(utf8), length);
    JSString* string = JS_NewStringCopyUTF8N(m_context, JS::UTF8Chars(reinterpret_cast<const char*>(utf8), length));
    if (!string)
        throwPendingException();
    return makeHandle<String>(JS::StringValue(string));
}

std::string SpiderMonkeyRuntime::utf8(const String& string)
{
    return utf8OfString(stringOf(string));
}

Value SpiderMonkeyRuntime::createValueFromJsonUtf8(const uint8_t* json, size_t length)
{
    JS::RootedString text(m_context, JS_NewStringCopyUTF8N(m_context, JS::UTF8Chars(reinterpret_cast<const char*>(json), length)));
    JS::RootedValue value(m_context);
    if (!text || !JS_ParseJSON(m_context, text, &value))
        throwPendingException();
    return fromEngine(value);
}

// ---- Objects ----

Object SpiderMonkeyRuntime::createObject()
{
    JSObject* object = JS_NewPlainObject(m_context);
    if (!object)
        throwPendingException();
    return makeHandle<Object>(JS::ObjectValue(*object));
}

Object SpiderMonkeyRuntime::createObject(std::shared_ptr<HostObject> hostObject)
{
    auto data = std::make_unique<HostObjectData>(HostObjectData { this, std::move(hostObject) });
    JS::RootedValue priv(m_context, JS::PrivateValue(data.get()));
    js::ProxyOptions options;
    JSObject* proxy = js::NewProxyObject(m_context, &s_hostObjectProxyHandler, priv, nullptr, options);
    if (!proxy)
        throwPendingException();
    data.release(); // The proxy's finalizer owns it now.
    return makeHandle<Object>(JS::ObjectValue(*proxy));
}

std::shared_ptr<HostObject> SpiderMonkeyRuntime::getHostObject(const Object& object)
{
    return HostObjectProxyHandler::dataOf(objectOf(object)).hostObject;
}

HostFunctionType& SpiderMonkeyRuntime::getHostFunction(const Function& function)
{
    auto* data = static_cast<HostFunctionData*>(js::GetFunctionNativeReserved(objectOf(function), kHostFunctionDataSlot).toPrivate());
    return data->function;
}

Value SpiderMonkeyRuntime::getProperty(const Object& object, const PropNameID& name)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedValue value(m_context);
    if (!JS_GetPropertyById(m_context, target, idOf(name), &value))
        throwPendingException();
    return fromEngine(value);
}

Value SpiderMonkeyRuntime::getProperty(const Object& object, const String& name)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedString key(m_context, stringOf(name));
    JS::RootedId id(m_context);
    JS::RootedValue value(m_context);
    if (!JS_StringToId(m_context, key, &id) || !JS_GetPropertyById(m_context, target, id, &value))
        throwPendingException();
    return fromEngine(value);
}

bool SpiderMonkeyRuntime::hasProperty(const Object& object, const PropNameID& name)
{
    JS::RootedObject target(m_context, objectOf(object));
    bool found = false;
    if (!JS_HasPropertyById(m_context, target, idOf(name), &found))
        throwPendingException();
    return found;
}

bool SpiderMonkeyRuntime::hasProperty(const Object& object, const String& name)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedString key(m_context, stringOf(name));
    JS::RootedId id(m_context);
    bool found = false;
    if (!JS_StringToId(m_context, key, &id) || !JS_HasPropertyById(m_context, target, id, &found))
        throwPendingException();
    return found;
}

void SpiderMonkeyRuntime::setPropertyValue(const Object& object, const PropNameID& name, const Value& value)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedValue engineValue(m_context, toEngine(value));
    if (!JS_SetPropertyById(m_context, target, idOf(name), engineValue))
        throwPendingException();
}

void SpiderMonkeyRuntime::setPropertyValue(const Object& object, const String& name, const Value& value)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedString key(m_context, stringOf(name));
    JS::RootedId id(m_context);
    JS::RootedValue engineValue(m_context, toEngine(value));
    if (!JS_StringToId(m_context, key, &id) || !JS_SetPropertyById(m_context, target, id, engineValue))
        throwPendingException();
}

void SpiderMonkeyRuntime::createDataProperty(const Object& object, const PropNameID& name, const Value& value)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedValue engineValue(m_context, toEngine(value));
    if (!JS_DefinePropertyById(m_context, target, idOf(name), engineValue, JSPROP_ENUMERATE))
        throwPendingException();
}

bool SpiderMonkeyRuntime::isArray(const Object& object) const
{
    JS::RootedObject target(m_context, objectOf(object));
    bool result = false;
    if (!JS::IsArrayObject(m_context, target, &result)) {
        // Only a revoked proxy fails here; it is no array.
        JS_ClearPendingException(m_context);
        return false;
    }
    return result;
}

bool SpiderMonkeyRuntime::isArrayBuffer(const Object& object) const
{
    return JS::IsArrayBufferObject(objectOf(object));
}

bool SpiderMonkeyRuntime::isFunction(const Object& object) const
{
    return JS::IsCallable(objectOf(object));
}

bool SpiderMonkeyRuntime::isHostObject(const Object& object) const
{
    JSObject* target = objectOf(object);
    return js::IsProxy(target) && js::GetProxyHandler(target) == &s_hostObjectProxyHandler;
}

bool SpiderMonkeyRuntime::isHostFunction(const Function& function) const
{
    return JS_IsNativeFunction(objectOf(function), &hostFunctionCall);
}

Array SpiderMonkeyRuntime::getPropertyNames(const Object& object)
{
    JS::RootedObject target(m_context, objectOf(object));
    JS::RootedIdVector ids(m_context);
    if (!js::GetPropertyKeys(m_context, target, JSITER_OWNONLY, &ids))
        throwPendingException();
    JS::RootedObject names(m_context, JS::NewArrayObject(m_context, ids.length()));
    if (!names)
        throwPendingException();
    JS::RootedValue name(m_context);
    for (size_t i = 0; i < ids.length(); ++i) {
        if (!JS_IdToValue(m_context, ids[i], &name))
            throwPendingException();
        if (!name.isString()) {
            JSString* text = JS::ToString(m_context, name);
            if (!text)
                throwPendingException();
            name.setString(text);
        }
        if (!JS_DefineElement(m_context, names, uint32_t(i), name, JSPROP_ENUMERATE))
            throwPendingException();
    }
    return makeHandle<Array>(JS::ObjectValue(*names));
}

// ---- Arrays and array buffers ----

Array SpiderMonkeyRuntime::createArray(size_t length)
{
    JSObject* array = JS::NewArrayObject(m_context, length);
    if (!array)
        throwPendingException();
    return makeHandle<Array>(JS::ObjectValue(*array));
}

ArrayBuffer SpiderMonkeyRuntime::createArrayBuffer(std::shared_ptr<MutableBuffer> buffer)
{
    // The engine frees external contents through this hook, possibly on a collector thread; the
    // buffer is only released there.
    auto* owner = new std::shared_ptr<MutableBuffer>(std::move(buffer));
    auto release = [](void*, void* userData) { delete static_cast<std::shared_ptr<MutableBuffer>*>(userData); };
    JSObject* arrayBuffer = JS::NewExternalArrayBuffer(m_context, (*owner)->size(), (*owner)->data(), release, owner);
    if (!arrayBuffer) {
        delete owner;
        throwPendingException();
    }
    return makeHandle<ArrayBuffer>(JS::ObjectValue(*arrayBuffer));
}

size_t SpiderMonkeyRuntime::size(const Array& array)
{
    JS::RootedObject target(m_context, objectOf(array));
    uint32_t length = 0;
    if (!JS::GetArrayLength(m_context, target, &length))
        throwPendingException();
    return length;
}

size_t SpiderMonkeyRuntime::size(const ArrayBuffer& arrayBuffer)
{
    return JS::GetArrayBufferByteLength(objectOf(arrayBuffer));
}

uint8_t* SpiderMonkeyRuntime::data(const ArrayBuffer& arrayBuffer)
{
    bool isShared = false;
    JS::AutoCheckCannotGC noGC;
    return JS::GetArrayBufferData(objectOf(arrayBuffer), &isShared, noGC);
}

Value SpiderMonkeyRuntime::getValueAtIndex(const Array& array, size_t index)
{
    JS::RootedObject target(m_context, objectOf(array));
    JS::RootedValue value(m_context);
    if (index > UINT32_MAX)
        return Value();
    if (!JS_GetElement(m_context, target, uint32_t(index), &value))
        throwPendingException();
    return fromEngine(value);
}

void SpiderMonkeyRuntime::setValueAtIndexImpl(const Array& array, size_t index, const Value& value)
{
    if (index >= UINT32_MAX)
        throw JSError(*this, "Array index " + std::to_string(index) + " is out of range");
    JS::RootedObject target(m_context, objectOf(array));
    JS::RootedValue engineValue(m_context, toEngine(value));
    if (!JS_SetElement(m_context, target, uint32_t(index), engineValue))
        throwPendingException();
}

// ---- Functions ----

Function SpiderMonkeyRuntime::createFunctionFromHostFunction(const PropNameID& name, unsigned int paramCount, HostFunctionType function)
{
    JS::RootedObject owner(m_context, JS_NewObject(m_context, &s_hostFunctionDataClass));
    if (!owner)
        throwPendingException();
    auto* data = new HostFunctionData { this, std::move(function) };
    JS::SetReservedSlot(owner, 0, JS::PrivateValue(data)); // The owner's finalizer frees it.

    JS::RootedId id(m_context, idOf(name));
    JS::RootedObject callee(m_context, JS_GetFunctionObject(js::NewFunctionByIdWithReserved(m_context, &hostFunctionCall, paramCount, 0, id)));
    if (!callee)
        throwPendingException();
    js::SetFunctionNativeReserved(callee, kHostFunctionDataSlot, JS::PrivateValue(data));
    js::SetFunctionNativeReserved(callee, kHostFunctionOwnerSlot, JS::ObjectValue(*owner));
    return makeHandle<Function>(JS::ObjectValue(*callee));
}

Value SpiderMonkeyRuntime::call(const Function& function, const Value& thisValue, const Value* arguments, size_t count)
{
    JS::RootedValue callee(m_context, valueOf(getPointerValue(function)));
    JS::RootedValue engineThis(m_context, toEngine(thisValue));
    JS::RootedValue result(m_context);
    constexpr size_t kInlineArguments = 8;
    if (count <= kInlineArguments) {
        JS::RootedValueArray<kInlineArguments> engineArguments(m_context);
        for (size_t i = 0; i < count; ++i)
            engineArguments[i].set(toEngine(arguments[i]));
        if (!JS::Call(m_context, engineThis, callee, JS::HandleValueArray::subarray(engineArguments, 0, count), &result))
            throwPendingException();
    } else {
        JS::RootedValueVector engineArguments(m_context);
        if (!engineArguments.reserve(count))
            throw JSINativeException("Out of memory");
        for (size_t i = 0; i < count; ++i)
            engineArguments.infallibleAppend(toEngine(arguments[i]));
        if (!JS::Call(m_context, engineThis, callee, engineArguments, &result))
            throwPendingException();
    }
    return fromEngine(result);
}

Value SpiderMonkeyRuntime::callAsConstructor(const Function& function, const Value* arguments, size_t count)
{
    JS::RootedValue callee(m_context, valueOf(getPointerValue(function)));
    JS::RootedValueVector engineArguments(m_context);
    if (!engineArguments.reserve(count))
        throw JSINativeException("Out of memory");
    for (size_t i = 0; i < count; ++i)
        engineArguments.infallibleAppend(toEngine(arguments[i]));
    JS::RootedObject result(m_context);
    if (!JS::Construct(m_context, callee, engineArguments, &result))
        throwPendingException();
    return makeHandle<Object>(JS::ObjectValue(*result));
}

// ---- Comparisons ----

bool SpiderMonkeyRuntime::strictlyEqual(const PointerValue* a, const PointerValue* b) const
{
    bool equal = false;
    if (!JS::StrictlyEqual(m_context, handleOf(a), handleOf(b), &equal))
        JS_ClearPendingException(m_context);
    return equal;
}

bool SpiderMonkeyRuntime::strictEquals(const Symbol& a, const Symbol& b) const
{
    return valueOf(getPointerValue(a)).toSymbol() == valueOf(getPointerValue(b)).toSymbol();
}

bool SpiderMonkeyRuntime::strictEquals(const BigInt& a, const BigInt& b) const
{
    return strictlyEqual(getPointerValue(a), getPointerValue(b));
}

bool SpiderMonkeyRuntime::strictEquals(const String& a, const String& b) const
{
    return strictlyEqual(getPointerValue(a), getPointerValue(b));
}

bool SpiderMonkeyRuntime::strictEquals(const Object& a, const Object& b) const
{
    return objectOf(a) == objectOf(b);
}

bool SpiderMonkeyRuntime::instanceOf(const Object& object, const Function& constructor)
{
    JS::RootedObject target(m_context, objectOf(constructor));
    JS::RootedValue value(m_context, valueOf(getPointerValue(object)));
    bool result = false;
    if (!JS_HasInstance(m_context, target, value, &result))
        throwPendingException();
    return result;
}

// ---- Factory ----

void keepStartupCodeOfThisThread()
{
    if (t_threadRuntime)
        t_threadRuntime->keepStartupCode();
}

std::unique_ptr<Runtime> makeSpiderMonkeyRuntime(const SpiderMonkeyRuntimeConfig& config)
{
    return std::make_unique<SpiderMonkeyRuntime>(config);
}

} // namespace zephra::jsi
