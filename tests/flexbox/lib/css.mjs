// Turns a layout case (the JSON document that zephra-layout reads) into HTML whose every div
// states every flexbox property, so that no browser default can differ from the engine's.
//
// A case is {width, height, direction, scale, root}; a node is {style, children}. The root is
// laid out as the sole item of a grid cell of the available size: a grid item stretches to its
// cell in both axes, which is how the engine sizes a root without its own width or height.
// An unbounded width becomes a max-content track, so the root takes its max-content size; an
// unbounded height is laid out in a block instead (see caseHtml).

const kEdgeFallbacks = {
  // physical edge -> [name for start-side lookups (filled per direction), then the fallbacks]
  top: ['Top', 'Vertical', ''],
  bottom: ['Bottom', 'Vertical', ''],
  left: ['Left', 'Horizontal', ''],
  right: ['Right', 'Horizontal', ''],
};

// Looks up the value of one physical edge for the family `prefix` ("margin", "padding") with
// start/end over left/right over horizontal/vertical over all.
export function edgeValue(style, prefix, edge, direction, suffix = '') {
  const inline = edge === 'left' || edge === 'right';
  if (inline) {
    const logical = (edge === 'left') === (direction === 'ltr') ? 'Start' : 'End';
    const v = style[prefix + logical + suffix];
    if (v !== undefined) return v;
  }
  for (const part of kEdgeFallbacks[edge]) {
    const v = style[prefix + part + suffix];
    if (v !== undefined) return v;
  }
  return undefined;
}

// Position offsets have no horizontal/vertical/all forms: start/end over left/right.
export function insetValue(style, edge, direction) {
  if (edge === 'left' || edge === 'right') {
    const logical = (edge === 'left') === (direction === 'ltr') ? 'start' : 'end';
    if (style[logical] !== undefined) return style[logical];
  }
  return style[edge];
}

// Border widths: start/end over left/right over all ("borderWidth").
export function borderValue(style, edge, direction) {
  if (edge === 'left' || edge === 'right') {
    const logical = (edge === 'left') === (direction === 'ltr') ? 'Start' : 'End';
    const v = style['border' + logical + 'Width'];
    if (v !== undefined) return v;
  }
  const cap = edge[0].toUpperCase() + edge.slice(1);
  const v = style['border' + cap + 'Width'];
  return v !== undefined ? v : style.borderWidth;
}

export function length(v, fallback) {
  if (v === undefined || v === null) return fallback;
  if (typeof v === 'number') return `${v}px`;
  return v; // "N%" or "auto"
}

// The engine's reading of flex, flexGrow, flexShrink and flexBasis.
export function flexFactors(style) {
  const flex = style.flex;
  const grow = style.flexGrow ?? (flex > 0 ? flex : 0);
  const shrink = style.flexShrink ?? (flex < 0 ? -flex : 0);
  let basis = style.flexBasis;
  if (basis === undefined || basis === 'auto') basis = flex > 0 ? 0 : 'auto';
  return { grow, shrink, basis };
}

export function resolveDirection(style, inherited) {
  return style.direction === 'ltr' || style.direction === 'rtl' ? style.direction : inherited;
}

// The full declaration list of one node; `direction` is the node's resolved direction.
export function declarations(style, direction) {
  const d = [];
  const add = (name, value) => d.push(`${name}:${value}`);
  add('display', style.display === 'none' ? 'none' : 'flex');
  add('box-sizing', 'border-box');
  add('direction', direction);
  add('position', style.position ?? 'relative');
  add('flex-direction', style.flexDirection ?? 'column');
  add('flex-wrap', style.flexWrap ?? 'nowrap');
  add('justify-content', style.justifyContent ?? 'flex-start');
  add('align-items', style.alignItems ?? 'stretch');
  add('align-self', style.alignSelf ?? 'auto');
  add('align-content', style.alignContent ?? 'flex-start');
  const { grow, shrink, basis } = flexFactors(style);
  add('flex-grow', grow);
  add('flex-shrink', shrink);
  add('flex-basis', length(basis, 'auto'));
  add('order', 0);
  add('width', length(style.width, 'auto'));
  add('height', length(style.height, 'auto'));
  add('min-width', length(style.minWidth, '0px'));
  add('min-height', length(style.minHeight, '0px'));
  add('max-width', length(style.maxWidth, 'none'));
  add('max-height', length(style.maxHeight, 'none'));
  add('aspect-ratio', style.aspectRatio !== undefined ? `${style.aspectRatio}` : 'auto');
  for (const edge of ['top', 'right', 'bottom', 'left']) {
    add(`margin-${edge}`, length(edgeValue(style, 'margin', edge, direction), '0px'));
    add(`padding-${edge}`, length(edgeValue(style, 'padding', edge, direction), '0px'));
    add(`border-${edge}-width`, length(borderValue(style, edge, direction), '0px'));
    add(edge, length(insetValue(style, edge, direction), 'auto'));
  }
  add('border-style', 'solid');
  add('row-gap', length(style.rowGap ?? style.gap, '0px'));
  add('column-gap', length(style.columnGap ?? style.gap, '0px'));
  const overflow = style.overflow ?? 'visible';
  add('overflow', overflow);
  // Scroll bars would take room from the content; the engine has none.
  if (overflow === 'scroll') add('scrollbar-width', 'none');
  return d.join(';');
}

function nodeHtml(node, inheritedDirection, extra) {
  const direction = resolveDirection(node.style ?? {}, inheritedDirection);
  const children = (node.children ?? []).map((c) => nodeHtml(c, direction, '')).join('');
  return `<div style="${declarations(node.style ?? {}, direction)}${extra}">${children}</div>`;
}

// The HTML of one case: a grid cell of the available size holding the root. The cell itself is
// always left-to-right so that the root sits at its left edge in both directions.
//
// With an unbounded height the cell is a block of the available width (max-content when that is
// unbounded too) in its own formatting context instead. A grid would stretch the root to the
// height of its max-content row and lay it out again with that height as a definite one, so its
// children's percentages, stretching and aspect ratios would follow a height the engine, laying
// out a root sized by its content, never has; and with both axes unbounded it would also size its
// column again once it knows the row's height (CSS Grid 12.1, step 3). A block-level root of auto
// width fills the block's width, as the engine's root fills the available width.
export function caseHtml(doc) {
  if (doc.height == null) {
    const w = doc.width == null ? 'max-content' : `${doc.width}px`;
    const block = 'display:flow-root;direction:ltr;position:relative;box-sizing:content-box;' +
      `width:${w};height:auto;margin:0 0 16px 0;padding:0;border:0`;
    return `<div class="case" style="${block}">${nodeHtml(doc.root, doc.direction ?? 'ltr', '')}</div>`;
  }
  const w = doc.width == null ? 'max-content' : `${doc.width}px`;
  const h = doc.height == null ? 'max-content' : `${doc.height}px`;
  const cell = `display:grid;direction:ltr;position:relative;box-sizing:content-box;` +
    `width:${w};height:${h};grid-template-columns:${w};grid-template-rows:${h};margin:0 0 16px 0;padding:0;border:0`;
  const root = nodeHtml(doc.root, doc.direction ?? 'ltr', ';justify-self:stretch;align-self:stretch');
  return `<div class="case" style="${cell}">${root}</div>`;
}

// A stand-alone page for one case, written next to a failure report so it can be opened.
export function casePage(doc) {
  return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>body{margin:0}</style></head>` +
    `<body>\n${caseHtml(doc)}\n</body></html>\n`;
}
