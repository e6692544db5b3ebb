// Headless Chromium as the layout oracle: one browser, one page, many cases per page load.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export const kChromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch {
    throw new Error('playwright-core is missing: run `npm install` at the top of the source tree');
  }
}

export class Oracle {
  static async launch({ executable = process.env.CHROMIUM ?? '/usr/bin/chromium' } = {}) {
    if (!fs.existsSync(executable)) throw new Error(`Chromium not found at ${executable}`);
    const { chromium } = loadPlaywright();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flexbox-oracle-'));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: executable, headless: true, args: kChromiumArgs,
      viewport: { width: 1280, height: 800 },
    });
    const page = context.pages()[0] ?? await context.newPage();
    return new Oracle(context, page, profile);
  }

  constructor(context, page, profile) {
    this.context = context;
    this.page = page;
    this.profile = profile;
  }

  async close() {
    await this.context.close();
    fs.rmSync(this.profile, { recursive: true, force: true });
  }

  // Lays out the given case bodies (HTML fragments, each one `.case` cell holding a root) in one
  // page and returns, per case, the frame tree of its root: [left, top, width, height, children],
  // each box relative to its parent's border box (the root relative to its cell). Boxes that are
  // not displayed, and everything inside them, read as zero frames.
  async layout(fragments) {
    await this.page.setContent('<!DOCTYPE html><html><head><meta charset="utf-8">' +
      '<style>body{margin:0}</style></head><body>' + fragments.join('') + '</body></html>');
    return this.page.evaluate(() => {
      const read = (el, parentRect, hidden) => {
        hidden = hidden || getComputedStyle(el).display === 'none';
        const r = el.getBoundingClientRect();
        const frame = hidden ? [0, 0, 0, 0] : [r.left - parentRect.left, r.top - parentRect.top, r.width, r.height];
        frame.push(Array.from(el.children, (c) => read(c, r, hidden)));
        return frame;
      };
      return Array.from(document.body.children, (cell) => read(cell.firstElementChild, cell.getBoundingClientRect(), false));
    });
  }
}
