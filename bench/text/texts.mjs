// The screen both sides lay out: 1,000 texts of about 40 characters in DejaVu Sans at 15 points,
// every fifth with a nested bold run and a coloured run inside it, half of them narrow enough to
// wrap onto two or three lines; and the 100 texts an update changes. Deterministic, so both sides
// and every round see the same screen.

const kWords = ['quick', 'brown', 'fox', 'jumps', 'over', 'the', 'lazy', 'dog', 'while', 'seven', 'wizards', 'hum', 'a', 'tune', 'near',
  'crisp', 'river', 'banks'];

function sentence(seed) {
  let text = '';
  let i = seed;
  while (text.length < 36) {
    text += (text ? ' ' : '') + kWords[i % kWords.length];
    i = (i * 7 + 3) % 1009;
  }
  return text;
}

// [{ id, width, runs: [{ text, style }] }]; a run's style is null for plain text.
export function buildTexts(count = 1000) {
  const texts = [];
  for (let id = 0; id < count; id += 1) {
    const words = sentence(id).split(' ');
    const width = id % 2 === 0 ? 390 : 110 + (id % 5) * 12;
    let runs;
    if (id % 5 === 0) {
      const cut = Math.max(1, Math.floor(words.length / 3));
      runs = [
        { text: `${words.slice(0, cut).join(' ')} `, style: null },
        { text: words.slice(cut, 2 * cut).join(' '), style: { fontWeight: 'bold' }, nested: { text: ' and', style: { color: 0xff2060c0 } } },
        { text: ` ${words.slice(2 * cut).join(' ')}`, style: null },
      ];
    } else {
      runs = [{ text: words.join(' '), style: null }];
    }
    texts.push({ id, width, runs });
  }
  return texts;
}

// Every tenth text gets a new first run.
export function updates(texts) {
  return texts.filter((t) => t.id % 10 === 3).map((t) => ({ id: t.id, text: `${sentence(t.id + 500)} (changed)` }));
}

export const kFontSize = 15;
export const kFontFamily = 'DejaVu Sans';
