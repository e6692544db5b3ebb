// The engine's half of the benchmark: "UIManagerBench" builds the shared tree under its root in
// one batch, then in a later batch changes the same 100 views; a round ends by removing the tree.
// The last call of each measured batch is the probe's synchronous "markBatchEnd", so the probe
// times from there to the end of the mounting step on the main thread.
import { AppRegistry, NativeModules, Views } from 'zephra-kit';
import { buildTree, updates } from './tree.mjs';

const kRounds = 1 + 15; // the first round starts cold and is reported on its own

function mountTree(rootTag, views) {
  const tags = new Map();
  const create = (v) => {
    const tag = Views.createView('ZPRView', rootTag, v.style);
    tags.set(v.id, tag);
    v.children.forEach(create);
    if (v.children.length) Views.setChildren(tag, v.children.map((c) => tags.get(c.id)));
  };
  views.forEach(create);
  Views.setChildren(rootTag, views.map((v) => tags.get(v.id)));
  return tags;
}

AppRegistry.registerComponent('UIManagerBench', () => (initialProps, rootTag) => {
  const probe = NativeModules.MountingProbe;
  const views = buildTree();
  const change = updates(views);
  let round = 0;
  let tags = null;
  // Each step is its own batch: a timer callback is one call from the engine.
  const steps = [
    () => {
      tags = mountTree(rootTag, views);
      probe.markBatchEnd('mount');
    },
    () => {
      for (const u of change) Views.updateView(tags.get(u.id), u.style);
      probe.markBatchEnd('update');
    },
    () => {
      Views.manageChildren(rootTag, { removeAt: views.map((_, i) => i) });
      round += 1;
    },
  ];
  let step = 0;
  const next = () => {
    steps[step]();
    step = (step + 1) % steps.length;
    if (round < kRounds) setTimeout(next, 30);
    else probe.report();
  };
  setTimeout(next, 30);
});
