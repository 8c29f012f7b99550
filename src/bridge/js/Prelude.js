(function (native, global) {
  'use strict';

  const define = (name, value) =>
    Object.defineProperty(global, name, { value, writable: true, configurable: true });

  // Timers and microtasks.
  const requireFunction = (callback, caller) => {
    if (typeof callback !== 'function') throw new TypeError(`${caller}: callback is not a function`);
  };
  define('setTimeout', function setTimeout(callback, delay, ...values) {
    requireFunction(callback, 'setTimeout');
    return native.setTimer(callback, Number(delay), false, values);
  });
  define('setInterval', function setInterval(callback, delay, ...values) {
    requireFunction(callback, 'setInterval');
    return native.setTimer(callback, Number(delay), true, values);
  });
  define('clearTimeout', function clearTimeout(id) { native.clearTimer(id); });
  define('clearInterval', function clearInterval(id) { native.clearTimer(id); });
  define('queueMicrotask', function queueMicrotask(callback) {
    requireFunction(callback, 'queueMicrotask');
    Promise.resolve().then(() => {
      try {
        callback();
      } catch (error) {
        native.reportUncaught(error);
      }
    });
  });

  // Native modules.
  const moduleNames = new WeakMap();
  const declaredMethods = new WeakMap();
  // The script frames that made a native call, captured at the call: its
  // failure arrives later, on a stack that no longer holds them.
  const isPreludeFrame = (frame) => frame.includes('@vivo-prelude.js:');
  const callerStack = () => {
    const frames = (new Error().stack ?? '').split('\n');
    let first = 0;
    while (first < frames.length && isPreludeFrame(frames[first])) first++;
    return frames.slice(first).join('\n');
  };
  const rejectionError = (failure, callSite) => {
    const error = new Error(failure.message);
    error.code = failure.code;
    error.userInfo = failure.userInfo;
    error.stack = native.mapStack(callSite);
    return error;
  };
  // Called outside the promise's executor, so that arguments that cannot
  // cross throw at the call instead of rejecting.
  const promiseCall = (moduleName, method, values) => {
    const callSite = callerStack();
    let resolve;
    let reject;
    const promise = new Promise((fulfil, fail) => {
      resolve = fulfil;
      reject = fail;
    });
    native.callMethod(moduleName, method, values, (failure, value) =>
      failure ? reject(rejectionError(failure, callSite)) : resolve(value));
    return promise;
  };
  const methodFunction = (moduleName, method, kind) => {
    if (kind === 'fireAndForget') {
      return (...values) => {
        const callSite = callerStack();
        native.callMethod(moduleName, method, values, (failure) => {
          if (failure) native.reportUnhandledRejection(rejectionError(failure, callSite));
        });
      };
    }
    if (kind === 'sync') {
      return (...values) => {
        const answer = native.callSync(moduleName, method, values);
        if (answer.failure) throw rejectionError(answer.failure, callerStack());
        return answer.value;
      };
    }
    return (...values) => promiseCall(moduleName, method, values);
  };
  const makeModule = (moduleName) => {
    const description = native.describeModule(moduleName);
    if (description === null) return undefined;
    const module = {};
    const methods = new Set();
    for (const { name, kind } of description.methods) {
      const method = methodFunction(moduleName, name, kind);
      Object.defineProperty(method, 'name', { value: name });
      module[name] = method;
      methods.add(name);
    }
    for (const key of description.constants) {
      if (methods.has(key)) continue;
      Object.defineProperty(module, key, {
        get: () => native.readConstant(moduleName, key),
        enumerable: true,
      });
    }
    // Any other name is a method, except the two the language itself looks
    // for: awaiting or printing the module must not call native code.
    const exposed = !description.answersEveryMethod ? module : new Proxy(module, {
      get(target, property, receiver) {
        if (typeof property === 'symbol' || property === 'then' || property === 'toJSON' ||
            property in target) {
          return Reflect.get(target, property, receiver);
        }
        return (...values) => promiseCall(moduleName, property, values);
      },
    });
    moduleNames.set(exposed, moduleName);
    declaredMethods.set(exposed, methods);
    return exposed;
  };
  const NativeModules = {};
  for (const moduleName of native.moduleNames()) {
    Object.defineProperty(NativeModules, moduleName, {
      configurable: true,
      enumerable: true,
      get() {
        const module = makeModule(moduleName);
        Object.defineProperty(NativeModules, moduleName, { value: module, enumerable: true });
        return module;
      },
    });
  }
  define('NativeModules', NativeModules);

  // fetch() over the native Fetch module: bytes cross as base64.
  const base64Alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const base64Values = new Map([...base64Alphabet].map((letter, value) => [letter, value]));
  const bytesToBase64 = (bytes) => {
    const letters = [];
    for (let at = 0; at < bytes.length; at += 3) {
      const count = Math.min(3, bytes.length - at);
      const group = (bytes[at] << 16) | ((bytes[at + 1] ?? 0) << 8) | (bytes[at + 2] ?? 0);
      for (let i = 0; i < 4; i++) {
        letters.push(i <= count ? base64Alphabet[(group >> (18 - 6 * i)) & 63] : '=');
      }
    }
    return letters.join('');
  };
  const base64ToBytes = (text) => {
    const letters = text.replace(/=+$/, '');
    const bytes = new Uint8Array(Math.floor((letters.length * 3) / 4));
    let group = 0;
    let bits = 0;
    let at = 0;
    for (const letter of letters) {
      group = ((group << 6) | base64Values.get(letter)) & 0xffffff;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes[at++] = (group >> bits) & 255;
      }
    }
    return bytes;
  };
  const headerName = (name) => {
    name = String(name);
    if (!/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(name)) throw new TypeError(`invalid header name: ${name}`);
    return name.toLowerCase();
  };
  class Headers {
    #list = []; // [lower-case name, value], in the order added
    constructor(init) {
      if (init == null) return;
      const pairs = typeof init[Symbol.iterator] === 'function' ? init : Object.entries(init);
      for (const [name, value] of pairs) this.append(name, value);
    }
    append(name, value) {
      this.#list.push([headerName(name), String(value).replace(/^[\t\n\r ]+|[\t\n\r ]+$/g, '')]);
    }
    set(name, value) {
      this.delete(name);
      this.append(name, value);
    }
    delete(name) {
      name = headerName(name);
      this.#list = this.#list.filter(([listed]) => listed !== name);
    }
    get(name) {
      name = headerName(name);
      const values = this.#list.filter(([listed]) => listed === name).map(([, value]) => value);
      return values.length === 0 ? null : values.join(', ');
    }
    getSetCookie() {
      return this.#list.filter(([listed]) => listed === 'set-cookie').map(([, value]) => value);
    }
    has(name) {
      name = headerName(name);
      return this.#list.some(([listed]) => listed === name);
    }
    // Sorted by name, repeated names joined, as the web's Headers does.
    *entries() {
      for (const name of [...new Set(this.#list.map(([listed]) => listed))].sort()) {
        yield [name, this.get(name)];
      }
    }
    *keys() { for (const [name] of this.entries()) yield name; }
    *values() { for (const [, value] of this.entries()) yield value; }
    forEach(callback, thisArg) {
      for (const [name, value] of this.entries()) callback.call(thisArg, value, name, this);
    }
    [Symbol.iterator]() { return this.entries(); }
  }
  define('Headers', Headers);
  const fromFetch = Symbol('fromFetch');
  class Response {
    #bodyBase64;
    #bodyUsed = false;
    constructor(record, token) {
      if (token !== fromFetch) throw new TypeError('Response objects come from fetch()');
      this.status = record.status;
      this.statusText = record.statusText;
      this.ok = record.status >= 200 && record.status <= 299;
      this.url = record.url;
      this.headers = new Headers(record.headers);
      this.#bodyBase64 = record.bodyBase64;
    }
    get bodyUsed() { return this.#bodyUsed; }
    #takeBody() {
      if (this.#bodyUsed) throw new TypeError('the response body has already been read');
      this.#bodyUsed = true;
      return this.#bodyBase64;
    }
    async text() { return NativeModules.Fetch.decodeText(this.#takeBody()); }
    async json() { return JSON.parse(await this.text()); }
    async arrayBuffer() { return base64ToBytes(this.#takeBody()).buffer; }
  }
  define('Response', Response);
  const requestBody = (body) => {
    if (body == null) return {};
    if (typeof body === 'string') return { bodyText: body };
    if (body instanceof ArrayBuffer) return { bodyBase64: bytesToBase64(new Uint8Array(body)) };
    if (ArrayBuffer.isView(body)) {
      return { bodyBase64: bytesToBase64(new Uint8Array(body.buffer, body.byteOffset, body.byteLength)) };
    }
    return { bodyText: String(body) };
  };
  const standardMethods = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'PATCH', 'POST', 'PUT'];
  define('fetch', async function fetch(url, init) {
    const options = init ?? {};
    const named = String(options.method ?? 'GET');
    const method = standardMethods.includes(named.toUpperCase()) ? named.toUpperCase() : named;
    const headers = new Headers(options.headers);
    if (typeof options.body === 'string' && !headers.has('content-type')) {
      headers.set('content-type', 'text/plain;charset=UTF-8');
    }
    const request = { method, headers: [...headers], timeout: options.timeout ?? 60000,
                      ...requestBody(options.body) };
    try {
      return new Response(await NativeModules.Fetch.request(String(url), request), fromFetch);
    } catch (failure) {
      const error = new TypeError(failure.message);
      error.code = failure.code;
      error.stack = failure.stack;
      throw error;
    }
  });

  // Events: listeners by module and event name, shared by every emitter of
  // a module.
  const listeners = new Map();
  const listenerKey = (moduleName, eventName) => `${moduleName}\u0000${eventName}`;
  // Listeners this script holds at each module, as the module counts them.
  const nativeCounts = new Map();
  const countListeners = (moduleName, change) =>
    nativeCounts.set(moduleName, (nativeCounts.get(moduleName) ?? 0) + change);
  // What a script reloaded in place of this one takes over: the modules keep
  // counting the old script's listeners until this one listens to them, and
  // the events the old one listened to wait here for this one's listener.
  let inheritedCounts = new Map();
  let waiting = new Map();
  const kMostWaitingEvents = 1000;
  const deliverWaiting = (moduleName, eventName, key) => {
    const events = waiting.get(key);
    if (events === undefined) return;
    waiting.delete(key);
    Promise.resolve().then(() => {
      for (const body of events) dispatchEvent(moduleName, eventName, body);
    });
  };
  class NativeEventEmitter {
    #module;
    #moduleName;
    #methods;
    constructor(module) {
      const moduleName = moduleNames.get(module);
      if (moduleName === undefined) {
        throw new TypeError('NativeEventEmitter needs a module from NativeModules');
      }
      this.#module = module;
      this.#moduleName = moduleName;
      this.#methods = declaredMethods.get(module);
    }
    addListener(eventName, listener) {
      requireFunction(listener, 'addListener');
      eventName = String(eventName);
      const moduleName = this.#moduleName;
      if (this.#methods.has('addListener')) {
        this.#module.addListener(eventName);
        countListeners(moduleName, 1);
        const inherited = inheritedCounts.get(moduleName);
        // After this script's own listener: the module never counts none between.
        if (inherited !== undefined && this.#methods.has('removeListeners')) {
          inheritedCounts.delete(moduleName);
          this.#module.removeListeners(inherited);
        }
      }
      const key = listenerKey(moduleName, eventName);
      let registered = listeners.get(key);
      if (registered === undefined) listeners.set(key, (registered = new Set()));
      const entry = { listener };
      registered.add(entry);
      const emitter = this;
      entry.subscription = {
        remove() {
          if (!registered.delete(entry)) return;
          if (registered.size === 0 && listeners.get(key) === registered) listeners.delete(key);
          if (emitter.#methods.has('removeListeners')) {
            emitter.#module.removeListeners(1);
            countListeners(moduleName, -1);
          }
        },
      };
      deliverWaiting(moduleName, eventName, key);
      return entry.subscription;
    }
    removeAllListeners(eventName) {
      const registered = listeners.get(listenerKey(this.#moduleName, String(eventName)));
      if (registered === undefined) return;
      for (const entry of [...registered]) entry.subscription.remove();
    }
    listenerCount(eventName) {
      const registered = listeners.get(listenerKey(this.#moduleName, String(eventName)));
      return registered === undefined ? 0 : registered.size;
    }
  }
  define('NativeEventEmitter', NativeEventEmitter);
  const dispatchEvent = (moduleName, eventName, body) => {
    const key = listenerKey(moduleName, eventName);
    const registered = listeners.get(key);
    if (registered === undefined) {
      const events = waiting.get(key);
      if (events !== undefined && events.length < kMostWaitingEvents) events.push(body);
      return;
    }
    for (const entry of [...registered]) {
      // A listener removed by an earlier one in this round is not called.
      if (!registered.has(entry)) continue;
      try {
        entry.listener(body);
      } catch (error) {
        native.reportUncaught(error);
      }
    }
  };
  // This script is going: what its successor takes over, as JSON.
  const handOverListeners = () => {
    const counts = new Map(inheritedCounts);
    for (const [moduleName, count] of nativeCounts) {
      if (count > 0) counts.set(moduleName, (counts.get(moduleName) ?? 0) + count);
    }
    // Events still waiting for a listener go on waiting in the successor.
    const handed = new Map(waiting);
    for (const key of listeners.keys()) handed.set(key, []);
    return JSON.stringify({ counts: [...counts], waiting: [...handed] });
  };
  const inheritListeners = (text) => {
    const handed = JSON.parse(text);
    inheritedCounts = new Map(handed.counts);
    waiting = new Map(handed.waiting);
  };

  // Views.
  define('mountView', function mountView(name, frame) {
    const handle = native.mountView(String(name), frame);
    let mounted = true;
    return {
      setFrame(next) {
        if (mounted) native.setViewFrame(handle, next);
      },
      unmount() {
        if (!mounted) return;
        mounted = false;
        native.unmountView(handle);
      },
    };
  });

  return { dispatchEvent, handOverListeners, inheritListeners };
})
