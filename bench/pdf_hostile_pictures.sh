#!/bin/sh
# PDFs whose pictures state more than they hold, reached by every path a page draws a picture
# through, each rendered by pdf_to_image_driver (or by pdftoppm with "pdftoppm" as the second
# argument): its exit status, wall seconds, the peak resident memory of the process and its
# children, and the pictures written. Each should fail at once, in well under 20 s and 500 MB.
# Usage: bench/pdf_hostile_pictures.sh BUILD-DIR [ours|pdftoppm] [TIMEOUT]
set -eu
build=$1 side_run=${2:-ours} limit=${3:-60}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/convert -size 40x30 -seed 3 plasma: "$out/plasma.jp2"
/usr/bin/convert -size 2000x1500 -seed 1 plasma: "$out/large.jp2"
/usr/bin/convert -size 40x30 -seed 3 plasma: -colorspace Gray -interlace none "$out/mask.jpg"
/usr/bin/convert -size 40x30 -seed 3 plasma: -colorspace Gray -interlace Plane "$out/progressive.jpg"
/usr/bin/convert -size 40x30 -seed 3 plasma: -colorspace Gray "$out/grey.jp2"
/usr/bin/convert -size 40x30 -seed 3 plasma: -interlace none "$out/colour.jpg"
printf '0;\n1;\n2;\n' >"$out/scans.txt"
jpegtran -scans "$out/scans.txt" "$out/colour.jpg" >"$out/scans.jpg"
/usr/bin/python3 - "$out" <<'EOF'
import struct, sys
out = sys.argv[1]
huge = 60000
be32 = lambda v: struct.pack('>I', v)

def stating_jpx(jpx, side):
    jpx = bytearray(jpx)
    siz = jpx.find(b'\xff\x51')
    for field in (6, 10, 22, 26):  # Xsiz, Ysiz, XTsiz, YTsiz: one tile of side x side
        struct.pack_into('>I', jpx, siz + field, side)
    ihdr = jpx.find(b'ihdr')
    if ihdr >= 0:
        struct.pack_into('>II', jpx, ihdr + 4, side, side)
    return bytes(jpx)

def codestream(w, h, comps, tw, th):
    siz = b'\xff\x4f\xff\x51' + struct.pack('>HH', 38 + 3 * comps, 0) + be32(w) + be32(h) + be32(0) + be32(0)
    siz += be32(tw) + be32(th) + be32(0) + be32(0) + struct.pack('>H', comps) + b'\x07\x01\x01' * comps
    # One layer, no decomposition, no quantization, one empty tile part: a header a decoder reads.
    cod = b'\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x02\x02\x00\x01'
    qcd = b'\xff\x5c\x00\x04\x40\x40'
    sot = b'\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x01'
    return siz + cod + qcd + sot + b'\xff\x93\xff\xd9'

def segment(number, kind, page, data):
    return be32(number) + bytes([kind, 0, page]) + be32(len(data)) + data

def patterns(number, page, gray_max, side):
    return segment(number, 16, page, b'\x01' + bytes([side, side]) + be32(gray_max) + b'\0' * 16)

def stream(data, entries=b''):
    return b'<< ' + entries + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'

def picture(w, h, entries, data):
    return stream(data, b'/Type /XObject /Subtype /Image /Width %d /Height %d ' % (w, h) + entries)

def form(resources, content, extra=b''):
    return stream(content, b'/Type /XObject /Subtype /Form /BBox [0 0 40 40] ' + extra + b' /Resources << ' + resources + b' >>')

def save(name, objects):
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
    open('%s/%s.pdf' % (out, name), 'wb').write(pdf)

def write(name, resources, content, pic, more=()):
    save(name, [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << ' + resources + b' >> /Contents 4 0 R >>',
                stream(content), pic] + list(more))

jp2 = stating_jpx(open(out + '/plasma.jp2', 'rb').read(), huge)
jpx = b'/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode'
rgb = b'/ColorSpace /DeviceRGB /BitsPerComponent 8'
draw = b'q 40 0 0 30 0 0 cm /I Do Q'
xobject = b'/XObject << /I 5 0 R >>'
tiling = stream(draw, b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 30] /XStep 40 /YStep 30 '
                      b'/Resources << ' + xobject + b' >>')
