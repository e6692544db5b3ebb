// The engine's half of the text benchmark: "TextBench" builds the 1,000 texts under its root in one
// batch, then in a later batch changes the first run of 100 of them; a round ends by removing
// them. Each measured batch is timed by the mounting probe (bench/uimanager/ZPRMountingProbe.h)
// from the end of the script's work to the end of its mounting step on the main thread.
import { AppRegistry, NativeModules, Text, Views } from 'zephra-kit';
import { buildTexts, kFontFamily, kFontSize, updates } from './texts.mjs';

const kRounds = 1 + 21;

function content(runs) {
  return runs.map((run) => {
    if (!run.style) return run.text;
    const children = [run.text];
    if (run.nested) children.push({ props: run.nested.style, children: run.nested.text });
    return { props: run.style, children };
  });
}

function mountTexts(rootTag, texts) {
  const tags = new Map();
  const column = Views.createView('ZPRView', rootTag, { flex: 1, alignItems: 'flex-start' });
  for (const t of texts) tags.set(t.id, Text.createText(rootTag, { width: t.width, fontSize: kFontSize, fontFamily: kFontFamily }, content(t.runs)));
  Views.setChildren(column, texts.map((t) => tags.get(t.id)));
  Views.setChildren(rootTag, [column]);
  return tags;
}

// Marks made so far; each batch below makes one.
let marksMade = 0;

// armMount reaches the probe on the shadow queue behind the batch's own calls, so right after it
// pendingCount() may still read 0 and the next batch would start while this one is being laid
// out (and be charged for it). A mark is done once results() lists it.
function mounted(probe) {
  marksMade += 1;
  return new Promise((resolve) => {
    const poll = () => (probe.results().length >= marksMade ? resolve() : setTimeout(poll, 2));
    poll();
  });
}

const nextBatch = () => new Promise((resolve) => setTimeout(resolve, 5));

AppRegistry.registerComponent('TextBench', () => (initialProps, rootTag) => {
  const probe = NativeModules.MountingProbe;
  const texts = buildTexts();
  const change = updates(texts);
  (async () => {
    for (let round = 0; round < kRounds; round += 1) {
      await nextBatch();
      const tags = mountTexts(rootTag, texts);
      probe.markScriptEnd('mount');
      probe.armMount('mount');
      await mounted(probe);

      await nextBatch();
      for (const u of change) {
        const [firstRun] = Views.describe(tags.get(u.id)).children;
        Views.updateView(firstRun, { text: u.text });
      }
      probe.markScriptEnd('update');
      probe.armMount('update');
      await mounted(probe);

      await nextBatch();
      Views.manageChildren(rootTag, { removeAt: [0] });
      probe.markScriptEnd('remove');
      probe.armMount('remove');
      await mounted(probe);
    }
    console.log(`bench=${JSON.stringify({ results: probe.results(), texts: texts.length })}`);
  })().catch((error) => console.error(`bench failed: ${error.message}`));
});
