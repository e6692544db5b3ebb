// Applications that build native views through the kit, one per behaviour. zephra-run starts one
// of them (--module) under its root content view, and the test reads back the view dump and the
// "key=JSON" lines each application reports on its log.
import { AppRegistry, NativeModules, Views } from 'zephra-kit';

function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

// Runs each step in its own batch, after the previous batch has been mounted and any callbacks
// it asked for have come back: a step that returns a promise is awaited first.
function inBatches(...steps) {
  let chain = Promise.resolve();
  for (const step of steps) chain = chain.then(() => new Promise((resolve) => setTimeout(resolve, 0))).then(step);
  chain.catch((error) => report('failed', error.message));
}

const callbackOf = (resolve) => (...values) => resolve(values);
const call = (method, ...args) => new Promise((resolve) => Views[method](...args, callbackOf(resolve)));

// Two rows: a padded row of three boxes, and a centring column holding one box.
function buildTwoRows(rootTag) {
  const make = (style) => Views.createView('ZPRView', rootTag, style);
  const row = make({ flexDirection: 'row', padding: 10, height: 100, backgroundColor: 0xff336699 });
  const fixed = make({ width: 50, margin: 5 });
  const grow = make({ flex: 1, borderRadius: 4 });
  const end = make({ width: 30, height: 20, alignSelf: 'flex-end' });
  const column = make({ flex: 1, justifyContent: 'center', alignItems: 'center' });
  const centred = make({ width: 100, height: 40 });
  Views.setChildren(row, [fixed, grow, end]);
  Views.setChildren(column, [centred]);
  Views.setChildren(rootTag, [row, column]);
  return { row, fixed, grow, end, column, centred };
}

AppRegistry.registerComponent('TreeLayout', () => (props, rootTag) => {
  report('tags', buildTwoRows(rootTag));
});

// setChildren skips a tag that names no view without leaving a gap.
AppRegistry.registerComponent('SetChildrenSkipsUnknown', () => (props, rootTag) => {
  const a = Views.createView('ZPRView', rootTag, { height: 10 });
  const b = Views.createView('ZPRView', rootTag, { height: 20 });
  Views.setChildren(rootTag, [a, 999, b]);
  report('tags', { a, b });
});

AppRegistry.registerComponent('ManageChildren', () => (props, rootTag) => {
  const box = (height) => Views.createView('ZPRView', rootTag, { height });
  const container = Views.createView('ZPRView', rootTag, {});
  const [a, b, c, x, y] = [box(10), box(20), box(30), box(40), box(50)];
  report('tags', { container, a, b, c, x, y });
  inBatches(
    () => {
      Views.setChildren(rootTag, [container]);
      Views.setChildren(container, [a, b, c]);
    },
    // A goes from 0 to 2 and X comes in at 0: [X, B, A, C].
    () => Views.manageChildren(container, { moveFrom: [0], moveTo: [2], addTags: [x], addAt: [0] }),
    // B goes away and Y comes in at the end: [X, A, C, Y].
    () => Views.manageChildren(container, { removeAt: [1], addTags: [y], addAt: [3] }),
    async () => report('removedIsGone', await call('measure', b)),
  );
});

AppRegistry.registerComponent('Measure', () => (props, rootTag) => {
  const tags = buildTwoRows(rootTag);
  inBatches(async () => {
    report('measure', await call('measure', tags.centred));
    report('measureInWindow', await call('measureInWindow', tags.centred));
    report('measureLayout', await call('measureLayout', tags.end, tags.row, () => report('errorCallback', true)));
    report('measureLayoutToRoot', await call('measureLayout', tags.centred, rootTag, () => report('errorCallback', true)));
    report('viewIsDescendantOf', [await call('viewIsDescendantOf', tags.centred, tags.column), await call('viewIsDescendantOf', tags.centred, tags.row)]);
    report('findSubviewIn', await call('findSubviewIn', rootTag, { x: 150, y: 250 }));
    report('findSubviewInRow', await call('findSubviewIn', tags.row, { x: 100, y: 50 }));
    report('measureMissing', await call('measure', 999));
  });
});

// onLayout once per change of a view's frame: its creation, a new width; a new colour or a
// new width of the same value sends nothing.
AppRegistry.registerComponent('OnLayout', () => (props, rootTag) => {
  let tag = null;
  const steps = [
    () => Views.updateView(tag, { width: 120 }),
    () => Views.updateView(tag, { backgroundColor: 0xff00ff00, width: 120 }),
    () => Views.updateView(tag, { marginTop: 7 }),
  ];
  let next = 0;
  const nextStep = () => {
    if (next < steps.length) steps[next++]();
    // A step that changes no frame sends no event, so the one after it runs without waiting.
    if (next === 2) setTimeout(nextStep, 0);
  };
  tag = Views.createView('ZPRView', rootTag, {
    width: 80,
    height: 30,
    onLayout: (event) => {
      report('layout', event.nativeEvent.layout);
      setTimeout(nextStep, 0);
    },
  });
  Views.setChildren(rootTag, [tag]);
});

AppRegistry.registerComponent('RemoveRoot', () => (props, rootTag) => {
  const tags = buildTwoRows(rootTag);
  inBatches(
    () => Views.removeRootView(rootTag),
    async () => report('afterRemoval', [await call('measure', tags.centred), await call('measure', rootTag)]),
  );
});

