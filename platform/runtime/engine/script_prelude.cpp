/*
 * Holds the JavaScript source texts that the engine evaluates to set up the script's globals, each
 * kept as a raw string literal. kEngine and kRuntime each evaluate to a function expression. The
 * host calls it with an object of native functions. The script then gets console, queueMicrotask,
 * global, NativeModules, NativeEventEmitter and AppRegistry. kRuntime's function also returns emit
 * and runApplication, which the host keeps so it can deliver module events and start a registered
 * application later. Script errors raised in queued microtasks and event listeners go to
 * native.reportError rather than escaping.
 */
#include "platform/runtime/engine/script_prelude.h"

namespace runtime::prelude {

// inspect quotes strings only when they are nested, so console.log('a', ['a']) writes a [ "a" ].
// It prints -0 as "-0" and adds an error's stack only at the top level. `seen` holds just the
// current chain of ancestors, so a shared but non-circular object prints in full each time. Past
// six levels it prints [Object] or [Array]. Arrays and typed arrays show at most 100 items: 250
// elements give 100 plus "... 150 more". format replaces any value whose inspection throws with a
// placeholder. log, info and debug write to stream 1; warn and error write to stream 2.
const std::string_view kEngine = R"JS((function (native) {
'use strict';
const g = globalThis;
g.global = g;

const identifier = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

function inspect(value, seen) {
    switch (typeof value) {
    case 'string': return seen.length ? JSON.stringify(value) : value;
    case 'number': return Object.is(value, -0) ? '-0' : String(value);
    case 'bigint': return value + 'n';
    case 'undefined': return 'undefined';
    case 'boolean': return String(value);
    case 'symbol': return value.toString();
    case 'function': return '[Function: ' + (value.name || 'anonymous') + ']';
    }
    if (value === null) return 'null';
    if (value instanceof Error) {
        const head = value.name + ': ' + value.message;
        return seen.length || !value.stack ? head : head + '\n' + value.stack;
    }
    if (seen.includes(value)) return '[Circular]';
    if (value instanceof Date) return isNaN(value) ? 'Invalid Date' : value.toISOString();
    if (value instanceof RegExp) return String(value);
    if (seen.length >= 6) return Array.isArray(value) ? '[Array]' : '[Object]';
    seen.push(value);
    let text;
    if (ArrayBuffer.isView(value) && !(value instanceof DataView)) {
        const shown = Array.prototype.slice.call(value, 0, 100).map(String);
        if (value.length > 100) shown.push('... ' + (value.length - 100) + ' more');
        text = value.constructor.name + '(' + value.length + ') [' + (shown.length ? ' ' + shown.join(', ') + ' ' : '') + ']';
    } else if (Array.isArray(value)) {
        const shown = value.slice(0, 100).map((item) => inspect(item, seen));
        if (value.length > 100) shown.push('... ' + (value.length - 100) + ' more');
        text = shown.length ? '[ ' + shown.join(', ') + ' ]' : '[]';
    } else if (value instanceof Map) {
        const shown = [...value].map(([k, v]) => inspect(k, seen) + ' => ' + inspect(v, seen));
        text = 'Map(' + value.size + ') {' + (shown.length ? ' ' + shown.join(', ') + ' ' : '') + '}';
    } else if (value instanceof Set) {
        const shown = [...value].map((v) => inspect(v, seen));
        text = 'Set(' + value.size + ') {' + (shown.length ? ' ' + shown.join(', ') + ' ' : '') + '}';
    } else {
        const shown = Object.keys(value).map((key) =>
            (identifier.test(key) ? key : JSON.stringify(key)) + ': ' + inspect(value[key], seen));
        text = shown.length ? '{ ' + shown.join(', ') + ' }' : '{}';
    }
    seen.pop();
    return text;
}

function format(args) {
    return args.map((arg) => {
        try { return inspect(arg, []); } catch (e) { return '[value that cannot be shown]'; }
    }).join(' ');
}

const console = {
    log(...args) { native.write(1, format(args)); },
    info(...args) { native.write(1, format(args)); },
    debug(...args) { native.write(1, format(args)); },
    warn(...args) { native.write(2, format(args)); },
    error(...args) { native.write(2, format(args)); },
};
Object.defineProperty(g, 'console', { value: console, writable: true, configurable: true });

Object.defineProperty(g, 'queueMicrotask', {
    value: function queueMicrotask(callback) {
        if (typeof callback !== 'function')
            throw new TypeError('queueMicrotask: the callback must be a function');
        Promise.resolve().then(() => {
            try { callback(); } catch (error) { native.reportError(error); }
        });
    },
    writable: true,
    configurable: true,
});
}))JS";

