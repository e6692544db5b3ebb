// The browser's half of the text benchmark: the same 1,000 texts as spans in divs of the same
// widths and font in headless Chromium (create, append, force layout), then the same 100 first
// runs changed (force layout). Times come from performance.now() inside the page (coarsened to
// about 0.1 ms), so each figure is a median of many rounds.

import { Oracle } from '../../tests/flexbox/lib/browser.mjs';
import { buildTexts, kFontFamily, kFontSize, updates } from './texts.mjs';

export async function timeChromium({ rounds = 21, warmup = 5, width = 390, height = 844 } = {}) {
  const texts = buildTexts();
  const change = updates(texts);
  const oracle = await Oracle.launch();
  try {
    const css = `body{margin:0}.c{display:flex;flex-direction:column;align-items:flex-start}` +
      `.t{font-family:'${kFontFamily}';font-size:${kFontSize}px;line-height:normal;flex-shrink:0;overflow-wrap:break-word}`;
    await oracle.page.setContent(`<!DOCTYPE html><html><head><style>${css}</style></head><body></body></html>`);
    return await oracle.page.evaluate(
      ({ texts, change, rounds, warmup, width, height }) => {
        const hex = (argb) => `#${(argb & 0xffffff).toString(16).padStart(6, '0')}`;
        const mount = [];
        const update = [];
        for (let round = 0; round < warmup + rounds; round += 1) {
          const firstRuns = new Map();
          const t0 = performance.now();
          const root = document.createElement('div');
          root.className = 'c';
          root.style.width = `${width}px`;
          root.style.height = `${height}px`;
          for (const t of texts) {
            const div = document.createElement('div');
            div.className = 't';
            div.style.width = `${t.width}px`;
            t.runs.forEach((run, index) => {
              const span = document.createElement('span');
              span.textContent = run.text;
              if (run.style?.fontWeight) span.style.fontWeight = run.style.fontWeight;
              if (run.nested) {
                const inner = document.createElement('span');
                inner.textContent = run.nested.text;
                inner.style.color = hex(run.nested.style.color);
                span.appendChild(inner);
              }
              if (index === 0) firstRuns.set(t.id, span);
              div.appendChild(span);
            });
            root.appendChild(div);
          }
          document.body.appendChild(root);
          void root.offsetHeight;
          const t1 = performance.now();
          for (const u of change) firstRuns.get(u.id).textContent = u.text;
          void root.offsetHeight;
          const t2 = performance.now();
          root.remove();
          if (round >= warmup) {
            mount.push(t1 - t0);
            update.push(t2 - t1);
          }
        }
        return { mount, update };
      },
      { texts, change, rounds, warmup, width, height },
    );
  } finally {
    await oracle.close();
  }
}
