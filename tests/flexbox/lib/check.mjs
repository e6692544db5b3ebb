// Lays cases out in Chromium and in the engine and compares every box.

import { caseHtml } from './css.mjs';
import { compareFrames } from './compare.mjs';
import { mapPool, runEngine } from './engine.mjs';

export class Checker {
  constructor({ oracle, program, jobs, tolerance }) {
    this.oracle = oracle;
    this.program = program;
    this.jobs = jobs;
    this.tolerance = tolerance;
  }

  expected(docs) {
    return this.oracle.layout(docs.map(caseHtml));
  }

  // Resolves to one result per doc: {expected, actual, error, diffs, failed}.
  async check(docs, expected = null) {
    const [exp, act] = await Promise.all([
      expected ? Promise.resolve(expected) : this.expected(docs),
      mapPool(docs, this.jobs, (doc) => runEngine(this.program, doc)),
    ]);
    return docs.map((doc, i) => {
      const r = { expected: exp[i], actual: act[i].frame, error: act[i].error };
      r.diffs = r.error ? [] : compareFrames(r.expected, r.actual, this.tolerance);
      r.failed = Boolean(r.error) || r.diffs.length > 0;
      return r;
    });
  }
}
