// Galaxy view: a scan result becomes a scene (the data mapper), the file
// kinds, sizes to radii, and the fixed demo scene.
import { GalaxyViewConfig as cfg, DEMO_SEED, hslToHex, lastPart, makeRandom, makeTexts, mix, parseColor, typeColor } from './config.js';

var GROUPS = {
  code: 'js ts jsx tsx py java cpp c h hpp rs go rb php swift kt scala vue svelte',
  docs: 'md txt pdf doc docx xls xlsx ppt pptx rtf odt csv json xml yaml yml toml ini cfg',
  media: 'jpg jpeg png gif svg webp ico bmp tiff psd ai mp4 avi mkv mov wmv flv webm mp3 wav flac ogg wma aac m4a',
  archive: 'zip rar 7z tar gz bz2 xz iso',
  executable: 'exe dll msi bin app deb appimage',
};
// Every kind a file is sorted into, with the key of its name in the page's tables.
export var KIND_KEYS = {
  code: 'galaxy.kind_code', docs: 'galaxy.kind_docs', media: 'galaxy.kind_media', archive: 'galaxy.kind_archive',
  executable: 'galaxy.kind_executable', other: 'galaxy.kind_other',
};
var EXT_GROUP = {};
Object.keys(GROUPS).forEach(function (g) { GROUPS[g].split(' ').forEach(function (e) { EXT_GROUP[e] = g; }); });

export function getFileType(name) {
  var s = String(name == null ? '' : name);
  var dot = s.lastIndexOf('.');
  if (dot < 0) return 'other';
  return EXT_GROUP[s.slice(dot + 1).toLowerCase()] || 'other';
}

// A nebula's name: "{type} nebula" of its kind in the page's language, its
// first letter raised as a name's is.
function nebulaName(texts, group) {
  var text = texts.tr('galaxy.hover_nebula', { type: texts.tr(KIND_KEYS[group] || KIND_KEYS.other) });
  return text.charAt(0).toLocaleUpperCase() + text.slice(1);
}

export function sizeToRadius(size, min, max, ref) {
  var lo = min === undefined ? 1 : min;
  var hi = max === undefined ? 25 : max;
  var s = Number(size);
  if (!(s > 0)) return lo;
  var r = ref > 0 ? ref : 1e12;
  var t = Math.min(Math.pow(s / r, 0.45), 1);
  return lo + t * (hi - lo);
}

// The root star's label: the scanned folder's last name, "/" for the
// file-system root, "?" without a path.
export function driveLabel(path) {
  var s = String(path == null ? '' : path);
  if (!s) return '?';
  var name = lastPart(s);
  if (name) return name;
  return s.charAt(0) === '/' ? '/' : s;
}

function entryPath(row) {
  if (typeof row === 'string') return row;
  if (row && typeof row.path === 'string') return row.path;
  throw new Error('top file row without a path');
}
function entrySize(row) {
  var n = row && typeof row === 'object' ? Number(row.size) : 0;
  return Number.isFinite(n) && n > 0 ? n : 0;
}
// Folder of a path ("/" separators only); null when it has none.
function folderOf(path) {
  var parts = path.split('/');
  if (parts.length < 2) return null;
  var folder = parts.slice(0, -1).join('/');
  return folder === '' ? '/' : folder;
}
function folderSums(list) {
  var sums = new Map();
  for (var i = 0; i < list.length; i++) {
    var folder = folderOf(entryPath(list[i]));
    if (folder === null) continue;
    sums.set(folder, (sums.get(folder) || 0) + entrySize(list[i]));
  }
  return sums;
}
var CODE_MARKS = ['.js', '.ts', '.py', '.cpp', '.rs', '.go'];

// `options`: random draws, the clock, and the view's texts (the names the
// view gives bodies are in the page's language).
function DataMapper(options) {
  this.random = (options && options.random) || Math.random;
  this.texts = (options && options.texts) || makeTexts();
  this.now = (options && options.now) || function () { return Date.now(); };
  this.clear();
}
DataMapper.prototype.clear = function () {
  this.stars = []; this.planets = []; this.moons = []; this.blackHoles = []; this.nebulae = [];
  this.particleClouds = []; this.comets = []; this.diamonds = []; this.satellites = [];
  this.galaxyObjects = [];
  this.currentScanPath = '';
  this.largestFile = null;
  this.maxRefSize = 0;
};
DataMapper.prototype.getObjectById = function (id) {
  for (var i = 0; i < this.galaxyObjects.length; i++) if (this.galaxyObjects[i].id === id) return this.galaxyObjects[i];
  return null;
};

