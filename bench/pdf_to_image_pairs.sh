#!/bin/sh
# Times pdf_to_image_driver against pdftoppm pair by pair, whole processes, pdftoppm in the
# caller's own environment as a user runs it, each output folder emptied first. SIDE "old" runs
# the driver with the former fixed 128 KiB mmap threshold instead.
# Usage: bench/pdf_to_image_pairs.sh BUILD-DIR ours|old jpg|png|bmp PAIRS file.pdf...
set -eu
build=$1 side=$2 format=$3 pairs=$4
shift 4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
case $format in jpg) options="-jpeg -jpegopt quality=75" ;; png) options=-png ;; *) options= ;; esac
cpu() { awk '{ print $1 + $2 }' "$out/time"; }
for pdf in "$@"; do
    # The page count a row holds from the listing: the page's runs ask for the pages by number.
    count=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
    echo "$(basename "$pdf") $format, $side against pdftoppm; load $(cut -d' ' -f1-3 /proc/loadavg)"
    i=0
    while [ "$i" -lt "$pairs" ]; do
        rm -rf "$out/ours" "$out/theirs"
        mkdir "$out/ours" "$out/theirs"
        if [ "$side" = old ]; then
            GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 \
                /usr/bin/time -o "$out/time" -f "%U %S %R" "$build/bench/pdf_to_image_driver" --page-count "${count:-0}" "$format" 192 "$pdf" "$out/ours"
        else
            /usr/bin/time -o "$out/time" -f "%U %S %R" "$build/bench/pdf_to_image_driver" --page-count "${count:-0}" "$format" 192 "$pdf" "$out/ours"
        fi
        ours=$(cpu) oursLine=$(cat "$out/time")
        # shellcheck disable=SC2086
        /usr/bin/time -o "$out/time" -f "%U %S %R" pdftoppm -r 192 $options "$pdf" "$out/theirs/p"
        theirs=$(cpu) theirsLine=$(cat "$out/time")
        echo "  ours $oursLine  pdftoppm $theirsLine  (user s, sys s, page faults)  cpu ratio $(awk "BEGIN { printf \"%.3f\", $ours / $theirs }")"
        i=$((i + 1))
    done
done
