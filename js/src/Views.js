// The host API for native views: create, update, arrange and measure views through the native
// "UIManager" module, and deliver view events to the handlers given as props.
//
// The script chooses the tags of the views it creates. Tags handed out here are odd (an even tag
// marks a view the UI manager does not manage) and never end in 1, which is how root tags end:
// 3, 5, 7, 9, 13, 15, ...
//
// A prop whose value is a function is an event handler: the native side is told only that the
// event is wanted (true), and the handler stays here. An event arriving through "ZPREventEmitter"
// "receiveEvent" finds its prop name through the component's view config (the UI manager's
// constants), then runs the handlers: a direct event on the target only; a bubbling event in the
// capture phase from the root down to the target, then in the bubble phase back up.
//
// The kit keeps its own copy of each view's parent and children, updated by the same calls, so
// events can bubble without asking the native side.
//
// Touches arrive through "ZPREventEmitter" "receiveTouches". For each changed finger, the touch
// handlers onTouchStart, onTouchMove, onTouchEnd and onTouchCancel run on the finger's target view
// and then on its ancestors (stopPropagation() ends that). onPress runs once when a finger lifts:
// on the nearest view with onPress at or above the view the finger went down on; a cancelled
// finger presses nothing.

export function isRootTag(tag) {
  return tag % 10 === 1;
}

// Returns a function giving the next script tag: odd, never a root tag.
export function createTagAllocator(first = 3) {
  let next = first % 2 === 0 ? first + 1 : first;
  return () => {
    while (isRootTag(next)) next += 2;
    const tag = next;
    next += 2;
    return tag;
  };
}

// "topLayout" -> "onLayout": the event name's first three characters become "on".
export function registrationNameOf(topLevelType) {
  return `on${topLevelType.slice(3)}`;
}

function splitProps(props) {
  const nativeProps = {};
  const handlers = {};
  for (const [name, value] of Object.entries(props ?? {})) {
    if (typeof value === 'function') {
      handlers[name] = value;
      nativeProps[name] = true;
    } else {
      nativeProps[name] = value;
    }
  }
  return { nativeProps, handlers };
}

// The children selected by index lists of manageChildren, taken before any change. Indices past
// the end select nothing; the native side reports such a list as an error.
function childrenAt(children, indices) {
  return (indices ?? []).filter((index) => index >= 0 && index < children.length).map((index) => children[index]);
}

