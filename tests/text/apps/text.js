// Text applications for the end-to-end tests; each reports what it learns as "key=JSON" lines.
import { AppRegistry, Text, Views } from 'zephra-kit';

function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

// A white root with a red "Hello" at 24 points, placed away from the corner.
AppRegistry.registerComponent('RedHello', () => (props, rootTag) => {
  const fill = Views.createView('ZPRView', rootTag, { flex: 1, backgroundColor: 0xffffffff });
  const hello = Text.createText(rootTag, { position: 'absolute', left: 40, top: 30, fontSize: 24, color: 0xffff0000 }, 'Hello');
  Views.setChildren(fill, [hello]);
  Views.setChildren(rootTag, [fill]);
  report('hello', hello);
});

// A paragraph 200 points wide that wraps; its lines are reported.
AppRegistry.registerComponent('Paragraph', () => (props, rootTag) => {
  const column = Views.createView('ZPRView', rootTag, { flex: 1, alignItems: 'flex-start', backgroundColor: 0xffffffff });
  const paragraph = Text.createText(
    rootTag,
    { width: 200, fontSize: 15, onTextLayout: (event) => report('lines', event.nativeEvent.lines) },
    ['A paragraph that is long enough to wrap onto several lines ', { props: { fontWeight: 'bold' }, children: 'with a bold run' }, ' inside it.'],
  );
  Views.setChildren(column, [paragraph]);
  Views.setChildren(rootTag, [column]);
  report('paragraph', paragraph);
});

// Accents and emoji (two UTF-16 units each, one with a skin tone), narrow enough to break beside them.
const kEmojiText = 'Café 😀😀 déjà vu 👍🏽 naïve résumé 😀 fin';
AppRegistry.registerComponent('Emoji', () => (props, rootTag) => {
  const column = Views.createView('ZPRView', rootTag, { flex: 1, alignItems: 'flex-start' });
  const text = Text.createText(rootTag, { width: 70, fontSize: 15, onTextLayout: (event) => report('lines', event.nativeEvent.lines.map((line) => line.text)) }, [
    'Café 😀',
    { props: { color: 0xff0000ff }, children: '😀 déjà' },
    ' vu 👍🏽 naïve résumé 😀 fin',
  ]);
  Views.setChildren(column, [text]);
  Views.setChildren(rootTag, [column]);
  report('expected', kEmojiText);
});
