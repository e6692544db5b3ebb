// The script's side of the native "Networking" module: sends requests and routes the module's
// events to the request they belong to. The module answers "sendRequest" with the request's id
// through a callback; events for an id that no request has claimed yet are held until it does,
// so none is lost whichever arrives first. Reports of many requests that arrive together come as
// one "didReceiveNetworkEvents" event, a list of [event name, body] pairs; each pair is emitted on
// as its own event, in order, so listeners of the single events hear every one.

import { NativeModules } from './NativeModules.js';
import { ZPRDeviceEventEmitter } from './EventEmitter.js';

const EVENT_NAMES = [
  'didSendNetworkData',
  'didReceiveNetworkResponse',
  'didReceiveNetworkData',
  'didReceiveNetworkIncrementalData',
  'didReceiveNetworkDataProgress',
  'didCompleteNetworkResponse',
];
const BATCH_EVENT_NAME = 'didReceiveNetworkEvents';
// Emitters whose batches are already being emitted on as single events (once per emitter, however
// many clients share it).
const unbatchedEmitters = new WeakSet();

function unbatchEventsOf(emitter) {
  if (unbatchedEmitters.has(emitter)) return;
  unbatchedEmitters.add(emitter);
  emitter.addListener(BATCH_EVENT_NAME, (events) => {
    for (const [name, body] of events) emitter.emit(name, body);
  });
}

export function createNetworking(getModule = () => NativeModules.Networking, emitter = ZPRDeviceEventEmitter) {
  const handlers = new Map(); // request id -> (eventName, body) => void
  const held = new Map(); // request id -> [[eventName, body], ...] not yet claimed
  let subscribed = false;

  function deliver(eventName, body) {
    const id = body[0];
    const handler = handlers.get(id);
    if (handler) {
      if (eventName === 'didCompleteNetworkResponse') handlers.delete(id);
      handler(eventName, body);
      return;
    }
    const list = held.get(id) ?? [];
    list.push([eventName, body]);
    held.set(id, list);
  }

  function subscribe() {
    if (subscribed) return;
    subscribed = true;
    for (const name of EVENT_NAMES) emitter.addListener(name, (body) => deliver(name, body));
    unbatchEventsOf(emitter);
  }

  function claim(id, handler) {
    handlers.set(id, handler);
    const early = held.get(id);
    held.delete(id);
    for (const [eventName, body] of early ?? []) deliver(eventName, body);
  }

  return {
    // Sends a request; onEvent(eventName, body) hears each of its events, the last one being
    // "didCompleteNetworkResponse". Calls onID with the id once the module has made the request.
    sendRequest(query, onEvent, onID) {
      const module = getModule();
      if (!module) throw new Error('The native module Networking is not available');
      subscribe();
      module.sendRequest(query, (id) => {
        // Claimed first, so that an abort made from onID forgets the request for good.
        claim(id, onEvent);
        onID?.(id);
      });
    },
    abortRequest(id) {
      handlers.delete(id);
      held.delete(id);
      getModule()?.abortRequest(id);
    },
    // Resolves with whether there were cookies to clear.
    clearCookies() {
      return new Promise((resolve, reject) => {
        const module = getModule();
        if (!module) return reject(new Error('The native module Networking is not available'));
        module.clearCookies((hadCookies) => resolve(hadCookies));
      });
    },
  };
}

export const Networking = createNetworking();
