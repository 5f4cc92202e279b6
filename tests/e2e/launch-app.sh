#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and keeps its process id and
# exit code where the test can read them.
"$TALVO_E2E_BINARY" "$@" &
pid=$!
[ -n "${TALVO_E2E_EXIT_FILE:-}" ] && echo "$pid" > "$TALVO_E2E_EXIT_FILE.pid"
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT
wait "$pid"
code=$?
[ -n "${TALVO_E2E_EXIT_FILE:-}" ] && echo "$code" > "$TALVO_E2E_EXIT_FILE"
exit "$code"
