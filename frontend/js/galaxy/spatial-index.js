// Galaxy view: an octree of the scene's bodies.

var MAX_BODIES = 8;
var MAX_DEPTH = 12;

function OctreeNode(center, half, depth) {
  this.center = center;
  this.half = half;
  this.depth = depth || 0;
  this.bodies = [];
  this.children = null;
}
OctreeNode.prototype.childIndex = function (p) {
  return (p[0] >= this.center[0] ? 1 : 0) | (p[1] >= this.center[1] ? 2 : 0) | (p[2] >= this.center[2] ? 4 : 0);
};
OctreeNode.prototype.insert = function (body) {
  if (this.children) { this.children[this.childIndex(body.position)].insert(body); return; }
  this.bodies.push(body);
  if (this.bodies.length > MAX_BODIES && this.depth < MAX_DEPTH) this.split();
};
OctreeNode.prototype.split = function () {
  var h = this.half / 2;
  this.children = [];
  for (var i = 0; i < 8; i++) {
    var c = [this.center[0] + (i & 1 ? h : -h), this.center[1] + (i & 2 ? h : -h), this.center[2] + (i & 4 ? h : -h)];
    this.children.push(new OctreeNode(c, h, this.depth + 1));
  }
  var moved = this.bodies;
  this.bodies = [];
  for (var j = 0; j < moved.length; j++) this.children[this.childIndex(moved[j].position)].insert(moved[j]);
};
OctreeNode.prototype.overlaps = function (min, max) {
  for (var a = 0; a < 3; a++) {
    if (this.center[a] + this.half < min[a] || this.center[a] - this.half > max[a]) return false;
  }
  return true;
};
OctreeNode.prototype.count = function () {
  var n = 1;
  if (this.children) for (var i = 0; i < 8; i++) n += this.children[i].count();
  return n;
};

function SpatialIndex(size) {
  this.size = size > 0 ? size : 10000;
  this.clear();
}
SpatialIndex.prototype.clear = function () {
  this.root = new OctreeNode([0, 0, 0], this.size, 0);
  this.count = 0;
};
// Bodies outside the root cube land in the nearest octant.
SpatialIndex.prototype.insert = function (body) {
  if (!body || !Array.isArray(body.position)) return;
  this.root.insert(body);
  this.count++;
};
SpatialIndex.prototype.queryBox = function (min, max) {
  var out = [];
  (function walk(node) {
    if (!node.overlaps(min, max)) return;
    if (node.children) { for (var i = 0; i < 8; i++) walk(node.children[i]); return; }
    for (var j = 0; j < node.bodies.length; j++) out.push(node.bodies[j]);
  })(this.root);
  return out;
};
// planes: [a, b, c, d] each; a node wholly behind any plane is skipped.
SpatialIndex.prototype.queryFrustum = function (planes) {
  var out = [];
  (function walk(node) {
    for (var p = 0; p < planes.length; p++) {
      var q = planes[p];
      if (q[0] * node.center[0] + q[1] * node.center[1] + q[2] * node.center[2] + q[3] < -1.732 * node.half) return;
    }
    if (node.children) { for (var i = 0; i < 8; i++) walk(node.children[i]); return; }
    for (var j = 0; j < node.bodies.length; j++) out.push(node.bodies[j]);
  })(this.root);
  return out;
};
SpatialIndex.prototype.queryRadius = function (center, radius) {
  var min = [center[0] - radius, center[1] - radius, center[2] - radius];
  var max = [center[0] + radius, center[1] + radius, center[2] + radius];
  return this.queryBox(min, max).filter(function (b) {
    var dx = b.position[0] - center[0], dy = b.position[1] - center[1], dz = b.position[2] - center[2];
    return dx * dx + dy * dy + dz * dz <= radius * radius;
  });
};
SpatialIndex.prototype.getStats = function () { return { objects: this.count, nodes: this.root.count() }; };

export { SpatialIndex };

export { OctreeNode };