DataMapper.prototype.mapData = function (scanData, stats, topFiles) {
  var rnd = this.random, texts = this.texts;
  var now = this.now();
  var gc = cfg.galaxy;
  this.clear();
  if (!scanData && !stats) return this.galaxyObjects;
  var sd = scanData || {};
  var st = stats || {};
  var files = Array.isArray(topFiles) ? topFiles : [];
  var path = typeof sd.scanPath === 'string' ? sd.scanPath : (typeof st.scanPath === 'string' ? st.scanPath : '');
  var totalFiles = Number(sd.totalFiles != null ? sd.totalFiles : st.total_files) || 0;
  var totalSize = Number(sd.totalSize != null ? sd.totalSize : st.total_size) || 0;
  this.currentScanPath = path;
  var maxRef = 0;
  for (var i = 0; i < files.length; i++) maxRef = Math.max(maxRef, entrySize(files[i]));
  this.maxRefSize = maxRef > 0 ? maxRef : totalSize;
  var label = driveLabel(path);

  var rootScale = sizeToRadius(totalSize, 5, 20);
  var star = {
    type: 'star', id: 'star-root', name: label, path: path, isSSD: true, position: [0, 0, 0], scale: rootScale,
    color: parseColor(cfg.palettes.normal.starSSD), glow: Math.min(totalSize / 100000000000, 1), alpha: 1,
    data: { totalFiles: totalFiles, totalSize: totalSize, driveName: label }, lodLevel: 0,
  };
  if (!path) delete star.path;
  this.stars.push(star);
  if (totalFiles > 100000) {
    this.stars.push({
      type: 'star', id: 'star-cluster', name: texts.tr('galaxy.cluster'), position: [80, 10, 40], scale: rootScale * 0.4,
      color: parseColor(cfg.palettes.normal.starNAS), glow: 0.5, alpha: 0.7,
      data: { totalFiles: Math.floor(totalFiles * 0.3), isCluster: true }, lodLevel: 0,
    });
  }

  // Folder planets from the unfiltered list.
  var folderList = Array.isArray(st.top_files) ? st.top_files : (Array.isArray(sd.topFiles) ? sd.topFiles : []);
  var sums = folderSums(folderList);
  var largestSum = 0;
  sums.forEach(function (v) { largestSum = Math.max(largestSum, v); });
  var ref = Math.max(largestSum, this.maxRefSize || 1);
  var p = 0;
  var self = this;
  sums.forEach(function (sum, folder) {
    if (p >= 15) return;
    var name = lastPart(folder) || folder;
    var angle = p / 15 * Math.PI * 2;
    var R = 30 + (sum > 0 ? Math.log10(sum) : 0) * 0.15 * 40 + 30 * p;
    var lower = name.toLowerCase();
    var group = CODE_MARKS.some(function (m) { return lower.indexOf(m) >= 0; }) ? 'code' : getFileType(name);
    var y = (rnd() - 0.5) * 16;
    self.planets.push({
      type: 'planet', id: 'planet-' + p, name: name, path: folder,
      position: [Math.cos(angle) * R, y, Math.sin(angle) * R], scale: sizeToRadius(sum, 9, 58, ref),
      color: typeColor(group, p), glow: 0.3 + rnd() * 0.4, alpha: 1, orbitRadius: R, orbitAngle: angle,
      orbitSpeed: 30 / (R + 1) * 0.001, rotationSpeed: 0.0005 + rnd() * 0.002, pulsePhase: rnd() * Math.PI * 2,
      data: { size: sum, files: Math.floor(sum / 50000), path: folder }, lodLevel: 0,
    });
    p++;
  });
  if (this.planets.length === 0) {
    for (var s = 0; s < 5; s++) {
      var a = s / 5 * Math.PI * 2, rr = 30 + 28 * s;
      this.planets.push({
        type: 'planet', id: 'planet-' + s, name: texts.tr('galaxy.placeholder_folder', { n: texts.count(s + 1) }),
        position: [Math.cos(a) * rr, (rnd() - 0.5) * 12, Math.sin(a) * rr], scale: 2 + rnd() * 5,
        color: [0.3 + rnd() * 0.4, 0.3 + rnd() * 0.4, 0.5 + rnd() * 0.4], glow: 0.3, alpha: 1,
        orbitRadius: rr, orbitAngle: a, orbitSpeed: 0.0005 + rnd() * 0.001, rotationSpeed: 0.001,
        pulsePhase: rnd() * 6.28, data: { size: 50000000 + rnd() * 1000000000, files: 100 + Math.floor(rnd() * 5000) },
        lodLevel: 0,
      });
    }
  }

  // File planets on a golden-angle spiral.
  var N = Math.min(files.length, 500);
  for (var h = 0; h < N; h++) {
    var fp = entryPath(files[h]);
    var size = entrySize(files[h]);
    var fname = lastPart(fp);
    var fgroup = getFileType(fname);
    var ang = h * Math.PI * (3 - Math.sqrt(5)) + rnd() * 0.2;
    var b = 60 + 340 * Math.sqrt((h + 0.5) / N) + rnd() * 12;
    this.planets.push({
      type: 'planet', id: 'file-planet-' + h, name: fname, path: fp,
      position: [Math.cos(ang) * b, (rnd() - 0.5) * 30, Math.sin(ang) * b],
      scale: sizeToRadius(size, 1.5, 14, this.maxRefSize), color: typeColor(fgroup, h), glow: 0.3, alpha: 0.9,
      orbitRadius: b, orbitAngle: ang, orbitSpeed: 0.0002 + rnd() * 0.0003, hasRing: false,
      data: { size: size, type: fgroup, path: fp }, lodLevel: 0,
    });
  }

  // Black holes from very large folders (the unfiltered list).
  var bh = 0;
  var threshold = cfg.liveScan.blackHoleFormThreshold;
  sums.forEach(function (sum, folder) {
    if (bh >= 3 || !(sum > threshold)) return;
    var a2 = rnd() * Math.PI * 2, rad = 100 + rnd() * 200;
    self.blackHoles.push({
      type: 'blackHole', id: 'blackhole-' + bh, name: lastPart(folder) || folder, path: folder,
      position: [Math.cos(a2) * rad, (rnd() - 0.5) * 20, Math.sin(a2) * rad],
      scale: 8 + sizeToRadius(sum, 5, 20, self.maxRefSize), color: [0, 0, 0], glow: 0.8, alpha: 0.9,
      eventHorizon: true, gravitationalLensing: true, rotationSpeed: 0.0003, data: { size: sum, path: folder }, lodLevel: 0,
    });
    bh++;
  });

  // Nebulae of dominant kinds.
  var counts = new Map([['code', 0], ['docs', 0], ['media', 0], ['archive', 0], ['other', 0]]);
  for (var k = 0; k < N; k++) {
    var grp = getFileType(lastPart(entryPath(files[k])));
    counts.set(grp, (counts.get(grp) || 0) + 1);
  }
  var T = 0;
  counts.forEach(function (c) { T += c; });
  if (T === 0) T = 1;
  var nb = 0;
  counts.forEach(function (count, group) {
    if (!(count > T * 0.1)) return;
    var a3 = rnd() * Math.PI * 2, rad3 = 150 + rnd() * 100;
    self.nebulae.push({
      type: 'nebula', id: 'nebula-' + nb, name: nebulaName(texts, group),
      position: [Math.cos(a3) * rad3, (rnd() - 0.5) * 15, Math.sin(a3) * rad3], scale: 20 + count / T * 60,
      color: typeColor(group, nb), glow: 0.4, alpha: 0.15, density: count / T, dominantType: group,
      data: { fileCount: count, type: group }, lodLevel: 1,
    });
    nb++;
  });

  if (totalFiles >= 100) {
    var clouds = Math.min(Math.floor(totalFiles / 5000), 10);
    for (var c = 0; c < clouds; c++) {
      var a4 = rnd() * Math.PI * 2, rad4 = 50 + rnd() * 300;
      this.particleClouds.push({
        type: 'particleCloud', id: 'pcloud-' + c,
        position: [Math.cos(a4) * rad4, (rnd() - 0.5) * 30, Math.sin(a4) * rad4], scale: 5 + rnd() * 15,
        color: [0.4, 0.4, 0.6], glow: 0.15, alpha: 0.2, density: 0.5 + rnd() * 0.5,
        data: { particleCount: 1000 + Math.floor(rnd() * 5000) }, lodLevel: 2,
      });
    }
  }

  for (var d = 0; d < Math.min(files.length, 10); d++) {
    var cp = entryPath(files[d]);
    var a5 = rnd() * Math.PI * 2, rad5 = 30 + rnd() * 200;
    var pos = [Math.cos(a5) * rad5, (rnd() - 0.5) * 20, Math.sin(a5) * rad5];
    var sc = 0.5 + rnd() * 1.5;
    var tail = 10 + rnd() * 30;
    this.comets.push({
      type: 'comet', id: 'comet-' + d, name: lastPart(cp), path: cp, position: pos, scale: sc, color: [1, 1, 1],
      glow: 0.6, alpha: 1, tailLength: tail, lifetime: cfg.animation.cometLifetime, birthTime: now,
      velocity: [(rnd() - 0.5) * 0.5, (rnd() - 0.5) * 0.3, (rnd() - 0.5) * 0.5], data: { path: cp }, lodLevel: 0,
    });
  }

  if (files.length > 0) {
    var lp = entryPath(files[0]);
    this.largestFile = { name: lastPart(lp), path: lp, size: entrySize(files[0]) };
    this.diamonds.push({
      type: 'diamond', id: 'diamond-largest', name: this.largestFile.name, path: lp, position: [0, 35, 0], scale: 2,
      color: parseColor(cfg.palettes.normal.diamond), glow: 0.9, alpha: 1, shimmer: true,
      data: { size: this.largestFile.size, path: lp }, lodLevel: 0,
    });
  }

  if (scanData) {
    for (var q = 0; q < 3; q++) {
      var a6 = q / 3 * Math.PI * 2;
      this.satellites.push({
        type: 'satellite', id: 'sat-' + q, name: texts.tr('galaxy.satellite_link', { n: texts.count(q + 1) }),
        position: [Math.cos(a6) * 15, 5 + 3 * q, Math.sin(a6) * 15], scale: 0.8, color: [0.6, 0.6, 0.8], glow: 0.3,
        alpha: 0.8, orbitRadius: 15, orbitAngle: a6, orbitSpeed: 0.005, data: { target: 'shortcut' }, lodLevel: 0,
      });
    }
  }

  this.galaxyObjects = [].concat(this.stars, this.planets, this.moons, this.blackHoles, this.nebulae,
    this.particleClouds, this.comets, this.diamonds, this.satellites);
  var ranked = this.planets.slice().sort(function (x, y) { return y.scale - x.scale; });
  ranked.forEach(function (pl, idx) { pl.showOrbit = idx < 8; });
  return this.galaxyObjects;
};

