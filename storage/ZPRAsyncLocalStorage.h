#pragma once

// The "AsyncLocalStorage" module: the script's persistent key-value store (KeyValueStore), each
// method taking a callback last. multiGet calls back (errors, [[key, value or null], ...]); the
// writes (multiSet, multiRemove, multiMerge) call back (errors); clear calls back (error) and
// getAllKeys (error, keys). errors is null when all went well, else a list of error objects.
//
// A write calls back only once its data is on disk. Writes are grouped: each one changes the store
// at once and waits; the first of a group posts a commit behind the calls already queued, so every
// call that arrives before the commit runs, and every call that arrives while it writes, shares one
// manifest write. A read that comes while writes wait calls back after them, so callbacks keep the
// order of the calls. The store is found, and migrated from older places, on first use.
//
// Threading: everything runs on the module's method queue, "com.zephra.AsyncLocalStorageQueue"
// (the serial queue its record makes). Owner: its module record.

#include "Zephra/Base/NativeModules/ZPRBridgeModule.h"
#include "Zephra/Base/NativeModules/ZPRCallbacks.h"
#include "Zephra/Base/NativeModules/ZPRMethodInfo.h"
#include "storage/StorageLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zephra {

class KeyValueStore;

class ZPRAsyncLocalStorage final : public ZPRBridgeModule,
                                   public ZPRInvalidating,
                                   public std::enable_shared_from_this<ZPRAsyncLocalStorage> {
public:
    static std::string_view moduleName() { return ""; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<ZPRExportedMethod> exportedMethods();

    // The store of this process (StorageLocation::standard()).
    ZPRAsyncLocalStorage();
    explicit ZPRAsyncLocalStorage(StorageLocation location);
    ~ZPRAsyncLocalStorage() override;

    // Called on the method queue.
    void multiGet(dynamic keys, ZPRResponseSenderBlock callback);
    void multiSet(dynamic entries, ZPRResponseSenderBlock callback);
    void multiRemove(dynamic keys, ZPRResponseSenderBlock callback);
    void multiMerge(dynamic entries, ZPRResponseSenderBlock callback);
    void clear(ZPRResponseSenderBlock callback);
    void getAllKeys(ZPRResponseSenderBlock callback);
    // Commits what waits, so that nothing is lost when the bridge goes.
    void invalidate() override;

    // Called on the method queue.
    size_t manifestWriteCountForTesting();

private:
    // Called with the commit's error object, or null.
    using Completion = std::function<void(const dynamic& commitError)>;

    KeyValueStore& store();
    // A write's callback: runs after the next commit.
    void afterCommit(Completion);
    // A read's callback: runs now, or after the waiting writes.
    void inOrder(std::function<void()>);
    void commitGroup();

    // Fields below are used on the method queue only.
    std::optional<StorageLocation> m_location;
    std::unique_ptr<KeyValueStore> m_store;
    std::vector<Completion> m_waiting;
    bool m_commitPosted = false;
};

} // namespace zephra
