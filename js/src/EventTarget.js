// A small EventTarget for the web-style objects of the kit (XMLHttpRequest, AbortSignal): each
// dispatch calls the "on<type>" property, then the listeners added for the type, in order.

export class EventTarget {
  constructor() {
    this._eventListeners = new Map();
  }

  addEventListener(type, listener, options) {
    if (typeof listener !== 'function' && typeof listener?.handleEvent !== 'function') return;
    const list = this._eventListeners.get(type) ?? [];
    if (list.some((entry) => entry.listener === listener)) return;
    list.push({ listener, once: Boolean(options?.once) });
    this._eventListeners.set(type, list);
  }

  removeEventListener(type, listener) {
    const list = this._eventListeners.get(type);
    if (!list) return;
    const index = list.findIndex((entry) => entry.listener === listener);
    if (index >= 0) list.splice(index, 1);
  }

  dispatchEvent(event) {
    if (!event.target) event.target = this;
    const property = this['on' + event.type];
    if (typeof property === 'function') property.call(this, event);
    for (const entry of (this._eventListeners.get(event.type) ?? []).slice()) {
      if (entry.once) this.removeEventListener(event.type, entry.listener);
      if (typeof entry.listener === 'function') entry.listener.call(this, event);
      else entry.listener.handleEvent(event);
    }
    return true;
  }
}

export function makeEvent(type, fields = {}) {
  return { type, target: null, ...fields };
}
