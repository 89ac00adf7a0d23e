// The browser cleaner's logic without the DOM: reading the listing, the
// emoji shown until an icon arrives, what the ticked boxes ask for, and the
// texts of the confirmation and the result.

const EMOJI = {
  'Google Chrome': '🌐', 'Microsoft Edge': '🌀', Safari: '🦅', Firefox: '🦊', Opera: '⭕', 'Opera GX': '🎮',
  CocCoc: '🌏', Brave: '🦁', Chromium: '⚙️', Vivaldi: '🎻', 'Yandex Browser': '🧲', 'Tor Browser': '🧅',
  'Internet Explorer': '🄸️', 'Epic Privacy Browser': '🔒', Waterfox: '🦊', 'Pale Moon': '🌙', Maxthon: '🧭',
  Arc: '🔶', 'Avast Secure Browser': '🛡️', 'AVG Secure Browser': '🛡️', Slimjet: '🚀',
};
const DEFAULT_EMOJI = '🌐';

export const emojiFor = (name) => (Object.hasOwn(EMOJI, name) ? EMOJI[name] : DEFAULT_EMOJI);

// The listing: the answer itself when it is a list, else its "data", else empty.
export function browsersFrom(answer) {
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer.data)) return answer.data;
  return [];
}

const list = (v) => (Array.isArray(v) ? v.map(String) : []);
const bytes = (v) => (Number(v) > 0 ? Number(v) : 0);

// The fields the panel reads, with missing ones filled in.
export function browserRow(b) {
  const cookieSize = bytes(b.cookie_size);
  const cacheSize = bytes(b.cache_size);
  return {
    name: String(b.name ?? ''),
    exe: typeof b.exe === 'string' ? b.exe : '',
    cookieSize,
    cacheSize,
    total: bytes(b.total_size) || cookieSize + cacheSize,
    cookiePaths: list(b.cookie_paths),
    cachePaths: list(b.cache_paths),
    profiles: list(b.profiles),
    // What each profile is called, beside its folder (which is what is sent).
    profileNames: list(b.profiles).map((p, i) => {
      const name = list(b.profile_names)[i];
      return typeof name === 'string' && name ? name : p;
    }),
    running: b.running === true,
  };
}

// The rows of a fresh listing, with every browser cleaned in this panel that
// the listing no longer holds (nothing left to measure) kept at its new size.
export function withCleaned(rows, cleaned) {
  const listed = new Set(rows.map((r) => r.name));
  const kept = [...cleaned.values()].filter((r) => !listed.has(r.name))
    .map((r) => ({ ...r, cookieSize: 0, cacheSize: 0, total: 0, cookiePaths: [], cachePaths: [], running: false }));
  return [...rows, ...kept];
}

// Every cookie path, then every cache path, one a line.
export const rowTooltip = (row) => [...row.cookiePaths, ...row.cachePaths].join('\n');

// What to clean, per browser in the order its first ticked box comes:
// ticks are [name, part] pairs in list order, part "cookies" or "cache".
export function cleaningPlan(ticks, profileOf) {
  const byName = new Map();
  for (const [name, part] of ticks) {
    if (!byName.has(name)) byName.set(name, { name, cookies: false, cache: false, profile: null });
    byName.get(name)[part === 'cookies' ? 'cookies' : 'cache'] = true;
  }
  const plan = [...byName.values()];
  for (const step of plan) {
    const chosen = profileOf(step.name);
    step.profile = typeof chosen === 'string' && chosen !== '' ? chosen : null;
  }
  return { plan, parts: ticks.length };
}

// The end of a clean: the result sentence, then each failure on a line of
// its own (a failure is a sentence of its own, not a list item of the result).
export function resultText(result, failures) {
  return [result, ...failures].join('\n');
}

// "freed" of a clean_browser answer; 0 when absent.
export function freedOf(answer) {
  const data = answer && typeof answer === 'object' && answer.data && typeof answer.data === 'object' ? answer.data : answer;
  return data && Number(data.freed) > 0 ? Number(data.freed) : 0;
}

// The failure an answer carries, or null for a success.
export function failureOf(answer) {
  if (answer && typeof answer === 'object' && answer.success === false) return String(answer.error ?? '');
  return null;
}
