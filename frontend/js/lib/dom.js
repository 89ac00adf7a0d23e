// Safe DOM building: outside data only ever goes in as text.

// Builds an element of document `doc` with a class and a text; outside data
// only ever goes in through textContent.
export function elementIn(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// Puts an icon from the icon cache into `iconEl`: a data URL as a 16 x 16
// image (never one that could leave the attribute), a short glyph as text.
export function showIcon(iconEl, icon) {
  if (typeof icon !== 'string') return;
  if (icon.startsWith('data:') && !icon.includes('"')) {
    const img = iconEl.ownerDocument.createElement('img');
    img.width = 16;
    img.height = 16;
    img.alt = '';
    img.src = icon;
    iconEl.replaceChildren(img);
  } else if (icon.length < 10) {
    iconEl.textContent = icon;
  }
}
