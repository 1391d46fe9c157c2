#!/bin/sh
# Renders every picture of the program from its SVG source.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert, plus the
# DejaVu and Liberation fonts. Run from anywhere; writes into this folder.
set -eu
cd "$(dirname "$0")"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# transparent PNG pictures, drawn at their exact pixel size, and at twice that size for screens
# of device pixel ratio 2 (Qt takes "name@2x.png" there)
for name in info esci indietro avanti spegni salva annulla nuovo cancella; do
    rsvg-convert "src/$name.svg" -o "$name.png"
    rsvg-convert -z 2 "src/$name.svg" -o "$name@2x.png"
done

# program icon: full drawing at 256, simplified drawing at 48 and 32
rsvg-convert -w 256 -h 256 pastimo.svg -o pastimo-256.png
rsvg-convert -w 48 -h 48 src/pastimo-small.svg -o pastimo-48.png
rsvg-convert -w 32 -h 32 src/pastimo-small.svg -o pastimo-32.png

# JPEG pictures
# Drawn at the size it is shown (486 x 468): a larger picture only costs start-up time. The @2x
# one is shown in its place on screens of device pixel ratio 2.
rsvg-convert -w 486 -h 468 src/splash.svg -o "$tmp/splash.png"
convert "$tmp/splash.png" -background white -alpha remove -alpha off -strip \
    -sampling-factor 2x2 -quality 88 splash.jpg
rsvg-convert -w 972 -h 936 src/splash.svg -o "$tmp/splash@2x.png"
convert "$tmp/splash@2x.png" -background white -alpha remove -alpha off -strip \
    -sampling-factor 2x2 -quality 88 splash@2x.jpg
rsvg-convert src/logo.svg -o "$tmp/logo.png"
convert "$tmp/logo.png" -background white -alpha remove -alpha off -strip \
    -sampling-factor 1x1 -quality 95 logo.jpg
rsvg-convert -z 2 src/logo.svg -o "$tmp/logo@2x.png"
convert "$tmp/logo@2x.png" -background white -alpha remove -alpha off -strip \
    -sampling-factor 1x1 -quality 95 logo@2x.jpg
