// The galaxy view's namespace: every member of its modules, as the page and
// the view's plug-ins reach them through window.GalaxyView.
export * from './config.js';
export * from './spatial-index.js';
export * from './data-mapper.js';
export * from './animation.js';
export * from './effects.js';
export * from './visuals.js';
export * from './interaction.js';
export * from './lod.js';
export * from './timeline.js';
export * from './live-scan.js';
export * from './insights.js';
export * from './plugin-api.js';
export * from './camera.js';
export * from './galaxy-view.js';