// Java-style signed 32-bit text hash.
function textHash(s) {
  var h = 0;
  for (var i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) | 0;
  return h;
}

// A body for a file met during a live scan: a moon of the planet its
// folder hashes to, or a meteor while the scene has no planet.
DataMapper.prototype.createLiveObject = function (path, size) {
  var rnd = this.random;
  var p = String(path == null ? '' : path);
  var name = lastPart(p);
  var group = getFileType(name);
  var folder = p.split('/').slice(0, -1).join('/');
  var now = this.now();
  if (this.planets.length === 0) {
    return {
      type: 'meteor', name: name, path: p,
      position: [(rnd() - 0.5) * 400, (rnd() - 0.5) * 200, (rnd() - 0.5) * 400 - 200], scale: 0.3 + rnd() * 0.5,
      color: [1, 0.8, 0.3], alpha: 0.8, velocity: [0, 0, 2 + rnd() * 3], lifetime: 3000 + rnd() * 2000,
      birthTime: now, data: { path: p, size: size },
    };
  }
  var planet = this.planets[Math.abs(textHash(folder)) % Math.max(this.planets.length, 1)];
  var angle = rnd() * Math.PI * 2;
  var r = 3 + size * cfg.galaxy.moonOrbitScale;
  var pos = [planet.position[0] + Math.cos(angle) * r, planet.position[1] + (rnd() - 0.5) * 2,
    planet.position[2] + Math.sin(angle) * r];
  var i = Math.floor(rnd() * 1000);
  var color = parseColor(hslToHex(((i + 1) * 0.618033988749895 + 0.3) % 1, 0.4 + 0.2 * Math.sin(0.5 * i),
    0.5 + 0.15 * Math.sin(0.7 * i)));
  return {
    type: 'moon', name: name, path: p, position: pos, scale: sizeToRadius(size, 1.5, 14, this.maxRefSize),
    color: color, glow: 0.3, alpha: 0.9, sparkle: true, parentId: planet.id, parentPosition: planet.position.slice(),
    orbitRadius: r, orbitAngle: angle, orbitSpeed: 0.003 + rnd() * 0.004, data: { size: size, type: group, path: p },
    liveSpawned: true, birthTime: now,
  };
};

