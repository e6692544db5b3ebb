// Reads a fixture page of the shared flexbox folder in Chromium and turns its tree into a
// zephra-layout case with every web default written out (row, shrink 1, normal alignment as
// stretch), or into the reasons it cannot be one.

// The size of the page's window; a fixture root is positioned against it.
export const kViewport = { width: 1280, height: 800 };

// Runs in the page. For one body class ("border-box ltr"), returns the tree under #test-root:
// inline longhands, computed direction, text, the border box relative to the parent's border
// box, and whether the box moves when every automatic minimum size is replaced by 0.
export function readFixtureInPage(bodyClass) {
  document.body.className = bodyClass;
  const root = document.getElementById('test-root');
  const all = [root, ...root.querySelectorAll('*')];
  const frames = () => {
    const out = new Map();
    for (const e of all) {
      const r = e.getBoundingClientRect();
      const p = e.parentElement.getBoundingClientRect();
      out.set(e, [r.left - p.left, r.top - p.top, r.width, r.height]);
    }
    return out;
  };
  const before = frames();
  const saved = all.map((e) => e.getAttribute('style'));
  for (const e of all) {
    if (!e.style.minWidth) e.style.minWidth = '0px';
    if (!e.style.minHeight) e.style.minHeight = '0px';
  }
  const after = frames();
  all.forEach((e, i) => (saved[i] === null ? e.removeAttribute('style') : e.setAttribute('style', saved[i])));
  const read = (e, hidden) => {
    hidden = hidden || getComputedStyle(e).display === 'none';
    const style = {};
    for (let i = 0; i < e.style.length; i++) style[e.style[i]] = e.style.getPropertyValue(e.style[i]);
    const text = Array.from(e.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data).join('');
    const moved = before.get(e).some((v, i) => Math.abs(v - after.get(e)[i]) > 0.01);
    return {
      style, text, moved,
      direction: getComputedStyle(e).direction,
      frame: hidden ? [0, 0, 0, 0] : before.get(e),
      children: Array.from(e.children, (c) => read(c, hidden)),
    };
  };
  return { tree: read(root, false), inViewport: root.parentElement.classList.contains('viewport') };
}

const kIgnored = /^(background|border-.*-(color|style)$|border-image|color$)/;
const kZeroWidthSpace = '\u200b';

class Translation {
  constructor() {
    this.reasons = new Set();
    this.usesBaseline = false;
    this.hasText = false;
  }

  exclude(reason) {
    this.reasons.add(reason);
  }

  length(value, what) {
    let m = /^(-?[\d.]+(?:e[+-]?\d+)?)px$/.exec(value);
    if (m) return Number(m[1]);
    m = /^(-?[\d.]+)%$/.exec(value);
    if (m) return `${m[1]}%`;
    if (value === 'auto') return 'auto';
    this.exclude(/content|stretch/.test(value) ? 'intrinsic sizing keywords' : `unsupported ${what} "${value}"`);
    return undefined;
  }

  // Keywords with writing-mode meaning become flex-relative ones; `reverse` tells whether the
  // axis runs against the writing mode (row-reverse, column-reverse, or wrap-reverse for the
  // cross axis).
  alignment(value, reverse, what) {
    if (value.startsWith('safe ')) {
      this.exclude('safe alignment');
      return undefined;
    }
    if (value.startsWith('unsafe ')) value = value.slice(7);
    if (value === 'baseline') {
      this.usesBaseline = true;
      return value;
    }
    if (value.endsWith(' baseline')) {
      this.exclude('first/last baseline keywords');
      return undefined;
    }
    if (value === 'start') return reverse ? 'flex-end' : 'flex-start';
    if (value === 'end') return reverse ? 'flex-start' : 'flex-end';
    if (value === 'normal') return what === 'justify-content' ? 'flex-start' : 'stretch';
    return value;
  }
}