fill = b'/Pattern cs /P0 scn 0 0 40 40 re f'
deep = [form(b'/XObject << /F %d 0 R >>' % (7 + i), b'/F Do') if i < 9 else form(xobject, draw) for i in range(10)]
paths = {
    'page': (xobject, draw, []),
    'tiling-pattern': (b'/Pattern << /P0 6 0 R >>', fill, [tiling]),
    'pattern-in-form': (b'/XObject << /F 7 0 R >>', b'/F Do', [tiling, form(b'/Pattern << /P0 6 0 R >>', fill)]),
    'type3-glyph': (b'/Font << /T0 6 0 R >>', b'BT /T0 40 Tf (a) Tj ET',
                    [b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 40 40] /FontMatrix [0.025 0 0 0.025 0 0] '
                     b'/CharProcs << /a 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 '
                     b'/LastChar 97 /Widths [40] /Resources << ' + xobject + b' >> >>',
                     stream(b'40 0 d0 40 0 0 30 0 0 cm /I Do')]),
    'soft-mask-group': (b'/ExtGState << /G0 6 0 R >>', b'/G0 gs 0 0 1 rg 0 0 40 40 re f',
                        [b'<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>',
                         form(xobject, draw, b'/Group << /S /Transparency /CS /DeviceRGB >>')]),
    'ten-forms-deep': (b'/XObject << /F 6 0 R >>', b'/F Do', deep),
}
for name, (resources, content, more) in paths.items():
    write('jpx-' + name, resources, content, picture(40, 30, jpx, jp2), more)
# A real photo's codestream, 14.6 MB, stating 60000 x 60000 under its 2000 x 1500 dictionary.
write('jpx-page-2000x1500', xobject, draw, picture(2000, 1500, jpx, stating_jpx(open(out + '/large.jp2', 'rb').read(), huge)))
write('jpx-inline', b'', b'q 40 0 0 30 0 0 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode ID\n' + jp2 + b'\nEI Q',
      b'<< >>')
write('jpx-170-components', xobject, draw, picture(2000, 1500, jpx, codestream(2000, 1500, 170, 2000, 1500)))
write('jpx-62500-tiles', xobject, draw, picture(2000, 1500, jpx, codestream(2000, 1500, 3, 8, 6)))
jbig2 = b'/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode'
page = be32(40) + be32(30) + be32(0) + be32(0) + b'\0\0\0'
write('jbig2-patterns', xobject, draw,
      picture(40, 30, jbig2, segment(0, 48, 1, page) + patterns(1, 1, 0x3ffff, 255) + segment(2, 49, 1, b'')))
write('jbig2-global-patterns', xobject, draw,
      picture(40, 30, jbig2 + b' /DecodeParms << /JBIG2Globals 6 0 R >>', segment(2, 48, 1, page) + segment(3, 49, 1, b'')),
      [stream(patterns(1, 0, 0x3ffff, 255))])
# Content and file shapes a reader of its own beside poppler's parted from: an inline picture
# split across the page's content streams, in a stream whose dictionary holds a key poppler
# ignores, after many entries, a stray number, an operator or a long comment; a progressive JPEG
# after 70,000 bytes of nothing; a graphics state naming an object the table lacks (poppler
# rebuilds the table while drawing).
def write_contents(name, contents, entries=b'', resources=b'', more=()):
    refs = b' '.join(b'%d 0 R' % (4 + i) for i in range(len(contents)))
    save(name, [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << ' + resources +
                b' >> /Contents [' + refs + b'] >>'] + [stream(c, entries) for c in contents] + list(more))

def inlined(before):
    return b'q 40 0 0 30 0 0 cm BI ' + before + b'/W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode ID\n' + jp2 + b'\nEI Q'

write_contents('shape-split-inline', [b'q 40 0 0 30 0 0 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode',
                                      b'ID\n' + jp2 + b'\nEI Q'])
write_contents('shape-ignored-stream-key', [inlined(b'')], b'/N 1')
write_contents('shape-seventy-entries', [inlined(b''.join(b'/K%d 0 ' % i for i in range(70)))])
write_contents('shape-stray-number', [inlined(b'7 ')])
write_contents('shape-operator-value', [inlined(b'/Foo Bar ')])
write_contents('shape-long-comment', [inlined(b'%' + b'c' * (3 << 20) + b'\n')])
progressive = bytearray(open(out + '/progressive.jpg', 'rb').read())
frame = progressive.find(b'\xff\xc2')
struct.pack_into('>HH', progressive, frame + 5, 24000, 24000)
write_contents('shape-jpeg-after-nothing', [draw], b'', xobject,
               [picture(40, 30, rgb + b' /Filter /DCTDecode', b'\0' * 70000 + bytes(progressive))])
write_contents('shape-table-rebuilt', [b'/G0 gs ' + draw], b'', xobject + b' /ExtGState << /G0 99 0 R >>',
               [picture(40, 30, jpx, jp2)])
def stating_jpeg(name, sof, side):
    jpeg = bytearray(open(out + '/' + name, 'rb').read())
    frame = jpeg.find(sof)
    struct.pack_into('>HH', jpeg, frame + 5, side, side)
    return bytes(jpeg)

