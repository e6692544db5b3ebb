// fetch, Headers, Request and Response as the web defines them, over XMLHttpRequest. Bodies are
// read once (text, json, arrayBuffer); text is always decoded as UTF-8, as the web's fetch does.
// Cookies go with a request whose credentials are "include" (there is no page origin here for
// "same-origin" to match). An AbortSignal stops the request and rejects with its reason.

import { makeAbortError } from './AbortController.js';
import { utf8Decode, utf8Encode } from './Base64.js';
import { XMLHttpRequest } from './XMLHttpRequest.js';

const INVALID_HEADER_TEXT = /[\r\n\0]/;

function normaliseName(name) {
  const text = String(name);
  if (!/^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/.test(text)) throw new TypeError(`Invalid header name: ${text}`);
  return text.toLowerCase();
}

function normaliseValue(value) {
  const text = String(value).replace(/^[ \t]+|[ \t]+$/g, '');
  if (INVALID_HEADER_TEXT.test(text)) throw new TypeError('Invalid header value');
  return text;
}

export class Headers {
  constructor(init) {
    this._map = new Map(); // lower-case name -> value
    // Another Headers holds names and values already checked: they are taken as they are.
    if (init instanceof Headers) this._map = new Map(init._map);
    else if (Array.isArray(init)) init.forEach(([name, value]) => this.append(name, value));
    else if (init && typeof init === 'object') Object.entries(init).forEach(([name, value]) => this.append(name, value));
  }

  append(name, value) {
    const key = normaliseName(name);
    const text = normaliseValue(value);
    this._map.set(key, this._map.has(key) ? `${this._map.get(key)}, ${text}` : text);
  }

  set(name, value) {
    this._map.set(normaliseName(name), normaliseValue(value));
  }

  get(name) {
    return this._map.get(normaliseName(name)) ?? null;
  }

  has(name) {
    return this._map.has(normaliseName(name));
  }

  delete(name) {
    this._map.delete(normaliseName(name));
  }

  forEach(callback, thisArg) {
    for (const [name, value] of this.entries()) callback.call(thisArg, value, name, this);
  }

  *entries() {
    yield* [...this._map.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  }

  *keys() {
    for (const [name] of this.entries()) yield name;
  }

  *values() {
    for (const [, value] of this.entries()) yield value;
  }

  [Symbol.iterator]() {
    return this.entries();
  }
}

// The bytes of a body given to Response, or its text.
function bodyBytes(body) {
  if (body === null || body === undefined) return null;
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  return utf8Encode(String(body));
}

class Body {
  _initBody(body) {
    this._body = body ?? null;
    this.bodyUsed = false;
  }

  _consume() {
    if (this.bodyUsed) return Promise.reject(new TypeError('Already read'));
    this.bodyUsed = true;
    return Promise.resolve(this._body);
  }

  async arrayBuffer() {
    const body = await this._consume();
    const bytes = body === null ? new Uint8Array(0) : bodyBytes(body);
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  }

  async text() {
    const body = await this._consume();
    if (body === null) return '';
    if (typeof body === 'string') return body;
    return utf8Decode(bodyBytes(body));
  }

  async json() {
    return JSON.parse(await this.text());
  }

  async blob() {
    throw new Error('Blob bodies are not supported yet');
  }

  async formData() {
    throw new Error('Reading a body as FormData is not supported');
  }
}

export class Request extends Body {
  constructor(input, init = {}) {
    super();
    const source = input instanceof Request ? input : null;
    if (source?.bodyUsed) throw new TypeError('Already read');
    this.url = source ? source.url : String(input);
    const method = String(init.method ?? source?.method ?? 'GET');
    const upper = method.toUpperCase();
    this.method = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT', 'PATCH'].includes(upper) ? upper : method;
    this.headers = new Headers(init.headers ?? source?.headers);
    this.credentials = init.credentials ?? source?.credentials ?? 'same-origin';
    this.signal = init.signal ?? source?.signal ?? null;
    this.mode = init.mode ?? source?.mode ?? null;
    this.referrer = null;
    const body = init.body !== undefined ? init.body : source ? source._body : null;
    if (body !== null && body !== undefined && (this.method === 'GET' || this.method === 'HEAD')) {
      throw new TypeError('A GET or HEAD request has no body');
    }
    this._initBody(body);
    if (typeof body === 'string' && !this.headers.has('content-type')) this.headers.set('content-type', 'text/plain;charset=UTF-8');
  }

  clone() {
    return new Request(this, { body: this._body });
  }
}

export class Response extends Body {
  constructor(body = null, init = {}) {
    super();
    this.status = init.status ?? 200;
    if (this.status < 200 || this.status > 599) throw new RangeError(`The status ${this.status} is out of range`);
    this.statusText = init.statusText ?? '';
    this.ok = this.status >= 200 && this.status < 300;
    this.headers = new Headers(init.headers);
    this.url = init.url ?? '';
    this.type = 'default';
    this.redirected = false;
    this._initBody(body);
    if (typeof body === 'string' && !this.headers.has('content-type')) this.headers.set('content-type', 'text/plain;charset=UTF-8');
  }

  clone() {
    if (this.bodyUsed) throw new TypeError('Already read');
    const copy = new Response(this._body, { status: this.status, statusText: this.statusText, headers: this.headers, url: this.url });
    copy.redirected = this.redirected;
    copy.type = this.type;
    return copy;
  }

  static error() {
    const response = new Response(null, { status: 200 });
    response.status = 0;
    response.ok = false;
    response.type = 'error';
    return response;
  }

  static json(data, init = {}) {
    const headers = new Headers(init.headers);
    if (!headers.has('content-type')) headers.set('content-type', 'application/json');
    return new Response(JSON.stringify(data), { ...init, headers });
  }

  static redirect(url, status = 302) {
    return new Response(null, { status, headers: { location: String(url) } });
  }
}

// The response's header fields, as the native side reported them (name -> value).
function responseHeaders(fields) {
  const headers = new Headers();
  for (const name of Object.keys(fields)) {
    try {
      headers.append(name, fields[name]);
    } catch {
      // A header the web's Headers would refuse is left out.
    }
  }
  return headers;
}

export function fetch(input, init) {
  return new Promise((resolve, reject) => {
    const request = new Request(input, init);
    if (request.signal?.aborted) {
      reject(request.signal.reason ?? makeAbortError());
      return;
    }
    const xhr = new XMLHttpRequest();
    const onAbort = () => xhr.abort();
    const finish = () => request.signal?.removeEventListener('abort', onAbort);
    xhr.onload = () => {
      finish();
      const response = new Response(new Uint8Array(xhr.response), {
        status: xhr.status,
        headers: responseHeaders(xhr._responseHeaders),
        url: xhr.responseURL,
      });
      response.type = 'basic';
      response.redirected = xhr.responseURL !== '' && xhr.responseURL !== request.url;
      resolve(response);
    };
    xhr.onerror = () => {
      finish();
      reject(new TypeError('Network request failed'));
    };
    xhr.ontimeout = () => {
      finish();
      reject(new TypeError('Network request timed out'));
    };
    xhr.onabort = () => {
      finish();
      reject(request.signal?.reason ?? makeAbortError());
    };
    xhr.open(request.method, request.url, true);
    xhr.withCredentials = request.credentials === 'include';
    xhr.responseType = 'arraybuffer';
    request.headers.forEach((value, name) => xhr.setRequestHeader(name, value));
    request.signal?.addEventListener('abort', onAbort);
    xhr.send(request._body ?? null);
  });
}
