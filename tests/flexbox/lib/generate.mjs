// Random layout trees, one family of features per group. Tree `index` of group `group` under
// seed `seed` is always the same tree, so any single failure can be replayed alone.

export class Random {
  constructor(...parts) {
    // FNV-1a over the parts, then mulberry32.
    let h = 0x811c9dc5;
    for (const ch of parts.join('/')) {
      h ^= ch.charCodeAt(0);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    this.state = h;
  }

  next() {
    let t = (this.state = (this.state + 0x6d2b79f5) >>> 0);
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }

  chance(p) { return this.next() < p; }
  int(lo, hi) { return lo + Math.floor(this.next() * (hi - lo + 1)); }
  pick(list) { return list[Math.floor(this.next() * list.length)]; }
}

const kDirections = ['row', 'column', 'row-reverse', 'column-reverse'];
const kJustify = ['flex-start', 'center', 'flex-end', 'space-between', 'space-around', 'space-evenly'];
const kAlignItems = ['flex-start', 'center', 'flex-end', 'stretch'];
const kAlignSelf = ['auto', 'flex-start', 'center', 'flex-end', 'stretch'];
const kAlignContent = ['flex-start', 'center', 'flex-end', 'stretch', 'space-between', 'space-around', 'space-evenly'];

// Features each group turns on; `base` (sizes, flex factors, alignment, padding, border and
// margins in points) is in every group.
export const kGroups = {
  single: {},
  wrap: { wrap: true },
  absolute: { absolute: true },
  'min-max': { minMax: true },
  percent: { percent: true },
  'margin-auto': { marginAuto: true },
  'aspect-ratio': { aspectRatio: true },
  gap: { gap: true, wrap: true },
  rtl: { rtl: true, wrap: true },
  'display-none': { displayNone: true },
  mixed: {
    wrap: true, absolute: true, minMax: true, percent: true, marginAuto: true, aspectRatio: true,
    gap: true, rtl: true, displayNone: true, extras: true,
  },
};

class Generator {
  constructor(random, features) {
    this.r = random;
    this.f = features;
    this.nodes = 0;
    this.maxNodes = random.int(4, 24);
  }

  // A length in points, sometimes with a half point; occasionally a percentage.
  size(lo, hi, percentChance = 0.35) {
    const r = this.r;
    if (this.f.percent && r.chance(percentChance)) return `${r.pick([10, 20, 25, 30, 33, 50, 60, 75, 100])}%`;
    const v = r.int(lo, hi);
    return r.chance(0.15) ? v + 0.5 : v;
  }

  edge(lo, hi) {
    const r = this.r;
    if (this.f.percent && r.chance(0.25)) return `${r.pick([5, 10, 15, 20])}%`;
    return r.int(lo, hi);
  }

  // Sets one family of edges ("margin", "padding") through a random mix of its edge forms.
  edges(style, prefix, lo, hi, allowAuto) {
    const r = this.r;
    const forms = ['', 'Horizontal', 'Vertical', 'Top', 'Bottom', 'Left', 'Right'];
    if (this.f.rtl) forms.push('Start', 'End', 'Start', 'End');
    const count = r.int(1, 3);
    for (let i = 0; i < count; i++) {
      const form = r.pick(forms);
      style[prefix + form] = allowAuto && r.chance(0.5) ? 'auto' : this.edge(lo, hi);
    }
  }

  borders(style) {
    const r = this.r;
    const forms = ['borderWidth', 'borderTopWidth', 'borderBottomWidth', 'borderLeftWidth', 'borderRightWidth'];
    if (this.f.rtl) forms.push('borderStartWidth', 'borderEndWidth');
    const count = r.int(1, 2);
    for (let i = 0; i < count; i++) style[r.pick(forms)] = r.int(1, 8);
  }

  container(style) {
    const r = this.r, f = this.f;
    if (r.chance(0.75)) style.flexDirection = f.rtl ? r.pick(['row', 'row-reverse', 'row', ...kDirections]) : r.pick(kDirections);
    if (r.chance(0.5)) style.justifyContent = r.pick(kJustify);
    if (r.chance(0.5)) style.alignItems = r.pick(kAlignItems);
    if (f.wrap && r.chance(0.6)) style.flexWrap = r.pick(['wrap', 'wrap', 'wrap-reverse', 'nowrap']);
    if (f.wrap && r.chance(0.5)) style.alignContent = r.pick(kAlignContent);
    if (f.gap && r.chance(0.7)) {
      const which = r.pick(['gap', 'rowGap', 'columnGap', 'both']);
      if (which === 'both') {
        style.rowGap = r.int(0, 20);
        style.columnGap = r.int(0, 20);
      } else {
        style[which] = r.int(0, 25);
      }
      if (r.chance(0.2)) style.gap = r.int(0, 10);
    }
    if (f.rtl && r.chance(0.12)) style.direction = r.pick(['ltr', 'rtl', 'inherit']);
  }

