// The example application: a header, a few rows of text, and two buttons. A tap on a button gives it its
// next colour and adds one mark to its counter below it, so a new user sees touches reach the
// script and the script's changes reach the screen. Each tap is also told on the log
// ("pressed=<button>,<count>"), and the first layout as "ready=<root tag>".
import { AppRegistry, Text, Views, ZPREventEmitter } from 'zephra-kit';

const colours = {
  background: 0xfff4f5f7,
  header: 0xff1f3a5f,
  headerTitle: 0xffe8eef6,
  row: 0xffffffff,
  rowTitle: 0xff1f2933,
  rowBody: 0xff616e7c,
  buttonLabel: 0xffffffff,
  mark: 0xff1f3a5f,
};
// Each button steps through its own colours, one per tap.
const buttonColours = [
  [0xff2e7d32, 0xffc62828, 0xff1565c0, 0xffef6c00],
  [0xff6a1b9a, 0xff00838f, 0xfff9a825, 0xff4e342e],
];
const kMarksShown = 12;

function log(key, value) {
  console.log(`${key}=${value}`);
}

function buildScreen(rootTag) {
  const view = (style) => Views.createView('ZPRView', rootTag, style);
  const screen = view({ flex: 1, backgroundColor: colours.background });
  const header = view({ height: 96, paddingTop: 44, paddingHorizontal: 20, justifyContent: 'center', backgroundColor: colours.header });
  const title = Text.createText(rootTag, { height: 20, fontSize: 17, fontWeight: 'bold', color: colours.headerTitle }, 'Vantorel');
  Views.setChildren(header, [title]);

  // Rows of text on white cards: a title and one line under it, each of a fixed height so the
  // cards keep their place whatever the fonts.
  const rowTexts = [
    ['Welcome', 'Your script draws this screen.'],
    ['Touches', 'Tap a button below to count.'],
    ['Changes', 'Each tap repaints only what changed.'],
  ];
  const rows = rowTexts.map(([heading, body]) => {
    const row = view({ marginHorizontal: 16, marginTop: 12, padding: 14, borderRadius: 10, backgroundColor: colours.row });
    const first = Text.createText(rootTag, { height: 16, fontSize: 13, fontWeight: 'bold', numberOfLines: 1, color: colours.rowTitle }, heading);
    const second = Text.createText(rootTag, { height: 14, fontSize: 11, numberOfLines: 1, color: colours.rowBody }, body);
    Views.setChildren(row, [first, second]);
    return row;
  });

  const buttonRow = view({ flexDirection: 'row', justifyContent: 'space-around', marginTop: 28 });
  const buttons = buttonColours.map((palette, index) => {
    const column = view({ alignItems: 'center' });
    const button = view({ width: 150, height: 56, borderRadius: 12, backgroundColor: palette[0] });
    // The label sits in the button's lower left corner, clear of its middle.
    const label = Text.createText(rootTag, { position: 'absolute', left: 12, bottom: 6, fontSize: 12, color: colours.buttonLabel }, index === 0 ? 'Left' : 'Right');
    Views.setChildren(button, [label]);
    const counter = view({ flexDirection: 'row', flexWrap: 'wrap', width: 150, marginTop: 10, minHeight: 12 });
    Views.setChildren(column, [button, counter]);
    return { name: index === 0 ? 'left' : 'right', palette, column, button, counter, marks: [], count: 0 };
  });
  Views.setChildren(buttonRow, buttons.map((b) => b.column));
  Views.setChildren(screen, [header, ...rows, buttonRow]);
  Views.setChildren(rootTag, [screen]);
  return buttons;
}

function press(button) {
  button.count += 1;
  Views.updateView(button.button, { backgroundColor: button.palette[button.count % button.palette.length] });
  if (button.marks.length < kMarksShown) {
    const mark = Views.createView('ZPRView', Views.describe(button.counter).rootTag, {
      width: 8, height: 8, margin: 2, borderRadius: 4, backgroundColor: colours.mark,
    });
    button.marks.push(mark);
    Views.setChildren(button.counter, button.marks);
  }
  log('pressed', `${button.name},${button.count}`);
}

// The button a view belongs to: the view itself, or one of its ancestors.
function buttonOf(buttons, tag) {
  for (let current = tag; current != null; current = Views.describe(current)?.parent ?? null) {
    const found = buttons.find((b) => b.button === current);
    if (found) return found;
  }
  return null;
}

// A tap is a touch that starts on a button and ends (not cancelled).
function listenForTaps(buttons) {
  const started = new Map(); // touch identifier -> button
  ZPREventEmitter.addListener('topTouchStart', ({ touches, changedIndices }) => {
    for (const index of changedIndices) {
      const touch = touches[index];
      const button = buttonOf(buttons, touch.target);
      if (button) started.set(touch.identifier, button);
    }
  });
  const finish = (counts) => ({ touches, changedIndices }) => {
    for (const index of changedIndices) {
      const touch = touches[index];
      const button = started.get(touch.identifier);
      started.delete(touch.identifier);
      if (counts && button) press(button);
    }
  };
  ZPREventEmitter.addListener('topTouchEnd', finish(true));
  ZPREventEmitter.addListener('topTouchCancel', finish(false));
}

AppRegistry.registerComponent('Vantorel', () => (initialProps, rootTag) => {
  const buttons = buildScreen(rootTag);
  listenForTaps(buttons);
  setTimeout(() => log('ready', rootTag), 0);
});
