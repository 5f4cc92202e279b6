#!/usr/bin/env bash
# Notes the wall-clock time of exec, then becomes the program.
date +%s%N > "$TALVO_BENCH_EXEC_FILE"
exec "$TALVO_BENCH_BINARY" "$@"
