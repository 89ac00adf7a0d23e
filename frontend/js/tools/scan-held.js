// Whether the page holds a scan for the tools to work on: the loader was
// prepared for a scan with nodes (it holds none before the first scan and
// after a scan is cleared). Tools that search or export the scan ask this
// first, so they never answer about, or save, an empty tree.
export function hasScan(loader) {
  if (!loader) return false;
  return (Number(loader.totalNodes) || 0) > 0 || (Array.isArray(loader.allNodes) && loader.allNodes.length > 0);
}
