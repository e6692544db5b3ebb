// XMLHttpRequest over the native "Networking" module, as application developers know it from the
// web: open, setRequestHeader, send, abort, the response in the chosen type, the ready states and
// the events (readystatechange, loadstart, progress, load, error, timeout, abort, loadend), and
// upload progress on xhr.upload.
//
// Text responses arrive decoded by the native side; "arraybuffer" responses cross as base64.
// Progress events come from incremental text when someone listens for them.

import { bytesToBase64, base64ToBytes } from './Base64.js';
import { EventTarget, makeEvent } from './EventTarget.js';
import { FormData } from './FormData.js';
import { Networking } from './Networking.js';

const UNSENT = 0;
const OPENED = 1;
const HEADERS_RECEIVED = 2;
const LOADING = 3;
const DONE = 4;

const FORBIDDEN_METHODS = new Set(['CONNECT', 'TRACE', 'TRACK']);
const NORMALISED_METHODS = new Set(['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT', 'PATCH']);

// The native body description of a script body, with the content type it implies.
export function describeBody(body) {
  if (body === null || body === undefined) return { data: null, contentType: null };
  if (typeof body === 'string') return { data: { string: body }, contentType: 'text/plain;charset=UTF-8' };
  if (body instanceof FormData) return { data: { formData: body.getParts() }, contentType: null };
  if (typeof URLSearchParams !== 'undefined' && body instanceof URLSearchParams) {
    return { data: { string: body.toString() }, contentType: 'application/x-www-form-urlencoded;charset=UTF-8' };
  }
  if (body instanceof ArrayBuffer) return { data: { base64: bytesToBase64(new Uint8Array(body)) }, contentType: null };
  if (ArrayBuffer.isView(body)) {
    return { data: { base64: bytesToBase64(new Uint8Array(body.buffer, body.byteOffset, body.byteLength)) }, contentType: null };
  }
  if (typeof body === 'object' && typeof body.uri === 'string') return { data: { uri: body.uri }, contentType: body.type ?? null };
  return { data: { string: String(body) }, contentType: 'text/plain;charset=UTF-8' };
}

class XMLHttpRequestUpload extends EventTarget {}

export class XMLHttpRequest extends EventTarget {
  static UNSENT = UNSENT;
  static OPENED = OPENED;
  static HEADERS_RECEIVED = HEADERS_RECEIVED;
  static LOADING = LOADING;
  static DONE = DONE;

  constructor(networking = Networking) {
    super();
    this._networking = networking;
    this._upload = null;
    this.timeout = 0;
    this.withCredentials = false;
    this.responseType = '';
    for (const name of ['onreadystatechange', 'onloadstart', 'onprogress', 'onload', 'onerror', 'ontimeout', 'onabort', 'onloadend']) {
      this[name] = null;
    }
    this._reset();
  }

  _reset() {
    this.readyState = UNSENT;
    this.status = 0;
    this.statusText = '';
    this.responseURL = '';
    this._method = null;
    this._url = null;
    this._requestHeaders = {};
    this._responseHeaders = {};
    this._responseText = '';
    this._responseBase64 = null;
    this._requestId = null;
    this._sent = false;
    this._aborted = false;
    this._cachedResponse = undefined;
  }

  // Made when first asked for: only then can anyone listen to it.
  get upload() {
    this._upload ??= new XMLHttpRequestUpload();
    return this._upload;
  }

  // Dispatches an event of the type, made only when a handler or listener is there to hear it.
  _fire(type, fields) {
    if (typeof this['on' + type] !== 'function' && !this._eventListeners.get(type)?.length) return;
    this.dispatchEvent(makeEvent(type, fields));
  }

  get responseText() {
    if (this.responseType !== '' && this.responseType !== 'text') {
      throw new Error(`responseText is only available when responseType is '' or 'text', not '${this.responseType}'`);
    }
    return this._responseText;
  }

  get response() {
    if (this.responseType === '' || this.responseType === 'text') return this._responseText;
    if (this.readyState !== DONE) return null;
    if (this._cachedResponse !== undefined) return this._cachedResponse;
    if (this.responseType === 'json') {
      try {
        this._cachedResponse = JSON.parse(this._responseText);
      } catch {
        this._cachedResponse = null;
      }
    } else if (this.responseType === 'arraybuffer') {
      const bytes = base64ToBytes(this._responseBase64 ?? '');
      this._cachedResponse = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    } else {
      this._cachedResponse = null;
    }
    return this._cachedResponse;
  }

  open(method, url, async = true) {
    if (async === false) throw new Error('Synchronous requests are not supported');
    const upper = String(method).toUpperCase();
    if (FORBIDDEN_METHODS.has(upper)) throw new Error(`The method ${method} is not allowed`);
    if (!url) throw new Error('A URL is needed');
    this._reset();
    this._method = NORMALISED_METHODS.has(upper) ? upper : String(method);
    this._url = String(url);
    this._setReadyState(OPENED);
  }

