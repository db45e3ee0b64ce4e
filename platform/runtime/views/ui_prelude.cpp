/*
 * Holds, as one raw string, the script that ScriptUIManager::install evaluates. The script keeps
 * its own record of each view it created, keyed by tag, with the view name, the current handler
 * functions, the parent and the children. Each method checks against that record and throws before
 * calling the native object, so a refused call reaches no native function. setChildren updates
 * parent and child links only after its native call, while removeView forgets the view and its
 * recorded descendants before its own. dispatchViewEvent reads handlers from the same record, so
 * an event for a forgotten view or a property without a handler is dropped.
 */
#include "platform/runtime/views/ui_prelude.h"

namespace runtime::prelude {

// setChildren climbs from parentTag through recorded parents and refuses a child met on the way.
// With view 3 under 2 under 1, setChildren(3, [1]) visits 3, 2 and 1 and throws at 1; a parent
// with no record, such as a root tag, ends the walk at once. A moved child leaves its former
// parent's set before joining the new one. removeView hands only the top tag to the native side,
// though forget drops every descendant from views. dispatchViewManagerCommand takes only an own
// property of the view's module, so an inherited name such as toString is no command.
const std::string_view kUIManager = R"JS((function (native) {
'use strict';
const g = globalThis;
const NativeModules = g.NativeModules;
const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

// tag -> {viewName, handlers: Map(property -> function), parent: tag or undefined, children: Set of tags}
const views = new Map();

function kind(value) {
    if (value === null || value === undefined) return String(value);
    if (Array.isArray(value)) return 'an array';
    const type = typeof value;
    if (type === 'object') return 'an object';
    return (/^[aeiou]/.test(type) ? 'an ' : 'a ') + type;
}

function checkTag(method, what, value) {
    if (!Number.isSafeInteger(value))
        throw new TypeError('UIManager.' + method + ': ' + what + ' must be an integer, not ' + kind(value));
}

function viewOf(method, tag) {
    const view = views.get(tag);
    if (!view) throw new Error('UIManager.' + method + ': no view has the tag ' + tag);
    return view;
}

function entriesOf(method, props) {
    if (props === undefined || props === null) return [];
    if (typeof props !== 'object' || Array.isArray(props))
        throw new TypeError('UIManager.' + method + ': the props must be an object, not ' + kind(props));
    return Object.entries(props);
}

// A function is the property's handler; null or undefined takes it away. Any
// other value leaves it: the main thread refuses that value for an event property.
function keepHandlers(view, entries) {
    for (const [name, value] of entries) {
        if (typeof value === 'function') view.handlers.set(name, value);
        else if (value === null || value === undefined) view.handlers.delete(name);
    }
}

const UIManager = {
    createView(tag, viewName, rootTag, props) {
        checkTag('createView', 'the tag', tag);
        if (typeof viewName !== 'string')
            throw new TypeError('UIManager.createView: the view name must be a string, not ' + kind(viewName));
        checkTag('createView', 'the root tag', rootTag);
        if (views.has(tag)) throw new Error('UIManager.createView: the tag ' + tag + ' is already in use');
        if (native.viewManagerModule(viewName) === null)
            throw new Error('UIManager.createView: no view manager makes ' + JSON.stringify(viewName) + ' views');
        const entries = entriesOf('createView', props);
        const view = { viewName, handlers: new Map(), parent: undefined, children: new Set() };
        keepHandlers(view, entries);
        views.set(tag, view);
        native.createView(tag, viewName, entries);
    },

    updateView(tag, viewName, props) {
        checkTag('updateView', 'the tag', tag);
        const view = viewOf('updateView', tag);
        if (viewName !== view.viewName)
            throw new Error('UIManager.updateView: the view with the tag ' + tag + ' is ' + JSON.stringify(view.viewName)
                            + ', not ' + JSON.stringify(String(viewName)));
        const entries = entriesOf('updateView', props);
        keepHandlers(view, entries);
        native.updateView(tag, entries);
    },

    setChildren(parentTag, childTags) {
        checkTag('setChildren', 'the parent tag', parentTag);
        if (!Array.isArray(childTags))
            throw new TypeError('UIManager.setChildren: the child tags must be an array, not ' + kind(childTags));
        // Every index, holes included; the native side gets this copy, which the
        // script cannot change behind the checks.
        const tags = [];
        for (let index = 0; index < childTags.length; index++) {
            const child = childTags[index];
            checkTag('setChildren', 'child tag ' + (index + 1), child);
            viewOf('setChildren', child);
            for (let up = parentTag; up !== undefined; up = views.get(up) && views.get(up).parent) {
                if (up === child)
                    throw new Error('UIManager.setChildren: the view ' + child
                                    + ' cannot become a child of itself or of a view beneath it');
            }
            tags.push(child);
        }
        native.setChildren(parentTag, tags);
        for (const child of tags) {
            const view = views.get(child);
            const former = view.parent !== undefined && views.get(view.parent);
            if (former) former.children.delete(child);
            view.parent = parentTag;
            const parent = views.get(parentTag);
            if (parent) parent.children.add(child);
        }
    },

    removeView(tag) {
        checkTag('removeView', 'the tag', tag);
        const view = viewOf('removeView', tag);
        const parent = view.parent !== undefined && views.get(view.parent);
        if (parent) parent.children.delete(tag);
        const forget = (t) => {
            const gone = views.get(t);
            if (!gone) return;
            views.delete(t);
            for (const child of gone.children) forget(child);
        };
        forget(tag);
        native.removeView(tag);
    },

    dispatchViewManagerCommand(tag, command, args) {
        checkTag('dispatchViewManagerCommand', 'the tag', tag);
        const view = viewOf('dispatchViewManagerCommand', tag);
        const manager = NativeModules[native.viewManagerModule(view.viewName)];
        const method = manager && typeof command === 'string' && hasOwn(manager, command) ? manager[command] : undefined;
        if (typeof method !== 'function')
            throw new TypeError('UIManager.dispatchViewManagerCommand: ' + view.viewName + ' has no command '
                                + JSON.stringify(String(command)));
        if (args === undefined) args = [];
        if (!Array.isArray(args))
            throw new TypeError('UIManager.dispatchViewManagerCommand: the arguments must be an array, not ' + kind(args));
        return method(tag, ...args);
    },
};
Object.defineProperty(g, 'UIManager', { value: UIManager, writable: true, configurable: true });

return function dispatchViewEvent(tag, propertyName, body) {
    const view = views.get(tag);
    const handler = view && view.handlers.get(propertyName);
    if (!handler) return;
    try { handler({ nativeEvent: body }); } catch (error) { native.reportError(error); }
};
}))JS";

} // namespace runtime::prelude
