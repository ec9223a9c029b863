#!/usr/bin/env bash
# Makes the Windows program's icon from the desktop icon: one 32 x 32 image in 16 colours, the same
# picture the Linux window shows. Run it again when deploy/icons/pellomir-32.png changes; the result is kept in
# the source tree, so that a build needs no ImageMagick.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
convert "$here/deploy/icons/pellomir-32.png" -resize 32x32 -type Palette -colors 16 "$here/app/win32/pellomir.ico"
