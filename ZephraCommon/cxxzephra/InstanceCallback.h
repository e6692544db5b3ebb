#pragma once

namespace zephra {

// What the owner of an Instance hears about the script's batches of native calls.
// Threading: every operation is called on the JavaScript thread, except pendingCallAdded, which
// runs on whichever thread asks the instance to call into the script. Owner: the instance (shared).
class InstanceCallback {
public:
    virtual ~InstanceCallback() = default;
    // A batch that made native calls has ended.
    virtual void batchComplete() = 0;
    // A call into the script has been queued.
    virtual void pendingCallAdded() = 0;
    // A batch has ended, with or without native calls.
    virtual void pendingCallDone() = 0;
};

} // namespace zephra