// uiManager: a function giving the native "UIManager" module (asked at each call, so the kit can
// load before the engine installs its modules).
export function createViews(uiManager) {
  const native = () => {
    const module = uiManager();
    if (!module) throw new Error('The native module "UIManager" is not available');
    return module;
  };
  const nextTag = createTagAllocator();
  const nodes = new Map(); // tag -> { viewName, rootTag, parent, children, handlers }
  const configs = new Map(); // component name -> view config (or null)

  const nodeOf = (tag) => nodes.get(tag) ?? null;

  // Forgets a view and everything under it.
  const forget = (tag) => {
    const node = nodes.get(tag);
    if (!node) return;
    nodes.delete(tag);
    for (const child of node.children) forget(child);
  };

  const detach = (tag) => {
    const node = nodes.get(tag);
    const parent = node && nodes.get(node.parent);
    if (parent) parent.children = parent.children.filter((child) => child !== tag);
    if (node) node.parent = null;
  };

  const insert = (containerTag, tag, index) => {
    const container = nodes.get(containerTag);
    const node = nodes.get(tag);
    if (!container || !node) return;
    detach(tag);
    container.children.splice(Math.min(index, container.children.length), 0, tag);
    node.parent = containerTag;
  };

  const ensureRoot = (rootTag) => {
    if (!nodes.has(rootTag)) nodes.set(rootTag, { viewName: null, rootTag, parent: null, children: [], handlers: {} });
  };

  function viewConfig(viewName) {
    if (viewName == null) return null;
    if (!configs.has(viewName)) {
      const module = uiManager();
      const constants = module?.getConstants?.() ?? {};
      let config = constants[viewName] ?? null;
      // A component the engine has not described yet may be loaded on demand.
      if (!config && typeof module?.lazilyLoadView === 'function') config = module.lazilyLoadView(viewName)?.viewConfig ?? null;
      configs.set(viewName, config);
    }
    return configs.get(viewName);
  }

  // The registration names of an event for a component, following "baseModuleName" to the
  // components it inherits from. Null when no view config in the chain names the event.
  function eventNames(viewName, topLevelType) {
    const seen = new Set();
    for (let name = viewName; name != null && !seen.has(name); ) {
      seen.add(name);
      const config = viewConfig(name);
      if (!config) break;
      const direct = config.directEventTypes?.[topLevelType];
      if (direct) return { direct: direct.registrationName };
      const phased = config.bubblingEventTypes?.[topLevelType]?.phasedRegistrationNames;
      if (phased) return { bubbled: phased.bubbled, captured: phased.captured, skipBubbling: Boolean(phased.skipBubbling) };
      name = config.baseModuleName;
    }
    return null;
  }

  function createView(viewName, rootTag, props = {}, tag = nextTag()) {
    if (isRootTag(tag)) throw new Error(`View tag ${tag} is a root tag; the script's views need other tags`);
    const { nativeProps, handlers } = splitProps(props);
    ensureRoot(rootTag);
    nodes.set(tag, { viewName, rootTag, parent: null, children: [], handlers });
    native().createView(tag, viewName, rootTag, nativeProps);
    return tag;
  }

  function updateView(tag, props) {
    const node = nodeOf(tag);
    const { nativeProps, handlers } = splitProps(props);
    if (node) {
      // A handler replaced by a plain value is dropped; the value goes to the native side as it is
      // (null takes the event away there).
      for (const name of Object.keys(nativeProps)) delete node.handlers[name];
      Object.assign(node.handlers, handlers);
    }
    native().updateView(tag, node?.viewName ?? null, nativeProps);
  }

  function setChildren(containerTag, childTags) {
    childTags.forEach((tag, index) => insert(containerTag, tag, index));
    native().setChildren(containerTag, childTags);
  }

  // Mirrors the native order: removals and moves by the indices before any change, then the moved
  // and added children inserted in ascending order of their destination.
  function manageChildren(containerTag, { moveFrom = [], moveTo = [], addTags = [], addAt = [], removeAt = [] } = {}) {
    const container = nodeOf(containerTag);
    if (container) {
      const removed = childrenAt(container.children, removeAt);
      const moved = childrenAt(container.children, moveFrom);
      for (const tag of [...removed, ...moved]) detach(tag);
      for (const tag of removed) forget(tag);
      const destinations = new Map();
      moved.forEach((tag, i) => destinations.set(moveTo[i], tag));
      addTags.forEach((tag, i) => {
        if (nodes.has(tag)) destinations.set(addAt[i], tag);
      });
      for (const index of [...destinations.keys()].sort((a, b) => a - b)) insert(containerTag, destinations.get(index), index);
    }
    native().manageChildren(containerTag, moveFrom, moveTo, addTags, addAt, removeAt);
  }

  function removeRootView(rootTag) {
    for (const [tag, node] of [...nodes]) if (node.rootTag === rootTag) nodes.delete(tag);
    native().removeRootView(rootTag);
  }

  // Delivers one view event; returns the number of handlers run.
  function dispatchEvent(tag, topLevelType, nativeEvent) {
    const target = nodeOf(tag);
    if (!target) return 0;
    const names = eventNames(target.viewName, topLevelType) ?? { direct: registrationNameOf(topLevelType) };
    let stopped = false;
    let ran = 0;
    const run = (currentTag, propName) => {
      const handler = propName && nodeOf(currentTag)?.handlers[propName];
      if (!handler) return;
      ran += 1;
      handler({
        type: topLevelType,
        target: tag,
        currentTarget: currentTag,
        nativeEvent,
        stopPropagation() {
          stopped = true;
        },
      });
    };
    if (names.direct) {
      run(tag, names.direct);
      return ran;
    }
    const path = []; // target first, then its ancestors
    for (let current = tag; current != null && nodes.has(current); current = nodes.get(current).parent) path.push(current);
    for (const current of [...path].reverse()) {
      if (stopped) return ran;
      run(current, names.captured);
    }
    if (names.skipBubbling) return ran;
    for (const current of path) {
      if (stopped) return ran;
      run(current, names.bubbled);
    }
    return ran;
  }

  // Per finger identifier: the view it went down on.
  const touchTargets = new Map();

  // Delivers one touch event; returns the number of handlers run.
  function dispatchTouches(topLevelType, touches, changedIndices) {
    const propName = registrationNameOf(topLevelType);
    const changedTouches = changedIndices.map((index) => touches[index]).filter(Boolean);
    let ran = 0;
    for (const touch of changedTouches) {
      if (topLevelType === 'topTouchStart') touchTargets.set(touch.identifier, touch.target);
      let stopped = false;
      const event = (currentTag) => ({
        type: topLevelType,
        target: touch.target,
        currentTarget: currentTag,
        nativeEvent: { ...touch, touches, changedTouches },
        stopPropagation() {
          stopped = true;
        },
      });
      for (let current = touch.target; current != null && nodes.has(current) && !stopped; current = nodes.get(current).parent) {
        const handler = nodes.get(current).handlers[propName];
        if (!handler) continue;
        ran += 1;
        handler(event(current));
      }
      if (topLevelType !== 'topTouchEnd' && topLevelType !== 'topTouchCancel') continue;
      const startTarget = touchTargets.get(touch.identifier) ?? touch.target;
      touchTargets.delete(touch.identifier);
      if (topLevelType === 'topTouchCancel') continue;
      for (let current = startTarget; current != null && nodes.has(current); current = nodes.get(current).parent) {
        const onPress = nodes.get(current).handlers.onPress;
        if (!onPress) continue;
        ran += 1;
        onPress(event(current));
        break;
      }
    }
    return ran;
  }

  return {
    nextTag,
    viewConfig,
    createView,
    updateView,
    setChildren,
    manageChildren,
    removeRootView,
    dispatchEvent,
    dispatchTouches,
    // The kit's own record of a view: { viewName, rootTag, parent, children }, or null.
    describe(tag) {
      const node = nodeOf(tag);
      return node ? { viewName: node.viewName, rootTag: node.rootTag, parent: node.parent, children: [...node.children] } : null;
    },
    // Callbacks receive the native result spread as arguments (an empty list for a missing view).
    measure: (tag, callback) => native().measure(tag, callback),
    measureInWindow: (tag, callback) => native().measureInWindow(tag, callback),
    measureLayout: (tag, ancestorTag, onError, callback) => native().measureLayout(tag, ancestorTag, onError, callback),
    measureLayoutRelativeToParent: (tag, onError, callback) => native().measureLayoutRelativeToParent(tag, onError, callback),
    viewIsDescendantOf: (tag, ancestorTag, callback) => native().viewIsDescendantOf(tag, ancestorTag, callback),
    findSubviewIn: (tag, point, callback) => native().findSubviewIn(tag, point, callback),
    configureNextLayoutAnimation: (config, onDone = () => {}, onError = () => {}) =>
      native().configureNextLayoutAnimation(config, onDone, onError),
    dispatchViewManagerCommand: (tag, command, args = []) => native().dispatchViewManagerCommand(tag, command, args),
    focus: (tag) => native().focus(tag),
    blur: (tag) => native().blur(tag),
    setJSResponder: (tag, blockNativeResponder = false) => native().setJSResponder(tag, blockNativeResponder),
    clearJSResponder: () => native().clearJSResponder(),
  };
}
