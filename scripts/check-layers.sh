#!/usr/bin/env bash
# Fails on any #include that breaks the layers of src/, judged on what the
# compiler resolved in a build (the debug build unless --build DIR is given):
# the "May use:" / "Must not use:" lines of each layer's CMakeLists.txt, the
# floors (platform, core, ipc, engines/acts, the other engines, sessions,
# cmds, app, shell: nothing uses a higher one), engines including neither
# sessions/ nor ipc/ nor JSON, one engine area including another but
# engines/acts (the one module that acts on entries), GTK/WebKit outside shell/, GLib/GIO
# outside platform/, decoder/ and shell/, OS headers outside platform/ and
# decoder/; nothing of the program uses decoder/ (the picture decoder, a
# program of its own), and neither vantorel nor vantorel-driver links its
# library. The same rules judge
# each layer library's links (CMake's target graph, followed through every
# target it reaches), the symbols it takes from another layer library (nm)
# and the namespaces of other layers its files name; an #include of a macro
# is refused. The page's modules (frontend/js, or --page
# DIR) keep to floors of their own, lowest first: lib/, host/, i18n/, ui/,
# the views (panels/, tree/, diagram/, scan/, galaxy/), tools/, app/, main.js;
# no module imports one on a higher floor. Run it after a build (the page
# part alone, --only page, needs none).
# Usage: scripts/check-layers.sh [--build DIR] [--src DIR] [--built-only]
#          [--only includes|links|page] [--graph DOT] [--libs DIR] [--page DIR] [-v]
#   -v prints the counts of includes, links, symbol uses and page imports between layers.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec node "$top/scripts/check-layers.mjs" "$@"
