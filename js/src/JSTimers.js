// "JSTimers": the engine calls "callTimers" with the ids of due timers and "callIdleCallbacks"
// with the frame's start time. The timer functions themselves (setTimeout and the rest) install
// their handlers here; until then both calls do nothing.

const handlers = { callTimers: null, callIdleCallbacks: null };

export function setTimerHandlers({ callTimers = null, callIdleCallbacks = null } = {}) {
  handlers.callTimers = callTimers;
  handlers.callIdleCallbacks = callIdleCallbacks;
}

export const JSTimers = {
  callTimers(timerIds) {
    if (handlers.callTimers) handlers.callTimers(timerIds);
  },
  callIdleCallbacks(frameTime) {
    if (handlers.callIdleCallbacks) handlers.callIdleCallbacks(frameTime);
  },
};
