/*
 * Connects the script's storage calls to KeyValueStore and decides when each callback runs. Each
 * method reads or changes the store at once on the method queue. A write then queues a Completion
 * in m_waiting, and afterCommit posts at most one commitGroup task at a time, guarded by
 * m_commitPosted. commitGroup makes one store commit and hands its error to every waiting
 * completion. A read goes through inOrder, which answers at once only when nothing waits.
 */
#include "storage/ZPRAsyncLocalStorage.h"

#include "platform/foundation/NotificationCenter.h"
#include "storage/KeyValueStore.h"
#include "storage/StorageMigration.h"

namespace zephra {

namespace {

// A write's errors with the commit's error added to them.
dynamic withCommitError(dynamic errors, const dynamic& commitError)
{
    // A null commit error leaves the write's errors as they were; otherwise it is appended, so
    // null errors become a one-item list: null plus E gives [E].
    if (commitError.isNull())
        return errors;
    if (errors.isNull())
        errors = dynamic::array();
    errors.push_back(commitError);
    return errors;
}

} // namespace

std::vector<ZPRExportedMethod> ZPRAsyncLocalStorage::exportedMethods()
{
    using M = ZPRAsyncLocalStorage;
    return {
        ZPRExport<&M::multiGet, "multiGet:(NSArray *)keys callback:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::multiSet, "multiSet:(NSArray *)kvPairs callback:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::multiRemove, "multiRemove:(NSArray *)keys callback:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::multiMerge, "multiMerge:(NSArray *)kvPairs callback:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::clear, "clear:(ZPRResponseSenderBlock)callback">(),
        ZPRExport<&M::getAllKeys, "getAllKeys:(ZPRResponseSenderBlock)callback">(),
    };
}

ZPRAsyncLocalStorage::ZPRAsyncLocalStorage() = default;

ZPRAsyncLocalStorage::ZPRAsyncLocalStorage(StorageLocation location)
    : m_location(std::move(location))
{
}

ZPRAsyncLocalStorage::~ZPRAsyncLocalStorage() = default;

KeyValueStore& ZPRAsyncLocalStorage::store()
{
    // The store is built on first use, on the method queue: a module made without a location takes
    // the standard one, and the old places are migrated before the store opens its folder.
    if (!m_store) {
        if (!m_location)
            m_location = StorageLocation::standard();
        migrateStorage(*m_location);
        m_store = std::make_unique<KeyValueStore>(m_location->storageDirectory(), NotificationCenter::defaultCenter());
    }
    return *m_store;
}

void ZPRAsyncLocalStorage::afterCommit(Completion completion)
{
    m_waiting.push_back(std::move(completion));
    if (m_commitPosted)
        return;
    std::shared_ptr<DispatchQueue> queue = methodQueue();
    // Without a method queue the commit runs now, so the callback is called before afterCommit
    // returns.
    if (!queue) {
        commitGroup();
        return;
    }
    m_commitPosted = true;
    // The task holds the module weakly, so a module released before the task runs skips the
    // commit; weak_from_this needs the module to be owned by a shared_ptr.
    queue->async([weakThis = weak_from_this()] {
        if (auto self = weakThis.lock())
            self->commitGroup();
    });
}

void ZPRAsyncLocalStorage::inOrder(std::function<void()> callback)
{
    if (m_waiting.empty() && !store().hasUncommittedChanges()) {
        callback();
        return;
    }
    // A read can change the store too (a key whose value file is gone is forgotten).
    afterCommit([callback = std::move(callback)](const dynamic&) { callback(); });
}

void ZPRAsyncLocalStorage::commitGroup()
{
    // The flag is cleared before committing, so a call made from one of this group's callbacks
    // posts a fresh commit instead of joining a group already written.
    m_commitPosted = false;
    dynamic error = store().commit();
    std::vector<Completion> group;
    // The group is taken out before its callbacks run, so completions that those callbacks add
    // wait for the next commit rather than being called with this commit's error.
    group.swap(m_waiting);
    for (Completion& completion : group)
        completion(error);
}

void ZPRAsyncLocalStorage::multiGet(dynamic keys, ZPRResponseSenderBlock callback)
{
    KeyValueStore::Answer answer = store().multiGet(keys);
    inOrder([answer = std::move(answer), callback = std::move(callback)]() mutable {
        callback({ std::move(answer.errors), std::move(answer.value) });
    });
}

void ZPRAsyncLocalStorage::multiSet(dynamic entries, ZPRResponseSenderBlock callback)
{
    dynamic errors = store().multiSet(entries);
    afterCommit([errors = std::move(errors), callback = std::move(callback)](const dynamic& commitError) {
        callback({ withCommitError(errors, commitError) });
    });
}

void ZPRAsyncLocalStorage::multiRemove(dynamic keys, ZPRResponseSenderBlock callback)
{
    dynamic errors = store().multiRemove(keys);
    afterCommit([errors = std::move(errors), callback = std::move(callback)](const dynamic& commitError) {
        callback({ withCommitError(errors, commitError) });
    });
}

void ZPRAsyncLocalStorage::multiMerge(dynamic entries, ZPRResponseSenderBlock callback)
{
    dynamic errors = store().multiMerge(entries);
    afterCommit([errors = std::move(errors), callback = std::move(callback)](const dynamic& commitError) {
        callback({ withCommitError(errors, commitError) });
    });
}

void ZPRAsyncLocalStorage::clear(ZPRResponseSenderBlock callback)
{
    dynamic error = store().clear();
    afterCommit([error = std::move(error), callback = std::move(callback)](const dynamic& commitError) {
        // clear's own error comes first; the commit's error is passed on only when the clear
        // itself succeeded.
        callback({ error.isNull() ? commitError : error });
    });
}

void ZPRAsyncLocalStorage::getAllKeys(ZPRResponseSenderBlock callback)
{
    KeyValueStore::Answer answer = store().getAllKeys();
    inOrder([answer = std::move(answer), callback = std::move(callback)]() mutable {
        callback({ std::move(answer.errors), std::move(answer.value) });
    });
}

void ZPRAsyncLocalStorage::invalidate()
{
    // Does nothing when the store was never opened, so invalidating an unused module touches no
    // files.
    if (m_store && (!m_waiting.empty() || m_store->hasUncommittedChanges()))
        commitGroup();
}

size_t ZPRAsyncLocalStorage::manifestWriteCountForTesting()
{
    return store().manifestWriteCountForTesting();
}

} // namespace zephra
