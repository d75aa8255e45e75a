#!/bin/sh
# What opening a document costs beside drawing it: page 1 of a 1,500-page vector book (driver
# with `--pages 1` against `pdftoppm -f 1 -l 1`), a one-page PDF beside 100,000 stream objects it
# never draws, and a one-page PDF whose content repeats "BI /K (" for 256 KiB. Each pair is run
# REPEATS times in turn; the CPU seconds (user + system) and peak resident memory of every run,
# the driver's with its page worker's, then the median of each side.
# Usage: bench/pdf_open_cost.sh BUILD-DIR [REPEATS]
set -eu
build=$1 repeats=${2:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat >"$out/book.ps" <<'EOF'
%!PS
/Helvetica findfont 9 scalefont setfont
1 1 1500 {
  /p exch def
  0.3 setlinewidth
  0 1 799 { /i exch def
    i 7 mul p add 540 mod 36 add  i 13 mul p 3 mul add 720 mod 36 add moveto
    i 11 mul p add 540 mod 36 add  i 17 mul p add 720 mod 36 add lineto stroke
  } for
  0 1 59 { /i exch def 40 760 i 12 mul sub moveto (Page text line with some words to draw as glyphs here) show } for
  showpage
} for
EOF
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompressPages=false -sOutputFile="$out/book.pdf" "$out/book.ps"
/usr/bin/python3 - "$out" <<'EOF'
import sys, zlib
out = sys.argv[1]

def write(name, objects):
    parts, offsets, pos = [b'%PDF-1.4\n'], [], 9
    for i, body in enumerate(objects):
        chunk = b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
        offsets.append(pos)
        parts.append(chunk)
        pos += len(chunk)
    parts.append(b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1))
    parts.extend(b'%010d 00000 n \n' % o for o in offsets)
    parts.append(b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, pos))
    open('%s/%s.pdf' % (out, name), 'wb').write(b''.join(parts))

def stream(data, entries=b''):
    return b'<< ' + entries + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'

page = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>']
write('streams', page + [stream(b'0 0 1 rg 10 10 50 50 re f')] +
      [stream(b'q 1 0 0 1 0 0 cm Q %d' % i) for i in range(100000)])
write('inline-openings', page + [stream(zlib.compress(b'BI /K (' * (262144 // 7), 9), b'/Filter /FlateDecode')])
EOF
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run() {  # label, command...
    label=$1
    shift
    : >"$out/$label.cpu"
    : >"$out/$label.mem"
    for _ in $(seq "$repeats"); do
        rm -rf "$out/pages"
        mkdir "$out/pages"
        /usr/bin/time -o "$out/time" -f "%U %S %M" "$@" >/dev/null 2>&1 || true
        awk '{ printf "%.3f\n", $1 + $2 }' "$out/time" >>"$out/$label.cpu"
        awk '{ printf "%.1f\n", $3 / 1024 }' "$out/time" >>"$out/$label.mem"
    done
    echo "$label: cpu $(median <"$out/$label.cpu") s, peak $(median <"$out/$label.mem") MiB (medians of $repeats)"
}
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
run book-page-1-ours "$build/bench/pdf_to_image_driver" --pages 1 png 96 "$out/book.pdf" "$out/pages"
run book-page-1-pdftoppm pdftoppm -f 1 -l 1 -r 96 -png "$out/book.pdf" "$out/pages/p"
for doc in streams inline-openings; do
    run "$doc-ours" "$build/bench/pdf_to_image_driver" png 96 "$out/$doc.pdf" "$out/pages"
    run "$doc-pdftoppm" pdftoppm -r 96 -png "$out/$doc.pdf" "$out/pages/p"
done
