// Favourite folders, free of the DOM: entries as the settings key
// "favorites" keeps them (newest first), their defaults and lookups.

import { baseName, trimTrailingSeparators } from '../../lib/path.js';

export const DEFAULT_LABEL = 'Favorite';

// The folder's name (the last component, a trailing "/" ignored), or
// "Favorite" for "/".
export function defaultLabel(path) {
  return baseName(trimTrailingSeparators(path)) || DEFAULT_LABEL;
}

export function entryFor(path, now, label = '', note = '', createdAt = undefined) {
  return {
    path,
    label: label || defaultLabel(path),
    note,
    createdAt: createdAt || now.toISOString(),
  };
}

// The stored value made into entries: a text becomes an entry for that path,
// an object with a text "path" keeps its fields and gets defaults for the
// missing ones, anything else is dropped; a value that is no list gives none.
export function normalizeFavorites(value, now) {
  if (!Array.isArray(value)) return [];
  const out = [];
  for (const item of value) {
    if (typeof item === 'string') {
      out.push(entryFor(item, now));
    } else if (item && typeof item === 'object' && typeof item.path === 'string') {
      out.push({
        ...item,
        path: item.path,
        label: typeof item.label === 'string' && item.label ? item.label : defaultLabel(item.path),
        note: typeof item.note === 'string' ? item.note : '',
        createdAt: typeof item.createdAt === 'string' && item.createdAt ? item.createdAt : now.toISOString(),
      });
    }
  }
  return out;
}

// Entries match by exact text: case and trailing separators count.
export function indexOfPath(list, path) {
  return list.findIndex((f) => f.path === path);
}