// Listeners live in listenersByModule, keyed by module name, so every NativeEventEmitter built on
// the same module shares them and emit reaches them all. Each addListener call wraps the function
// in a fresh entry, calls module.addListener(eventName), and returns a handle. That handle's
// remove() acts once, then calls removeListeners(1). emit iterates over a copy of the set, so
// listeners added or removed during dispatch do not change the current round. A throwing listener
// is reported, and the rest still run. runApplication throws when no runnable is stored under that
// exact key.
const std::string_view kRuntime = R"JS((function (native) {
'use strict';
const g = globalThis;

const NativeModules = {};
Object.defineProperty(g, 'NativeModules', { value: NativeModules, writable: true, configurable: true });

// moduleName -> eventName -> Set of listener functions, shared by every emitter of a module.
const listenersByModule = new Map();

function listenersOf(moduleName, eventName, create) {
    let byEvent = listenersByModule.get(moduleName);
    if (!byEvent) {
        if (!create) return undefined;
        byEvent = new Map();
        listenersByModule.set(moduleName, byEvent);
    }
    let listeners = byEvent.get(eventName);
    if (!listeners && create) {
        listeners = new Set();
        byEvent.set(eventName, listeners);
    }
    return listeners;
}

class NativeEventEmitter {
    constructor(nativeModule) {
        const name = nativeModule && nativeModule.__moduleName;
        if (typeof name !== 'string')
            throw new TypeError('NativeEventEmitter needs a native module from NativeModules');
        if (typeof nativeModule.addListener !== 'function' || typeof nativeModule.removeListeners !== 'function')
            throw new TypeError('NativeEventEmitter: the module ' + name + ' does not send events');
        this._module = nativeModule;
        this._moduleName = name;
    }

    addListener(eventName, listener) {
        if (typeof listener !== 'function')
            throw new TypeError('NativeEventEmitter.addListener: the listener must be a function');
        eventName = String(eventName);
        // Each subscription is its own entry, so the same function may subscribe twice.
        const entry = (body) => listener(body);
        listenersOf(this._moduleName, eventName, true).add(entry);
        this._module.addListener(eventName);
        let removed = false;
        const moduleName = this._moduleName;
        const nativeModule = this._module;
        return {
            remove() {
                if (removed) return;
                removed = true;
                const listeners = listenersOf(moduleName, eventName, false);
                if (listeners) listeners.delete(entry);
                nativeModule.removeListeners(1);
            },
        };
    }

    listenerCount(eventName) {
        const listeners = listenersOf(this._moduleName, String(eventName), false);
        return listeners ? listeners.size : 0;
    }
}
Object.defineProperty(g, 'NativeEventEmitter', { value: NativeEventEmitter, writable: true, configurable: true });

function emit(moduleName, eventName, body) {
    const listeners = listenersOf(moduleName, eventName, false);
    if (!listeners) return;
    for (const listener of [...listeners]) {
        try { listener(body); } catch (error) { native.reportError(error); }
    }
}

const runnables = new Map();
const AppRegistry = {
    registerRunnable(name, run) {
        if (typeof run !== 'function')
            throw new TypeError('AppRegistry.registerRunnable: run must be a function');
        runnables.set(String(name), run);
        return String(name);
    },
    getRunnable(name) { return runnables.get(String(name)); },
};
Object.defineProperty(g, 'AppRegistry', { value: AppRegistry, writable: true, configurable: true });

function runApplication(name, parameters) {
    const run = runnables.get(name);
    if (!run)
        throw new Error('No application is registered under the name "' + name + '"');
    run(parameters);
}

return { emit, runApplication };
}))JS";

// Held by the promise table. Taken at load time, so that a script that replaces
// Promise or Function.prototype.apply changes nothing here.
const std::string_view kPromises = R"JS((function () {
'use strict';
const slots = [];
const NativePromise = Promise;
const apply = Function.prototype.apply;
const defineProperty = Object.defineProperty;

function makePromiseFunction(native, name) {
    defineProperty(native, 'apply', { value: apply });
    // A method: named, and not a constructor, like the native function.
    return ({ [name]() {
        const id = native.apply(undefined, arguments);
        return new NativePromise((resolve, reject) => {
            slots[2 * id] = resolve;
            slots[2 * id + 1] = reject;
        });
    } })[name];
}

function settle(id, outcome, value) {
    const callback = outcome < 2 ? slots[2 * id + outcome] : undefined;
    slots[2 * id] = undefined;
    slots[2 * id + 1] = undefined;
    if (callback !== undefined) callback(value);
}

return [makePromiseFunction, settle];
})())JS";

} // namespace runtime::prelude
