#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and keeps its exit code
# where the test can read it.
"$TALVO_E2E_BINARY" "$@"
code=$?
[ -n "${TALVO_E2E_EXIT_FILE:-}" ] && echo "$code" > "$TALVO_E2E_EXIT_FILE"
exit "$code"
