#!/usr/bin/env bash
# Start-up of the production program beside a peer editor, as a user sees it: the
# keylatency tool watches each start from outside the program in its own Xvfb, with fresh
# folders, and notes the first mapped window, the first non-blank frame (a frame of more
# than three colours: a window painted in one background colour is still blank) and the
# memory of the whole process tree 5 s after the start. Starts
# alternate between Talvo and the peer, so that both meet the same load on a shared machine;
# compare the ratios rather than the seconds.
#
# Needs: apt-get install -y xvfb python3-xlib python3-numpy ghostwriter
# Usage: bench/startup/against-peer.sh [starts] [case]
#   starts  starts of each program (default 5)
#   case    nodoc | small | medium | large: the document each opens (default nodoc)
# The keylatency tool is looked for in $TALVO_KEYLATENCY_DIR, else in ../shared/tools/keylatency
# beside the repository; the program in $TALVO_BUILD_DIR (default build/).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
starts=${1:-5}
case=${2:-nodoc}
tool=${TALVO_KEYLATENCY_DIR:-$repo/../shared/tools/keylatency}
program=${TALVO_BUILD_DIR:-$repo/build}/talvo_desk
peer=ghostwriter
[ -x "$tool/trial.sh" ] || { echo "no keylatency tool in $tool (set TALVO_KEYLATENCY_DIR)" >&2; exit 1; }
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
command -v "$peer" >/dev/null || { echo "$peer is not installed" >&2; exit 1; }

out=$(mktemp -d "${TMPDIR:-/tmp}/talvo-startup-XXXXXX")
cut -d' ' -f1-3 /proc/loadavg > "$out/load-before"
for i in $(seq 1 "$starts"); do
  "$tool/trial.sh" "$out/talvo-$i" "$program" "$case" --duration 8 >/dev/null 2>&1
  "$tool/trial.sh" "$out/peer-$i" "$peer" "$case" --duration 8 >/dev/null 2>&1
done
cut -d' ' -f1-3 /proc/loadavg > "$out/load-after"

/usr/bin/python3 - "$out" "$starts" "$peer" <<'EOF'
import json, statistics, sys
out, starts, peer = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def measure(result, key):
    if key != "pss":
        return result.get(key)
    mark = result.get("rss", {}).get("5.0")
    return mark["pss_kb"] / 1024 if mark else None
def times(name, key):
    values = []
    for i in range(1, starts + 1):
        try:
            values.append(measure(json.load(open(f"{out}/{name}-{i}/result.json")), key))
        except (OSError, ValueError):
            values.append(None)
    return values
def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None
def text(value):
    return "-" if value is None else f"{value:.2f}"
rows = [("first window", "t_first_map"), ("first non-blank", "t_first_content"), ("memory MiB", "pss")]
load = [open(f"{out}/load-{when}").read().split() for when in ("before", "after")]
print(f"{starts} starts each, alternating; seconds from exec (memory: PSS of the process tree at 5 s), medians (min-max)")
print(f"load average (1, 5, 15 min): before {' '.join(load[0])}, after {' '.join(load[1])}")
print(f"{'':18}{'Talvo':>24}{peer:>24}{'ratio':>8}")
for label, key in rows:
    t, p = times("talvo", key), times("peer", key)
    def cell(values):
        known = [v for v in values if v is not None]
        spread = f" ({min(known):.2f}-{max(known):.2f})" if known else ""
        return f"{text(med(values))}{spread}"
    ratio = med(t) / med(p) if med(t) and med(p) else None
    print(f"{label:18}{cell(t):>24}{cell(p):>24}{text(ratio):>8}")
missing = sum(v is None for v in times("talvo", "t_first_content"))
if missing:
    print(f"Talvo drew nothing but one colour within the watch in {missing} of {starts} starts")
print(f"per start: {out}/*/result.json")
EOF
