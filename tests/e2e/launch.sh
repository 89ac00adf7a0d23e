#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and records its
# exit code, which the driver itself never reports.
# WebDriver carries arguments as text only: a test that needs one in bytes
# that are not UTF-8 passes the word @VT_ARG_HEX@ and gives the bytes in hex
# in VT_ARG_HEX; the word is replaced by those bytes here.
args=()
for a in "$@"; do
  if [ "$a" = "@VT_ARG_HEX@" ]; then
    # The "/" guards a trailing line break from the command substitution.
    a="$(printf '%s' "$VT_ARG_HEX" | xxd -r -p; printf /)"
    a="${a%/}"
  fi
  args+=("$a")
done
"$VT_APP" "${args[@]}"
code=$?
echo "$code" > "$VT_EXIT_FILE"
exit "$code"