// Turns a read tree into a case for one direction; returns {doc} or {reasons}.
export function translateFixture(read, direction) {
  const t = new Translation();
  t.direction = direction;
  if (read.inViewport) t.exclude('root inside a sizing wrapper (available size that is not the root\'s)');
  const root = translateNode(t, read.tree, null, true);
  const doc = { width: null, height: null, direction, scale: 0, root };
  // A root is sized against the page window; percentages on it need that window as its
  // available size, which the engine only matches when the root's own size is given.
  const s = root.style;
  const isPercent = (v) => typeof v === 'string' && v.endsWith('%');
  const horizontal = ['width', 'minWidth', 'maxWidth', 'marginLeft', 'marginRight', 'marginTop', 'marginBottom',
    'paddingLeft', 'paddingRight', 'paddingTop', 'paddingBottom'];
  const vertical = ['height', 'minHeight', 'maxHeight'];
  if (horizontal.some((k) => isPercent(s[k]))) {
    if (s.width === undefined) t.exclude('percentages on a root of content width');
    doc.width = kViewport.width;
  }
  if (vertical.some((k) => isPercent(s[k]))) {
    if (s.height === undefined) t.exclude('percentages on a root of content height');
    doc.height = kViewport.height;
  }
  if (['top', 'left', 'right', 'bottom'].some((k) => s[k] !== undefined)) t.exclude('offsets on the root');
  // A measured leaf has a size but no baseline of its own, unlike a line of text.
  if (t.usesBaseline && t.hasText) t.exclude('baselines of text');
  if (t.reasons.size) return { reasons: [...t.reasons] };
  return { doc };
}

const kPassThrough = {
  'flex-grow': 'flexGrow', 'flex-shrink': 'flexShrink',
  'row-gap': 'rowGap', 'column-gap': 'columnGap',
};
const kLengths = {
  width: 'width', height: 'height', 'min-width': 'minWidth', 'min-height': 'minHeight',
  'max-width': 'maxWidth', 'max-height': 'maxHeight', 'flex-basis': 'flexBasis',
  top: 'top', left: 'left', right: 'right', bottom: 'bottom',
  'margin-top': 'marginTop', 'margin-left': 'marginLeft', 'margin-right': 'marginRight', 'margin-bottom': 'marginBottom',
  'margin-inline-start': 'marginStart', 'margin-inline-end': 'marginEnd',
  'padding-top': 'paddingTop', 'padding-left': 'paddingLeft', 'padding-right': 'paddingRight', 'padding-bottom': 'paddingBottom',
  'border-top-width': 'borderTopWidth', 'border-left-width': 'borderLeftWidth',
  'border-right-width': 'borderRightWidth', 'border-bottom-width': 'borderBottomWidth',
};

