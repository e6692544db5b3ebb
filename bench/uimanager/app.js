// The engine's half of the benchmark: "UIManagerBench" builds the shared tree under its root in
// one batch, then in a later batch changes the same 100 views; a round ends by removing the tree.
// Each measured batch ends with the probe's marks (see ZPRMountingProbe.h), which time it from the
// end of the script's work to the end of its mounting step on the main thread. The first round
// starts cold and is reported on its own; the others are warm, like the browser's rounds. The
// initial property "rounds" sets how many rounds run in all (fewer for a run under a profiler).
import { AppRegistry, NativeModules, Views } from 'zephra-kit';
import { buildTree, flatten, updates } from './tree.mjs';

const kRounds = 1 + 21;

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

// Marks made so far; each batch below makes one.
let marksMade = 0;

// Resolves once the mark just armed has been mounted. armMount reaches the probe on the shadow
// queue behind the batch's own calls, so right after it pendingCount() may still read 0 and the
// next batch would start while this one is being laid out (and be charged for it). A mark is
// done once results() lists it.
function mounted(probe) {
  marksMade += 1;
  return new Promise((resolve) => {
    const poll = () => (probe.results().length >= marksMade ? resolve() : setTimeout(poll, 2));
    poll();
  });
}

const nextBatch = () => new Promise((resolve) => setTimeout(resolve, 5));

AppRegistry.registerComponent('UIManagerBench', () => (initialProps, rootTag) => {
  const probe = NativeModules.MountingProbe;
  const views = buildTree();
  const change = updates(views);
  const heapGrowth = []; // bytes the allocator holds after a mount beyond what it held before
  const rounds = Number.isInteger(initialProps?.rounds) && initialProps.rounds > 0 ? initialProps.rounds : kRounds;
  (async () => {
    for (let round = 0; round < rounds; round += 1) {
      await nextBatch();
      const heapBefore = probe.heapBytes();
      const tags = mountTree(rootTag, views);
      probe.markScriptEnd('mount');
      probe.armMount('mount');
      await mounted(probe);
      heapGrowth.push(probe.heapBytes() - heapBefore);

      await nextBatch();
      for (const u of change) Views.updateView(tags.get(u.id), u.style);
      probe.markScriptEnd('update');
      probe.armMount('update');
      await mounted(probe);

      await nextBatch();
      Views.manageChildren(rootTag, { removeAt: views.map((_, i) => i) });
      probe.markScriptEnd('remove');
      probe.armMount('remove');
      await mounted(probe);
    }
    console.log(`bench=${JSON.stringify({ results: probe.results(), heapGrowth, views: flatten(views).length })}`);
  })().catch((error) => console.error(`bench failed: ${error.message}`));
});