# A progressive soft mask stating 10000 x 10000 (200 MB of coefficients) under 40 x 30. A baseline
# one stating as much is read a few rows at a time and drawn, as pdftoppm draws it.
write('soft-mask-jpeg', xobject, draw, picture(40, 30, rgb + b' /SMask 6 0 R', b'\x80' * (40 * 30 * 3)),
      [picture(40, 30, b'/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode',
               stating_jpeg('progressive.jpg', b'\xff\xc2', 10000))])
# Image masks filled with a pattern, drawn as the page's soft mask: JBIG2 pages of 60000 and
# 120000 square under 40 x 30.
for side in (60000, 120000):
    jbig2_page = be32(side) + be32(side) + be32(0) + be32(0) + b'\0\0\0'
    region = be32(40) + be32(30) + be32(0) + be32(0) + b'\0\x01' + b'\0' * 8
    write('pattern-mask-jbig2-%d' % side, xobject + b' /Pattern << /P0 6 0 R >>', b'/Pattern cs /P0 scn ' + draw,
          picture(40, 30, b'/ImageMask true /Filter /JBIG2Decode',
                  segment(0, 48, 1, jbig2_page) + segment(1, 38, 1, region) + segment(2, 49, 1, b'')),
          [stream(b'0 0 1 rg 0 0 20 20 re f', b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] '
                                               b'/XStep 20 /YStep 20 /Resources << >>')])
# A 40 x 40 CCITT mask whose lines are 500,000,000 columns: its line buffers are made with the stream.
write('ccitt-columns', xobject, b'q 40 0 0 40 0 0 cm /I Do Q',
      picture(40, 40, b'/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 500000000 >>',
              b'\0' * 64))
# A grey JPEG 2000 picture stating 21000 x 21000 (1.76 GB decoded) inline under 200 x 150: in the
# page's content, a tiling pattern's, a Type3 glyph's and an annotation's appearance.
grey = stating_jpx(open(out + '/grey.jp2', 'rb').read(), 21000)
inline = b'q 40 0 0 30 0 0 cm BI /W 200 /H 150 /CS /G /BPC 8 /F /JPXDecode ID\n' + grey + b'\nEI Q'
write('inline-jpx-page', b'', inline, b'<< >>')
write('inline-jpx-tiling-pattern', b'/Pattern << /P0 5 0 R >>', fill,
      stream(inline, b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 30] /XStep 40 /YStep 30 /Resources << >>'))
write('inline-jpx-type3-glyph', b'/Font << /T0 5 0 R >>', b'BT /T0 40 Tf (a) Tj ET',
      b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 40 40] /FontMatrix [0.025 0 0 0.025 0 0] /CharProcs << /a 6 0 R >> '
      b'/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [40] >>',
      [stream(b'40 0 d0 ' + inline)])
save('inline-jpx-annotation', [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                               b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Annots [5 0 R] /Contents 4 0 R >>',
                               stream(b''), b'<< /Type /Annot /Subtype /Stamp /Rect [0 0 40 40] /AP << /N 6 0 R >> >>',
                               form(b'', inline)])
# Held whole past the budget, their dictionaries agreeing: a baseline JPEG with a scan for each
# component stating 19000 x 19000, and a progressive one stating 60000 x 60000.
write('jpeg-scan-per-component-19000', xobject, draw,
      picture(19000, 19000, rgb + b' /Filter /DCTDecode', stating_jpeg('scans.jpg', b'\xff\xc0', 19000)))
write('jpeg-progressive-60000', xobject, draw,
      picture(60000, 60000, b'/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode',
              stating_jpeg('progressive.jpg', b'\xff\xc2', 60000)))
EOF
echo "$side_run, each bounded by $limit s; load $(cut -d' ' -f1-3 /proc/loadavg)"
for pdf in "$out"/*.pdf; do
    name=$(basename "$pdf" .pdf)
    rm -rf "$out/pages"
    mkdir "$out/pages"
    if [ "$side_run" = pdftoppm ]; then
        set -- timeout -s KILL "$limit" pdftoppm -r 72 -png "$pdf" "$out/pages/p"
    else
        # With the page count a row holds from the listing, as the page runs it.
        count=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
        set -- timeout -s KILL "$limit" "$build/bench/pdf_to_image_driver" --page-count "${count:-0}" png 72 "$pdf" "$out/pages"
    fi
    status=0
    /usr/bin/time -o "$out/time" -f "%e s wall, %M KiB peak resident" "$@" 2>/dev/null || status=$?
    echo "$name: exit $status, $(tail -1 "$out/time"), $(ls "$out/pages" | wc -l) pictures written"
done