function translateNode(t, read, parent, isRoot) {
  const css = read.style;
  const style = {};
  // The web's defaults, written out where the engine's differ.
  const flexDirection = css['flex-direction'] ?? 'row';
  const wrap = css['flex-wrap'] ?? 'nowrap';
  style.flexDirection = flexDirection;
  if (!isRoot) style.flexShrink = 1;
  style.alignItems = 'stretch';
  style.alignContent = 'stretch';
  const mainReverse = flexDirection.endsWith('-reverse');
  const crossReverse = wrap === 'wrap-reverse';
  const parentCrossReverse = parent?.crossReverse ?? false;

  for (const [name, value] of Object.entries(css)) {
    if (kIgnored.test(name)) continue;
    if (name in kPassThrough) {
      if (/%$/.test(value)) t.exclude('percentage gaps');
      else if (name.endsWith('gap') && value === 'normal') continue;
      else style[kPassThrough[name]] = name.endsWith('gap') ? t.length(value, name) : Number(value);
      continue;
    }
    if (name in kLengths) {
      const v = t.length(value, name);
      if (v === undefined) continue;
      const key = kLengths[name];
      if (v === 'auto' && !key.startsWith('margin') && key !== 'flexBasis') continue; // the default
      if (key.startsWith('border') && typeof v !== 'number') t.exclude(`border width "${value}"`);
      style[key] = v;
      continue;
    }
    switch (name) {
      case 'display':
        if (value === 'none') style.display = 'none';
        else if (value !== 'flex') t.exclude(`display: ${value}`);
        break;
      case 'position':
        if (value === 'absolute' || value === 'relative') style.position = value;
        else t.exclude(`position: ${value}`);
        break;
      case 'box-sizing':
        if (value !== 'border-box') t.exclude('content-box sizing');
        break;
      case 'direction':
        break; // read from the computed direction below
      case 'flex-direction':
        break;
      case 'flex-wrap':
        if (['nowrap', 'wrap', 'wrap-reverse'].includes(value)) style.flexWrap = value;
        else t.exclude('balanced wrapping');
        break;
      case 'flex-line-count':
        t.exclude('balanced wrapping');
        break;
      case 'justify-content': {
        const v = t.alignment(value, mainReverse, name);
        if (v) style.justifyContent = v;
        break;
      }
      case 'align-items': {
        let v = value;
        if (v === 'self-start' || v === 'self-end') v = v.slice(5);
        v = t.alignment(v, crossReverse, name);
        if (v) style.alignItems = v;
        break;
      }
      case 'align-content': {
        const v = t.alignment(value, crossReverse, name);
        if (v) style.alignContent = v;
        break;
      }
      case 'align-self': {
        let v = value === 'auto' && parent?.selfAlign ? parent.selfAlign : value;
        // self-start and self-end follow the item's own direction, which only matters on the
        // inline (horizontal) cross axis of a column container.
        if (v === 'self-start' || v === 'self-end') {
          const flipped = parent && parent.column && read.direction !== parent.direction;
          v = (v === 'self-start') !== Boolean(flipped) ? 'start' : 'end';
        }
        v = t.alignment(v, parentCrossReverse, name);
        if (v) style.alignSelf = v;
        break;
      }
      case 'aspect-ratio': {
        const m = /^([\d.]+)\s*(?:\/\s*([\d.]+))?$/.exec(value);
        if (m) style.aspectRatio = Number(m[1]) / Number(m[2] ?? 1);
        else t.exclude(`aspect-ratio "${value}"`);
        break;
      }
      case 'overflow-x':
      case 'overflow-y': {
        const other = css[name === 'overflow-x' ? 'overflow-y' : 'overflow-x'];
        if (other !== value) t.exclude('different overflow per axis');
        else if (value === 'scroll' || value === 'auto') t.exclude('scroll bars (they take room in the page)');
        else style.overflow = value;
        break;
      }
      default:
        t.exclude(/^grid/.test(name) ? 'display: grid' : `property ${name}`);
    }
  }
  // The page's stylesheet sets a direction on every element, so a direction set inline on one
  // node does not reach its children; the engine inherits, so write every change of direction.
  const inherited = parent ? parent.direction : t.direction;
  if (read.direction !== inherited) style.direction = read.direction;
  // align-items: self-start/self-end on the parent resolves per item, by the item's direction.
  if (!('align-self' in css) && parent?.selfAlign) {
    const flipped = parent.column && read.direction !== parent.direction;
    const v = t.alignment((parent.selfAlign === 'self-start') !== flipped ? 'start' : 'end', parentCrossReverse, 'align-self');
    if (v) style.alignSelf = v;
  }
  if (read.moved) t.exclude('automatic minimum size');
  const node = { style, children: [] };
  const text = read.text.replace(/[\n\t ]+/g, ' ').trim();
  if (text) {
    if (read.children.length) t.exclude('text beside elements');
    else if (text.includes(kZeroWidthSpace) || text.includes(' ')) t.exclude('text that wraps');
    else node.measure = { width: 10 * [...text].length, height: 10 };
    t.hasText = true;
  }
  const selfAlign = ['self-start', 'self-end'].includes(css['align-items']) ? css['align-items'] : null;
  const self = { column: flexDirection.startsWith('column'), direction: read.direction, crossReverse, selfAlign };
  node.children = read.children.map((c) => translateNode(t, c, self, false));
  return node;
}

// The expected frame tree in the oracle's nested-array form.
export function expectedFrames(read) {
  return [...read.frame, read.children.map(expectedFrames)];
}
