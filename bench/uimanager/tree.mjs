// The benchmark's tree, shared by the engine's side and the browser's: 10 rows, each of 9
// columns, each of 10 cells (1,000 views), every view with a few style props (sizes, margins,
// padding, a background colour, a corner radius); then the update: a new background colour,
// width and margin for every ninth cell (100 views).
//
// A view is { id, style, children }; ids count from 0 in pre-order. Colours are 0xAARRGGBB
// numbers, as the engine takes them; cssStyle() turns a style into the browser's declarations.

export const kRows = 10;
export const kColumnsPerRow = 9;
export const kCellsPerColumn = 10;
export const kUpdateEvery = 9;

const palette = [0xff3b82f6, 0xffef4444, 0xff10b981, 0xfff59e0b, 0xff8b5cf6, 0xffec4899, 0xff14b8a6];

export function buildTree() {
  let nextId = 0;
  const view = (style, children = []) => ({ id: nextId++, style, children });
  const rows = [];
  for (let r = 0; r < kRows; r += 1) {
    const row = view({ flexDirection: 'row', height: 80, marginTop: 2, paddingLeft: 1, paddingRight: 1, backgroundColor: palette[r % palette.length], borderRadius: 4 });
    for (let c = 0; c < kColumnsPerRow; c += 1) {
      const column = view({ flexDirection: 'column', flexGrow: 1, marginLeft: 1, marginRight: 1, padding: 1, backgroundColor: palette[(r + c) % palette.length], borderRadius: 3 });
      for (let k = 0; k < kCellsPerColumn; k += 1) {
        column.children.push(view({ height: 6, width: 20 + ((r + c + k) % 5) * 4, marginBottom: 1, paddingTop: 1, backgroundColor: palette[(r + c + k + 1) % palette.length], borderRadius: 2 }));
      }
      row.children.push(column);
    }
    rows.push(row);
  }
  return rows;
}

// Every view in pre-order.
export function flatten(views) {
  const out = [];
  const walk = (v) => {
    out.push(v);
    v.children.forEach(walk);
  };
  views.forEach(walk);
  return out;
}

// The cells to change and their new style props.
export function updates(views) {
  const cells = flatten(views).filter((v) => v.children.length === 0);
  return cells.filter((_, i) => i % kUpdateEvery === 0).map((cell, i) => ({
    id: cell.id,
    style: { backgroundColor: palette[(i + 3) % palette.length], width: 40, marginBottom: 2 },
  }));
}

const cssNames = {
  flexDirection: 'flex-direction',
  flexGrow: 'flex-grow',
  height: 'height',
  width: 'width',
  marginTop: 'margin-top',
  marginBottom: 'margin-bottom',
  marginLeft: 'margin-left',
  marginRight: 'margin-right',
  padding: 'padding',
  paddingTop: 'padding-top',
  paddingLeft: 'padding-left',
  paddingRight: 'padding-right',
  backgroundColor: 'background-color',
  borderRadius: 'border-radius',
};

export function cssColor(argb) {
  const a = ((argb >>> 24) & 0xff) / 255;
  return `rgba(${(argb >>> 16) & 0xff}, ${(argb >>> 8) & 0xff}, ${argb & 0xff}, ${a})`;
}

// [property, value] pairs for element.style.setProperty.
export function cssStyle(style) {
  return Object.entries(style).map(([name, value]) => {
    const property = cssNames[name];
    if (!property) throw new Error(`no CSS name for ${name}`);
    if (name === 'backgroundColor') return [property, cssColor(value)];
    if (name === 'flexDirection' || name === 'flexGrow') return [property, String(value)];
    return [property, `${value}px`];
  });
}
