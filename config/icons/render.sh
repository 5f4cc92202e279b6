#!/usr/bin/env bash
# Renders the window and desktop-entry icons from the page's favicon drawing.
# Needs rsvg-convert (Debian package librsvg2-bin). The PNGs are checked in.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source="$here/../../web/public/favicon-talvo.svg"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio "$source" --output "$here/icon-$size.png"
done