var DEMO_NAMES = ['Downloads', 'Documents', 'Media', 'Projects', 'Photos', 'Music', 'Archive', 'Games', 'Backups'];
var DEMO_COLORS = [[0.27, 0.86, 1], [1, 0.4, 0.67], [0.4, 1, 0.53], [1, 0.67, 0.27], [0.47, 0.62, 1],
  [0.86, 0.5, 1], [0.3, 0.9, 0.8], [1, 0.85, 0.35], [0.65, 0.72, 0.85]];
export const DEMO_STATS = { total_files: 184320, total_dirs: 9214, total_size: 4200000000000 };

// The fixed demo scene; `now` stamps the comets' birth.
// `texts`: the view's texts, for the names of the demo's stand-in bodies.
export function buildDemoScene(now, texts) {
  var tr = (texts || makeTexts()).tr;
  var draw = makeRandom(DEMO_SEED);
  var t = typeof now === 'number' ? now : Date.now();
  var TWO_PI = Math.PI * 2;
  var out = [{
    type: 'star', id: 'demo-star', name: 'Vantorel Prime', position: [0, 0, 0], scale: 20, color: [1, 0.86, 0.45],
    glow: 0.85, alpha: 1, active: true, data: { totalFiles: 184320, totalSize: 4200000000000 },
  }];
  var m = 1;
  for (var y = 0; y < 9; y++) {
    var r = 70 + 46 * y + draw() * 18;
    var planet = {
      type: 'planet', id: 'demo-p' + y, name: DEMO_NAMES[y], color: DEMO_COLORS[y], position: [r, 0, 0],
      orbitRadius: r, alpha: 1, active: true,
    };
    planet.scale = 7 + draw() * 15;
    planet.glow = 0.3 + draw() * 0.3;
    planet.orbitAngle = draw() * TWO_PI;
    planet.orbitSpeed = 0.00042 - 0.00003 * y;
    planet.pulsePhase = draw() * TWO_PI;
    planet.rotationSpeed = 0.0008 + draw() * 0.0014;
    planet.showOrbit = y % 3 === 0;
    planet.data = { files: 400 + Math.floor(draw() * 24000), size: r * 4000000000 };
    out.push(planet);
    var moons = 1 + Math.floor(draw() * 3);
    for (var k = 0; k < moons; k++) {
      var moon = {
        type: 'moon', id: 'demo-m' + y + '-' + k, name: 'file-' + (m++) + '.dat', position: [r + 14, 0, 0],
        alpha: 1, active: true, parentPosition: planet.position,
      };
      moon.scale = 1.6 + draw() * 3.4;
      moon.color = mix(planet.color, [1, 1, 1], 0.25 + draw() * 0.3);
      moon.orbitRadius = planet.scale * (1.9 + 0.9 * k) + 6;
      moon.orbitAngle = draw() * TWO_PI;
      moon.orbitSpeed = 0.0022 + draw() * 0.003;
      moon.sparkle = draw() > 0.45;
      moon.data = { size: Math.floor(draw() * 800000000) };
      out.push(moon);
    }
  }
  out.push({
    type: 'blackHole', id: 'demo-bh', name: 'node_modules', position: [560, 4, -120], scale: 13, color: [0, 0, 0],
    alpha: 1, active: true, rotationSpeed: 0.0004, data: { size: 96000000000 },
  });
  var NEB = [[[-420, 30, -260], [1, 0.35, 0.6], 150, 0.4], [[300, -40, 420], [0.3, 0.75, 1], 175, 0.34],
    [[-180, 55, 480], [0.62, 0.4, 1], 120, 0.3]];
  NEB.forEach(function (n, i) {
    out.push({ type: 'nebula', id: 'demo-neb' + i, name: tr('galaxy.demo_dust'), position: n[0], color: n[1], scale: n[2], alpha: n[3], active: true });
  });
  out.push({
    type: 'diamond', id: 'demo-dup', name: 'duplicate.zip', position: [150, 35, 90], scale: 9, color: [0.4, 1, 1],
    alpha: 1, active: true, shimmer: true, data: { size: 3400000000 },
  });
  for (var c = 0; c < 2; c++) {
    out.push({
      type: 'comet', id: 'demo-comet' + c, name: tr('galaxy.demo_temp'), position: [-500 + 900 * c, 60 - 110 * c, -200 + 460 * c],
      velocity: [0.7 - 1.5 * c, -0.12 + 0.2 * c, 0.5 - 0.9 * c], scale: 3.4, color: [0.85, 0.92, 1], tailLength: 26,
      birthTime: t, lifetime: 600000, alpha: 1, active: true,
    });
  }
  out.push({
    type: 'satellite', id: 'demo-sat', name: tr('galaxy.demo_backup'), position: [96, 0, 0], scale: 2.6, color: [0.7, 0.75, 1],
    alpha: 0.9, active: true, orbitRadius: 96, orbitAngle: 0.4, orbitSpeed: 0.004,
  });
  return out;
}

export { DataMapper };
