#!/usr/bin/env bash
# Start-up of the production program beside the bare engine and a peer editor, as a user
# sees it: the keylatency tool watches each start from outside the program in its own Xvfb,
# with fresh folders and its own session bus, as on a desktop, and notes the first mapped
# window, the first non-blank frame (a frame of more than three colours: a window painted in
# one background colour is still blank), the last frame that changed the view (visually
# complete) and the memory of the whole process tree 5 s after the start.
# The bare engine is a GTK 3 window of Talvo's size with a WebKitGTK view that draws as
# Talvo's does (software only) a heading and a line (bare_window.c beside this script, built
# here): its first non-blank frame is the floor of Talvo's settled first view. Starts alternate
# between the three, so that all meet the same load on a shared machine; compare the ratios
# rather than the seconds.
#
# Needs: apt-get install -y xvfb python3-xlib python3-numpy ghostwriter dbus
# Usage: bench/startup/against-peer.sh [starts] [case] [theme]
#   starts  starts of each program (default 5)
#   case    nodoc | small | medium | large: the document each opens (default nodoc: Talvo
#           shows its empty library; otherwise the document is the one open at the last close)
#   theme   light | dark: the desktop's preference, which a first start takes (default light)
# The keylatency tool is looked for in $TALVO_KEYLATENCY_DIR, else in ../shared/tools/keylatency
# beside the repository; the program in $TALVO_BUILD_DIR (default build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
starts=${1:-5}
case=${2:-nodoc}
theme=${3:-light}
tool=${TALVO_KEYLATENCY_DIR:-}
if [ -z "$tool" ]; then
  common=$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)
  for top in "$repo" "$(dirname "$common")"; do
    [ -x "$top/../shared/tools/keylatency/trial.sh" ] && { tool=$top/../shared/tools/keylatency; break; }
  done
fi
program=$(realpath "${TALVO_BUILD_DIR:-$repo/build}/talvo_desk")
peer=ghostwriter
[ -x "${tool:-}/trial.sh" ] || { echo "no keylatency tool found (set TALVO_KEYLATENCY_DIR)" >&2; exit 1; }
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
command -v "$peer" >/dev/null || { echo "$peer is not installed" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }

out=$(mktemp -d "${TMPDIR:-/tmp}/talvo-startup-XXXXXX")
# shellcheck disable=SC2046
cc -O2 -o "$out/bare-window" "$here/bare_window.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
# Each program under its own session bus. The peer keeps its name: the tool treats it by name.
mkdir -p "$out/bin"
for name in talvo bare; do
  target=$program; [ "$name" = bare ] && target=$out/bare-window
  printf '#!/bin/sh\nexec dbus-run-session -- "%s" "$@"\n' "$target" > "$out/bin/$name"
done
printf '#!/bin/sh\nexec dbus-run-session -- "%s" "$@"\n' "$(command -v "$peer")" > "$out/bin/$peer"
chmod +x "$out/bin"/*

case $theme in
  light) export GTK_THEME=Adwaita ;;
  dark) export GTK_THEME=Adwaita:dark ;;
  *) echo "theme: light or dark" >&2; exit 1 ;;
esac

cut -d' ' -f1-3 /proc/loadavg > "$out/load-before"
for i in $(seq 1 "$starts"); do
  "$tool/trial.sh" "$out/talvo-$i" "$out/bin/talvo" "$case" --duration 8 >/dev/null 2>&1 || true
  "$tool/trial.sh" "$out/bare-$i" "$out/bin/bare" nodoc --duration 8 >/dev/null 2>&1 || true
  PATH="$out/bin:$PATH" "$tool/trial.sh" "$out/peer-$i" "$peer" "$case" --duration 8 >/dev/null 2>&1 || true
done
cut -d' ' -f1-3 /proc/loadavg > "$out/load-after"

/usr/bin/python3 - "$out" "$starts" "$peer" "case $case, $theme desktop" <<'PY'
import json, statistics, sys
out, starts, peer = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def measure(result, key):
    if key != "pss":
        return result.get(key)
    mark = result.get("rss", {}).get("5.0")
    return mark["pss_kb"] / 1024 if mark else None
def values(name, key):
    found = []
    for i in range(1, starts + 1):
        try:
            found.append(measure(json.load(open(f"{out}/{name}-{i}/result.json")), key))
        except (OSError, ValueError):
            found.append(None)
    return [v for v in found if v is not None]
def med(v):
    return statistics.median(v) if v else None
def cell(v):
    return f"{med(v):.2f} ({min(v):.2f}-{max(v):.2f})" if v else "-"
def ratio(a, b):
    return f"{med(a) / med(b):.2f}" if a and b and med(b) else "-"
rows = [("first window", "t_first_map"), ("first non-blank", "t_first_content"),
        ("visually complete", "t_visual_complete"), ("memory MiB", "pss")]
load = [open(f"{out}/load-{when}").read().split() for when in ("before", "after")]
print(f"{starts} starts each, alternating, each under its own session bus; seconds from exec "
      f"(memory: PSS of the process tree at 5 s), medians (min-max); {sys.argv[4]}")
print(f"load average (1, 5, 15 min): before {' '.join(load[0])}, after {' '.join(load[1])}")
print(f"{'':18}{'Talvo':>20}{'bare engine':>20}{peer:>20}{'/bare':>7}{'/peer':>7}")
for label, key in rows:
    t, b, p = values("talvo", key), values("bare", key), values("peer", key)
    print(f"{label:18}{cell(t):>20}{cell(b):>20}{cell(p):>20}{ratio(t, b):>7}{ratio(t, p):>7}")
settled = values("talvo", "t_visual_complete")
print(f"Talvo's settled first view against the bare engine's first content: "
      f"{ratio(settled, values('bare', 't_first_content'))}, against {peer}'s visually complete: "
      f"{ratio(settled, values('peer', 't_visual_complete'))}")
missing = starts - len(values("talvo", "t_first_content"))
if missing:
    print(f"Talvo drew nothing but one colour within the watch in {missing} of {starts} starts")
print(f"per start: {out}/*/result.json")
PY
