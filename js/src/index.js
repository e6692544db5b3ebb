// The script-side kit: installs the globals the engine requires ("__qzBatchedBridge",
// "__qzGenNativeModule", "ErrorUtils"), a console on "nativeLoggingHook", and the script modules
// the engine calls ("AppRegistry", "ZPREventEmitter", "ZPRDeviceEventEmitter",
// "ZPRNativeAppEventEmitter", "ZPRViewEventEmitter", "JSTimers"), and the timer functions
// (setTimeout and the rest) over the native "Timing" module, "Views", the host API for native
// views over the native "UIManager" module, and the web's HTTP client (fetch, Headers, Request,
// Response, AbortController, FormData, XMLHttpRequest) over "Networking".
// Applications import what they use from here; plain scripts appended to the kit find it all
// under the global "Zephra".

import { AbortController, AbortSignal } from './AbortController.js';
import { AppRegistry } from './AppRegistry.js';
import { AsyncStorage } from './AsyncStorage.js';
import { createConsole } from './console.js';
import { createErrorUtils } from './ErrorUtils.js';
import {
  EventEmitter,
  NativeEventEmitter,
  ZPRDeviceEventEmitter,
  ZPREventEmitter,
  ZPRNativeAppEventEmitter,
  ZPRViewEventEmitter,
  setViewEventDispatcher,
  setTouchDispatcher,
} from './EventEmitter.js';
import { Headers, Request, Response, fetch } from './fetch.js';
import { FormData } from './FormData.js';
import { JSTimers, createTimers, timerFunctions } from './JSTimers.js';
import { MessageQueue } from './MessageQueue.js';
import { NativeModules, createNativeModuleFactory } from './NativeModules.js';
import { Networking } from './Networking.js';
import { createViews, isRootTag } from './Views.js';
import { createTextKit } from './Text.js';
import { XMLHttpRequest } from './XMLHttpRequest.js';

const BatchedBridge = new MessageQueue();
const ErrorUtils = createErrorUtils();

globalThis.console = createConsole(globalThis.console);
globalThis.ErrorUtils = ErrorUtils;
globalThis.__qzBatchedBridge = BatchedBridge;
globalThis.__qzGenNativeModule = createNativeModuleFactory(BatchedBridge);

BatchedBridge.registerCallableModule('AppRegistry', AppRegistry);
BatchedBridge.registerCallableModule('ZPREventEmitter', ZPREventEmitter);
BatchedBridge.registerCallableModule('ZPRDeviceEventEmitter', ZPRDeviceEventEmitter);
BatchedBridge.registerCallableModule('ZPRNativeAppEventEmitter', ZPRNativeAppEventEmitter);
BatchedBridge.registerCallableModule('ZPRViewEventEmitter', ZPRViewEventEmitter);
BatchedBridge.registerCallableModule('JSTimers', JSTimers);
Object.assign(globalThis, timerFunctions);

const Views = createViews(() => NativeModules.UIManager);
setViewEventDispatcher(Views.dispatchEvent);
const Text = createTextKit(Views);
setTouchDispatcher(Views.dispatchTouches);

// The web's HTTP client, where application code expects to find it.
const webNetworking = { AbortController, AbortSignal, FormData, Headers, Request, Response, XMLHttpRequest, fetch };
Object.assign(globalThis, webNetworking);

const Zephra = {
  ...webNetworking,
  Networking,
  AppRegistry,
  AsyncStorage,
  BatchedBridge,
  ErrorUtils,
  EventEmitter,
  JSTimers,
  NativeEventEmitter,
  NativeModules,
  Views,
  Text,
  ZPRDeviceEventEmitter,
  ZPREventEmitter,
  ZPRNativeAppEventEmitter,
  ZPRViewEventEmitter,
  createTimers,
  isRootTag,
  ...timerFunctions,
};
globalThis.Zephra = Zephra;

export {
  AbortController,
  AbortSignal,
  FormData,
  Headers,
  Networking,
  Request,
  Response,
  XMLHttpRequest,
  fetch,
  AppRegistry,
  AsyncStorage,
  BatchedBridge,
  ErrorUtils,
  EventEmitter,
  JSTimers,
  NativeEventEmitter,
  NativeModules,
  Views,
  Text,
  ZPRDeviceEventEmitter,
  ZPREventEmitter,
  ZPRNativeAppEventEmitter,
  ZPRViewEventEmitter,
  createTimers,
  isRootTag,
  timerFunctions,
};
