#!/usr/bin/env bash
# Draws the start-up and login images with ImageMagick: the login logo, the splash art and the loading
# animation. The results are kept in the repo; run this again after a change:
#   assets/tools/session_images.sh            (from the repository root)
set -euo pipefail
assets="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

accent="#1f6f8b"
accent_dark="#123d56"
accent_light="#5fb3c7"

# Login logo: a rounded tile with a white chevron "V" beside the word mark, on a transparent ground.
convert -size 560x160 xc:none \
  \( -size 140x140 gradient:"$accent_light"-"$accent_dark" \
     \( -size 140x140 xc:none -fill white -draw "roundrectangle 0,0 139,139 30,30" \) \
     -compose CopyOpacity -composite \) -geometry +10+10 -compose Over -composite \
  -fill none -stroke white -strokewidth 16 -draw "polyline 44,50 80,118 116,50" \
  -stroke none -fill "$accent_dark" -font DejaVu-Sans-Bold -pointsize 84 -annotate +172+112 "Veltaro" \
  "$assets/logo.png"

# Splash art: a light diagonal wash with a few soft rings, stretched over the whole window. Opaque and 8 bits a
# channel: it is the first thing the program decodes, so it is kept small and cheap to draw; its rows are written
# without PNG's filters (png_unfiltered.py), which would double its decoding.
convert -size 1280x800 gradient:"#f4f9fb"-"#d7e9f0" -rotate 0 \
  \( -size 1280x800 xc:none -fill none -stroke "#ffffff80" -strokewidth 60 \
     -draw "circle 1080,140 1080,420" -stroke "#5fb3c733" -strokewidth 24 -draw "circle 180,700 180,960" \
     -stroke "#1f6f8b1a" -strokewidth 2 -draw "circle 640,400 640,90" -blur 0x6 \) -compose Over -composite \
  -fill "#123d5626" -font DejaVu-Sans-Bold -pointsize 40 -gravity south -annotate +0+48 "Veltaro" \
  -alpha off -depth 8 rgb:- | python3 "$assets/tools/png_unfiltered.py" 1280 800 "$assets/classic/pos_loading_art_clean.png"

# Loading animation: twelve dots on a ring, the bright one walking round, 24 frames on a transparent ground.
frames=24
for ((f = 0; f < frames; f++)); do
  draw=()
  for ((d = 0; d < 12; d++)); do
    read -r x y <<<"$(awk -v d="$d" 'BEGIN { a = d * 3.14159265 / 6; printf "%d %d", 130 + 92 * sin(a), 130 - 92 * cos(a) }')"
    # age of the dot: 0 for the head of the trail, growing behind it
    age=$(( ( (f / 2) - d + 12 ) % 12 ))
    # GIF has no partial transparency: the trail fades by mixing the accent towards a pale tint
    colour=$(awk -v a="$age" 'BEGIN { t = a / 11; printf "rgb(%d,%d,%d)", 31 + t * (200 - 31), 111 + t * (226 - 111), 139 + t * (234 - 139) }')
    r=$(awk -v a="$age" 'BEGIN { printf "%d", 17 - a * 0.8 }')
    draw+=(-fill "$colour" -draw "circle $x,$y $((x + r)),$y")
  done
  convert -size 260x260 xc:none "${draw[@]}" "$work/frame_$(printf %02d "$f").png"
done
convert -dispose Background -delay 5 -loop 0 "$work"/frame_*.png "$assets/classic/pos_loading_paga.gif"
echo "written: logo.png classic/pos_loading_art_clean.png classic/pos_loading_paga.gif"