// Views animate in (opacity), then a width change animates; each callback comes once.
AppRegistry.registerComponent('LayoutAnimation', () => (props, rootTag) => {
  const counts = { created: 0, updated: 0 };
  const animation = {
    duration: 120,
    create: { type: 'linear', property: 'opacity' },
    update: { type: 'easeInEaseOut' },
  };
  let box = null;
  inBatches(
    () =>
      new Promise((resolve) => {
        Views.configureNextLayoutAnimation(animation, (finished) => {
          counts.created += 1;
          report('created', { finished, count: counts.created });
          resolve();
        });
        box = Views.createView('ZPRView', rootTag, { width: 60, height: 60 });
        const other = Views.createView('ZPRView', rootTag, { width: 30, height: 30 });
        Views.setChildren(rootTag, [box, other]);
      }),
    () =>
      new Promise((resolve) => {
        Views.configureNextLayoutAnimation(animation, (finished) => {
          counts.updated += 1;
          report('updated', { finished, count: counts.updated });
          resolve();
        });
        Views.updateView(box, { width: 200 });
      }),
  );
});

AppRegistry.registerComponent('Constants', () => () => {
  const uiManager = NativeModules.UIManager;
  const config = uiManager.getConstants().ZPRView;
  report('view', {
    Manager: config.Manager,
    baseModuleName: config.baseModuleName,
    topLayout: config.directEventTypes.topLayout,
    topPress: config.bubblingEventTypes.topPress,
    topPointerEnter: config.bubblingEventTypes.topPointerEnter,
    directEvents: Object.keys(config.directEventTypes).sort(),
    bubblingEvents: Object.keys(config.bubblingEventTypes).sort(),
    propTypes: {
      opacity: config.NativeProps.opacity,
      backgroundColor: config.NativeProps.backgroundColor,
      onLayout: config.NativeProps.onLayout,
      width: config.NativeProps.width,
    },
  });
  report('lazilyLoadView', [uiManager.lazilyLoadView('ZPRView'), uiManager.lazilyLoadView('NoSuchThing')]);
});

// Every error the UI manager reports for a script's mistake; the test reads them off the log.
AppRegistry.registerComponent('Errors', () => (props, rootTag) => {
  const ui = NativeModules.UIManager;
  const parent = Views.createView('ZPRView', rootTag, { height: 10 });
  const child = Views.createView('ZPRView', rootTag, { height: 10 });
  const stranger = Views.createView('ZPRView', rootTag, { height: 10 });
  const pair = [Views.createView('ZPRView', rootTag, {}), Views.createView('ZPRView', rootTag, {})];
  Views.setChildren(rootTag, [parent, stranger]);
  Views.setChildren(parent, [child, ...pair]);
  report('tags', { parent, child, stranger, pair });
  inBatches(
    () => {
      ui.createView(501, 'NoSuchView', rootTag, {});
      ui.createView(child, 'ZPRView', rootTag, { height: 99 });
      ui.measure(999, (...values) => report('measureMissing', values));
      ui.measureLayout(child, stranger, () => report('errorCallback', true), (...values) => report('notDescendant', values));
      ui.dispatchViewManagerCommand(child, 'noSuchCommand', []);
      ui.dispatchViewManagerCommand(child, true, []);
      ui.dispatchViewManagerCommand(child, 9999, []);
      ui.setJSResponder(997, false);
      ui.setJSResponder(998, false);
      ui.clearJSResponder();
      ui.measureLayoutRelativeToParent(child, () => {}, (...values) => report('relativeToParent', values));
      ui.replaceExistingNonRootView(999, 997);
      ui.removeSubviewsFromContainerWithID(stranger);
    },
    // The second animation replaces the first, whose callback never comes.
    () =>
      new Promise((resolve) => {
        ui.configureNextLayoutAnimation({ duration: 10, create: { type: 'linear', property: 'wobble' } }, () => report('replacedDone', true), () => {});
        ui.configureNextLayoutAnimation({ duration: 20, create: { type: 'linear', property: 'wobble' } }, (finished) => {
          report('wobbleDone', finished);
          resolve();
        }, () => {});
        const wobbly = Views.createView('ZPRView', rootTag, { height: 5 });
        Views.manageChildren(rootTag, { addTags: [wobbly], addAt: [2] });
      }),
    // Mistakes in manageChildren: lists of different lengths, indices past the end, a child that
    // already has a parent, a move that would make a cycle. The rest of the batch still applies.
    () => {
      ui.manageChildren(parent, [0], [], [], [], []);
      ui.manageChildren(parent, [], [], [], [], [7]);
      ui.manageChildren(stranger, [], [], [child], [0], []);
      ui.manageChildren(child, [], [], [parent], [0], []);
      ui.updateView(stranger, 'ZPRView', { height: 33 });
    },
    async () => report('afterMistakes', { parent: await call('measure', parent), stranger: await call('measure', stranger) }),
  );
});

// Three equal shares of 100 points land on the pixel grid of the screen's scale.
AppRegistry.registerComponent('PixelGrid', () => (props, rootTag) => {
  const row = Views.createView('ZPRView', rootTag, { flexDirection: 'row', height: 50 });
  const shares = [0, 1, 2].map(() => Views.createView('ZPRView', rootTag, { flex: 1 }));
  Views.setChildren(row, shares);
  Views.setChildren(rootTag, [row]);
});
