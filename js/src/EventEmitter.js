// A small event emitter: listeners per event type, called in the order they were added.

export class EventEmitter {
  constructor() {
    this._listeners = new Map(); // type -> array of { listener, context }
  }

  // Returns a subscription whose remove() takes the listener away again.
  addListener(type, listener, context) {
    if (typeof listener !== 'function') throw new TypeError('addListener needs a function');
    const entry = { listener, context };
    const list = this._listeners.get(type) ?? [];
    list.push(entry);
    this._listeners.set(type, list);
    return {
      remove: () => {
        const current = this._listeners.get(type);
        if (!current) return;
        const index = current.indexOf(entry);
        if (index >= 0) current.splice(index, 1);
        if (current.length === 0) this._listeners.delete(type);
      },
    };
  }

  emit(type, ...args) {
    // A listener added or removed while emitting takes effect at the next emit.
    const list = this._listeners.get(type);
    if (!list) return;
    for (const { listener, context } of list.slice()) listener.apply(context, args);
  }

  removeAllListeners(type) {
    if (type === undefined) this._listeners.clear();
    else this._listeners.delete(type);
  }

  listenerCount(type) {
    return this._listeners.get(type)?.length ?? 0;
  }
}

// "ZPRDeviceEventEmitter": the engine calls its "emit" with an event name and a body.
export const ZPRDeviceEventEmitter = new EventEmitter();

// "ZPRNativeAppEventEmitter" and "ZPRViewEventEmitter": the two older direct routes of the event
// dispatcher, each called with "emit" (an event name, then a body or a view tag).
export const ZPRNativeAppEventEmitter = new EventEmitter();
export const ZPRViewEventEmitter = new EventEmitter();

// Events of one native module (one that counts its listeners natively): the first listener of a
// type and every removal are told to the module ("addListener", "removeListeners"), so it sends
// events only while someone listens. The events themselves arrive through ZPRDeviceEventEmitter.
export class NativeEventEmitter {
  constructor(nativeModule = null) {
    this._nativeModule = nativeModule;
  }

  addListener(type, listener, context) {
    this._nativeModule?.addListener?.(type);
    const subscription = ZPRDeviceEventEmitter.addListener(type, listener, context);
    let removed = false;
    return {
      remove: () => {
        if (removed) return;
        removed = true;
        subscription.remove();
        this._nativeModule?.removeListeners?.(1);
      },
    };
  }

  emit(type, ...args) {
    ZPRDeviceEventEmitter.emit(type, ...args);
  }

  listenerCount(type) {
    return ZPRDeviceEventEmitter.listenerCount(type);
  }
}

// "ZPREventEmitter": view events and touches from the engine, re-emitted by their top-level type,
// and view events handed to the view dispatcher (the kit's views, which run the handlers given as
// props).
const viewEvents = new EventEmitter();
let viewEventDispatcher = null;
export function setViewEventDispatcher(dispatch) {
  viewEventDispatcher = dispatch;
}
// Touches go to the listeners of their type, then to the touch dispatcher (the kit's views, which
// run the touch handlers given as props).
let touchDispatcher = null;
export function setTouchDispatcher(dispatch) {
  touchDispatcher = dispatch;
}
export const ZPREventEmitter = {
  receiveEvent(tag, topLevelType, nativeEvent) {
    viewEvents.emit(topLevelType, { tag, nativeEvent });
    viewEventDispatcher?.(tag, topLevelType, nativeEvent);
  },
  receiveTouches(topLevelType, touches, changedIndices) {
    viewEvents.emit(topLevelType, { touches, changedIndices });
    touchDispatcher?.(topLevelType, touches, changedIndices);
  },
  addListener(type, listener, context) {
    return viewEvents.addListener(type, listener, context);
  },
  removeAllListeners(type) {
    viewEvents.removeAllListeners(type);
  },
};
