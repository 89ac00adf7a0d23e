#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and records its
# exit code, which the driver itself never reports.
"$VT_APP" "$@"
code=$?
echo "$code" > "$VT_EXIT_FILE"
exit "$code"