  setRequestHeader(name, value) {
    if (this.readyState !== OPENED || this._sent) throw new Error('setRequestHeader needs an opened request that was not sent');
    const key = String(name);
    const existing = Object.keys(this._requestHeaders).find((header) => header.toLowerCase() === key.toLowerCase());
    if (existing !== undefined) this._requestHeaders[existing] += ', ' + String(value);
    else this._requestHeaders[key] = String(value);
  }

  getResponseHeader(name) {
    const wanted = String(name).toLowerCase();
    for (const [key, value] of Object.entries(this._responseHeaders)) {
      if (key.toLowerCase() === wanted) return value;
    }
    return null;
  }

  getAllResponseHeaders() {
    if (this.readyState < HEADERS_RECEIVED) return '';
    return Object.entries(this._responseHeaders)
      .map(([key, value]) => [key.toLowerCase(), value])
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
      .map(([key, value]) => `${key}: ${value}\r\n`)
      .join('');
  }

  send(body = null) {
    if (this.readyState !== OPENED || this._sent) throw new Error('send needs an opened request that was not sent');
    this._sent = true;
    const { data, contentType } = this._method === 'GET' || this._method === 'HEAD' ? { data: null } : describeBody(body);
    const headers = { ...this._requestHeaders };
    if (contentType && !Object.keys(headers).some((key) => key.toLowerCase() === 'content-type')) headers['Content-Type'] = contentType;
    const nativeType = this.responseType === 'arraybuffer' || this.responseType === 'blob' ? 'base64' : 'text';
    const wantsProgress = typeof this.onprogress === 'function' || (this._eventListeners.get('progress')?.length ?? 0) > 0;
    const query = {
      method: this._method,
      url: this._url,
      data,
      headers,
      responseType: nativeType,
      incrementalUpdates: nativeType === 'text' && wantsProgress,
      timeout: this.timeout,
      withCredentials: this.withCredentials,
    };
    this._fire('loadstart', { loaded: 0, total: 0, lengthComputable: false });
    this._networking.sendRequest(
      query,
      (eventName, eventBody) => this._onNetworkEvent(eventName, eventBody),
      (id) => {
        this._requestId = id;
        if (this._aborted) this._networking.abortRequest(id);
      },
    );
  }

  abort() {
    if (!this._sent || this.readyState === DONE || this._aborted) {
      if (this.readyState === DONE) this._setReadyState(UNSENT, false);
      return;
    }
    this._aborted = true;
    if (this._requestId !== null) this._networking.abortRequest(this._requestId);
    this.status = 0;
    this._setReadyState(DONE);
    this._fire('abort', { loaded: 0, total: 0 });
    this._fire('loadend', { loaded: 0, total: 0 });
    this.readyState = UNSENT;
  }

  _setReadyState(state, notify = true) {
    this.readyState = state;
    if (notify) this._fire('readystatechange');
  }

  _onNetworkEvent(eventName, body) {
    if (this._aborted) return;
    switch (eventName) {
      case 'didSendNetworkData': {
        const [, sent, total] = body;
        this._upload?.dispatchEvent(makeEvent('progress', { loaded: sent, total, lengthComputable: total > 0 }));
        break;
      }
      case 'didReceiveNetworkResponse': {
        const [, status, headers, url] = body;
        this.status = status;
        this._responseHeaders = headers ?? {};
        this.responseURL = url ?? '';
        this._setReadyState(HEADERS_RECEIVED);
        break;
      }
      case 'didReceiveNetworkIncrementalData': {
        const [, text, progress, total] = body;
        this._responseText += text;
        if (this.readyState !== LOADING) this._setReadyState(LOADING);
        this._fire('progress', { loaded: progress, total, lengthComputable: total > 0 });
        break;
      }
      case 'didReceiveNetworkDataProgress': {
        const [, progress, total] = body;
        this._fire('progress', { loaded: progress, total, lengthComputable: total > 0 });
        break;
      }
      case 'didReceiveNetworkData': {
        const [, value] = body;
        if (this.responseType === 'arraybuffer' || this.responseType === 'blob') this._responseBase64 = value;
        else this._responseText = typeof value === 'string' ? value : '';
        if (this.readyState !== LOADING) this._setReadyState(LOADING);
        break;
      }
      case 'didCompleteNetworkResponse': {
        const [, error, timedOut] = body;
        if (error) {
          this.status = 0;
          this._responseText = '';
          this._responseBase64 = null;
        }
        this._setReadyState(DONE);
        const kind = error ? (timedOut ? 'timeout' : 'error') : 'load';
        const size = this._responseText.length;
        this._fire(kind, { loaded: size, total: size, message: error ?? undefined });
        this._fire('loadend', { loaded: size, total: size });
        break;
      }
      default:
        break;
    }
  }
}

