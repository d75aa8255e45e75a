#!/bin/sh
# A PDF whose JPEG 2000 picture states SIDE x SIDE in one tile while its dictionary says
# 2000 x 1500, rendered by pdf_to_image_driver: its exit status, wall seconds and peak resident
# memory. The page should fail at once, in well under 10 s and 500 MB. Pass "pdftoppm" as the
# third argument to run pdftoppm on the same file instead (bounded by TIMEOUT seconds).
# Usage: bench/pdf_stated_size.sh BUILD-DIR [SIDE] [ours|pdftoppm] [TIMEOUT]
set -eu
build=$1 side=${2:-60000} side_run=${3:-ours} limit=${4:-60}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/convert -size 2000x1500 -seed 1 plasma: "$out/picture.jp2"
/usr/bin/python3 - "$out/picture.jp2" "$out/crafted.pdf" "$side" <<'EOF'
import struct, sys
jpx = bytearray(open(sys.argv[1], 'rb').read())
side = int(sys.argv[3])
siz = jpx.find(b'\xff\x51')
for field in (6, 10, 22, 26):  # Xsiz, Ysiz, XTsiz, YTsiz: one tile of side x side
    struct.pack_into('>I', jpx, siz + field, side)
ihdr = jpx.find(b'ihdr')
struct.pack_into('>II', jpx, ihdr + 4, side, side)
content = b'q 612 0 0 459 0 0 cm /I Do Q'
objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
           b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 459] /Resources << /XObject << /I 5 0 R >> >> '
           b'/Contents 4 0 R >>',
           b'<< /Length %d >>\nstream\n%s\nendstream' % (len(content), content),
           b'<< /Type /XObject /Subtype /Image /Width 2000 /Height 1500 /ColorSpace /DeviceRGB '
           b'/BitsPerComponent 8 /Filter /JPXDecode /Length %d >>\nstream\n' % len(jpx) + bytes(jpx) + b'\nendstream']
pdf = bytearray(b'%PDF-1.5\n')
offsets = []
for i, body in enumerate(objects):
    offsets.append(len(pdf))
    pdf += b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
xref = len(pdf)
pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
for o in offsets:
    pdf += b'%010d 00000 n \n' % o
pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
open(sys.argv[2], 'wb').write(pdf)
EOF
echo "crafted.pdf: $(stat -c %s "$out/crafted.pdf") bytes, stating ${side}x${side}; load $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir "$out/pages"
if [ "$side_run" = pdftoppm ]; then
    set -- timeout "$limit" pdftoppm -r 192 -png "$out/crafted.pdf" "$out/pages/p"
else
    set -- timeout "$limit" "$build/bench/pdf_to_image_driver" png 192 "$out/crafted.pdf" "$out/pages"
fi
status=0
/usr/bin/time -o "$out/time" -f "%e s wall, %M KiB peak resident" "$@" 2>"$out/err" || status=$?
echo "$side_run: exit $status, $(cat "$out/time" | tail -1), $(ls "$out/pages" | wc -l) pictures written"
