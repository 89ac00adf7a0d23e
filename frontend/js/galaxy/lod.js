// Galaxy view: the level-of-detail manager's record pool and cluster map.
import { GalaxyViewConfig as cfg } from './config.js';

function LODManager() {
  this.pool = [];
  var n = cfg.performance.objectPoolSize;
  for (var i = 0; i < n; i++) this.pool.push({});
  this.clusters = new Map();
}
// Groups bodies by position / merge radius; big groups get their mean colour.
LODManager.prototype.rebuildClusters = function (bodies) {
  var R = cfg.galaxy.clusterMergeRadius;
  var map = new Map();
  (bodies || []).forEach(function (b) {
    if (!b || !Array.isArray(b.position)) return;
    var key = b.position.map(function (v) { return Math.round(v / R); }).join(',');
    var g = map.get(key);
    if (!g) map.set(key, (g = { members: [], color: null }));
    g.members.push(b);
  });
  map.forEach(function (g) {
    if (g.members.length <= cfg.galaxy.clusterThreshold) return;
    var c = [0, 0, 0];
    g.members.forEach(function (m) { var k = m.color || [0, 0, 0]; c[0] += k[0]; c[1] += k[1]; c[2] += k[2]; });
    g.color = c.map(function (v) { return v / g.members.length; });
  });
  this.clusters = map;
  return map;
};
LODManager.prototype.dispose = function () { this.pool = []; this.clusters = new Map(); };

export { LODManager };