  item(style) {
    const r = this.r, f = this.f;
    if (r.chance(0.25)) style.alignSelf = r.pick(kAlignSelf);
    if (f.extras && r.chance(0.15)) {
      style.flex = r.pick([1, 2, 0.5, -1]);
    } else {
      if (r.chance(0.35)) style.flexGrow = r.pick([0, 1, 1, 2, 0.5, 3]);
      if (r.chance(0.35)) style.flexShrink = r.pick([0, 1, 1, 2, 0.5]);
      if (r.chance(0.3)) style.flexBasis = r.chance(0.25) ? 'auto' : this.size(0, 150, 0.4);
    }
    if (f.absolute && r.chance(0.25)) {
      style.position = 'absolute';
      const insets = f.rtl ? ['top', 'bottom', 'left', 'right', 'start', 'end'] : ['top', 'bottom', 'left', 'right'];
      const count = r.int(0, 3);
      for (let i = 0; i < count; i++) style[r.pick(insets)] = this.size(-10, 60, 0.3);
    } else if (f.extras && r.chance(0.1)) {
      // Relative offsets on one side of each axis; both sides of an axis is an over-constrained case.
      style[r.pick(['top', 'bottom'])] = this.size(-20, 20, 0.2);
      style[r.pick(['left', 'right'])] = this.size(-20, 20, 0.2);
    }
    if (f.marginAuto && r.chance(0.45)) this.edges(style, 'margin', 0, 20, true);
    if (f.displayNone && r.chance(0.18)) style.display = 'none';
  }

  box(style, isRoot) {
    const r = this.r, f = this.f;
    if (r.chance(isRoot ? 0.3 : 0.4)) style.width = this.size(0, 220);
    if (r.chance(isRoot ? 0.3 : 0.4)) style.height = this.size(0, 220);
    if (f.minMax) {
      if (r.chance(0.25)) style.minWidth = this.size(0, 150, 0.3);
      if (r.chance(0.25)) style.minHeight = this.size(0, 150, 0.3);
      if (!isRoot && r.chance(0.25)) style.maxWidth = this.size(0, 200, 0.3);
      if (!isRoot && r.chance(0.25)) style.maxHeight = this.size(0, 200, 0.3);
    }
    if (f.aspectRatio && !isRoot && r.chance(0.35)) style.aspectRatio = r.pick([0.25, 0.5, 1, 1, 1.5, 2, 3]);
    if (r.chance(0.3)) this.edges(style, 'padding', 0, 15, false);
    if (r.chance(0.2)) this.borders(style);
    if (!isRoot && r.chance(0.3)) this.edges(style, 'margin', f.extras ? -5 : 0, 15, false);
    if (f.extras && r.chance(0.1)) style.overflow = r.pick(['hidden', 'scroll', 'visible']);
  }

  node(depth, isRoot) {
    const r = this.r;
    this.nodes++;
    const style = {};
    const hasChildren = isRoot || (depth < 4 && r.chance(0.45 - depth * 0.08));
    if (hasChildren || r.chance(0.2)) this.container(style);
    if (!isRoot) this.item(style);
    this.box(style, isRoot);
    const children = [];
    if (hasChildren) {
      const want = r.int(isRoot ? 1 : 1, 6);
      for (let i = 0; i < want && this.nodes < this.maxNodes; i++) children.push(this.node(depth + 1, false));
    }
    return { style, children };
  }
}

// Strips percentages from a root whose available size is unbounded in that axis: a percentage
// of an indefinite size is cyclic in CSS and the engine treats it as auto, so it tests nothing.
function settleRoot(doc) {
  const s = doc.root.style;
  const isPercent = (v) => typeof v === 'string' && v.endsWith('%');
  for (const k of Object.keys(s)) {
    if (isPercent(s[k]) && (doc.width == null || doc.height == null)) delete s[k];
  }
}

export function generateCase(seed, group, index) {
  const features = kGroups[group];
  if (!features) throw new Error(`unknown group "${group}"`);
  const r = new Random(seed, group, index);
  const g = new Generator(r, features);
  // Unbounded available sizes only where no percentage could refer to them.
  const unbounded = features.percent ? 0 : 0.12;
  const width = r.chance(unbounded) ? null : r.pick([400, 300, 250, 200, 500, 123.5, 360]);
  const height = r.chance(unbounded) ? null : r.pick([300, 400, 200, 150, 600, 250.5]);
  const direction = features.rtl ? (r.chance(0.7) ? 'rtl' : 'ltr') : 'ltr';
  const doc = { width, height, direction, scale: 0, root: g.node(0, true) };
  settleRoot(doc);
  return doc;
}
