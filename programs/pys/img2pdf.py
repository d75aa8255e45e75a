"""Puts a list of images into one PDF, one page per image in list order.

Usage: img2pdf.py CImages2Pdf LIST_FILE OUTPUT_PDF

LIST_FILE holds one image path per line (UTF-8 bytes, each line ended by a line feed).
Each image gives one page from its first frame. img2pdf embeds what it accepts as it is;
what it refuses (16-bit samples, alpha it cannot keep, other colour spaces) is flattened
on white with Pillow first. Every page is laid out at one fixed resolution, whatever the
file declares, so images of equal pixel width give pages of equal width.

After each image the line "Current image[i/n]" goes to standard output in one write. When an
image makes the run fail (codes 4 and 7), the line "Failed image[i/n]" names it before the exit.
The PDF is written beside OUTPUT_PDF under ".img2pdf-" + the first 16 hex digits of the MD5
of OUTPUT_PDF's file name + ".tmp", and moved over OUTPUT_PDF only when complete; nothing is
left behind on failure, and whoever kills this script removes that one name. An OUTPUT_PDF of
the form /proc/<pid>/fd/<n> is a file the starting program made and holds open: the PDF is
written straight into it.

Exit codes:
  0  the PDF is complete at OUTPUT_PDF
  1  an unexpected error inside the interpreter
  2  wrong arguments
  3  the list file cannot be read, or it names no image, or holds an empty line
  4  an image cannot be read, even by Pillow
  5  img2pdf or Pillow is not installed
  6  the PDF cannot be written beside OUTPUT_PDF or moved over it
  7  img2pdf failed on an image after flattening, or on the whole document
  8  the program that started this script is gone (its pid is in PELLORA_PARENT_PID)
  9  the PDF cannot be written beside OUTPUT_PDF for want of room (a full disk, a used-up
     quota, a file-size limit)

The images are the program's own re-encoded copies, not untrusted input: Pillow's limit on
pixels per image is lifted. Pages smaller than 3 PDF units, which img2pdf cannot write, are
enlarged to that size, keeping their proportions.

The script dies with the thread that started it (PR_SET_PDEATHSIG), so a killed program
leaves no interpreter behind writing its output.
"""

import os
import sys


def tie_to_parent():
    """True when the program that started this script still runs, or none said who it is."""
    import ctypes

    try:
        # PR_SET_PDEATHSIG (1) with SIGKILL (9): the spawn cannot set it for us.
        ctypes.CDLL(None, use_errno=True).prctl(1, 9, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    # The parent may have ended before the guard was set; its child then has another parent.
    parent = os.environ.get("PELLORA_PARENT_PID", "")
    return not parent.isdigit() or os.getppid() == int(parent)


if __name__ == "__main__" and not tie_to_parent():
    os._exit(8)

import errno  # noqa: E402
import hashlib  # noqa: E402
import stat  # noqa: E402
import re  # noqa: E402

EXIT_OK = 0
EXIT_USAGE = 2
EXIT_LIST = 3
EXIT_IMAGE = 4
EXIT_MODULES = 5
EXIT_OUTPUT = 6
EXIT_CONVERT = 7
EXIT_DISK_FULL = 9

NO_ROOM = (errno.ENOSPC, errno.EDQUOT, errno.EFBIG)

CLASS_NAME = "CImages2Pdf"
# One resolution for every page: a page is (pixels / DPI) inches wide.
PAGE_DPI = 96
# The smallest page side img2pdf writes, in PDF units.
MIN_PAGE_SIDE = 3.0


def drop_own_folder_from_path():
    # This file is named like the module it imports; its folder must not shadow it.
    here = os.path.realpath(os.path.dirname(os.path.abspath(__file__)))
    kept = []
    for entry in sys.path:
        folder = os.path.realpath(entry or os.getcwd())
        if folder != here:
            kept.append(entry)
    sys.path[:] = kept


def report_progress(index, count):
    line = ("Current image[%d/%d]\n" % (index, count)).encode("ascii")
    written = 0
    while written < len(line):
        written += os.write(1, line[written:])


def read_list(list_path):
    with open(list_path, "rb") as handle:
        data = handle.read()
    if data.endswith(b"\n"):
        data = data[:-1]
    if not data:
        return None
    paths = data.split(b"\n")
    if any(not path for path in paths):
        return None
    return paths


def report_failed_image(index, count):
    line = ("Failed image[%d/%d]\n" % (index, count)).encode("ascii")
    written = 0
    while written < len(line):
        written += os.write(1, line[written:])


def at_least_smallest_page(page_width, page_height, image_width, image_height):
    """The page enlarged, proportions kept, until its smaller side is the smallest img2pdf writes."""
    smaller = min(page_width, page_height)
    if smaller >= MIN_PAGE_SIDE:
        return page_width, page_height, image_width, image_height
    scale = MIN_PAGE_SIDE / smaller
    return (
        max(page_width * scale, MIN_PAGE_SIDE),
        max(page_height * scale, MIN_PAGE_SIDE),
        max(image_width * scale, MIN_PAGE_SIDE),
        max(image_height * scale, MIN_PAGE_SIDE),
    )


def png_bit_depth(data):
    if data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 24:
        return data[24]
    return 8


def img2pdf_takes_as_is(image, data):
    """What img2pdf embeds safely; anything else is flattened first."""
    mode = image.mode
    if image.format == "JPEG":
        return mode in ("L", "RGB", "CMYK")
    if image.format in ("PNG", "GIF"):
        return mode in ("1", "L", "P", "RGB", "LA", "RGBA", "PA") and png_bit_depth(data) <= 8
    return False


def flatten(image_module, data):
    """The first frame as an 8-bit RGB or grey PNG, transparency laid on white."""
    from io import BytesIO

    image = image_module.open(BytesIO(data))
    image.seek(0)
    image.load()
    mode = image.mode
    if mode.startswith("I;16") or mode == "I":
        # 16-bit grey: scale to 8 bits instead of clipping everything above 255.
        image = image.convert("I").point(lambda value: value * (1.0 / 257.0)).convert("L")
    elif mode == "F":
        image = image.convert("L")
    if image.mode in ("LA", "PA", "RGBA", "P") or "transparency" in image.info:
        rgba = image.convert("RGBA")
        white = image_module.new("RGBA", rgba.size, (255, 255, 255, 255))
        image = image_module.alpha_composite(white, rgba).convert("RGB")
    elif image.mode not in ("1", "L", "RGB"):
        image = image.convert("RGB")
    out = BytesIO()
    image.save(out, format="PNG")
    return out.getvalue()


class Failure(Exception):
    def __init__(self, code, image=None):
        Exception.__init__(self, code)
        self.code = code
        self.image = image  # the index of the image at fault, if one is


class CImages2Pdf:
    def __init__(self, img2pdf_module, image_module, paths):
        self.img2pdf = img2pdf_module
        self.image = image_module
        self.paths = paths
        self.count = len(paths)
        self.reported = 0
        self.current = -1

    def load(self, index):
        try:
            with open(self.paths[index], "rb") as handle:
                data = handle.read()
        except OSError:
            raise Failure(EXIT_IMAGE, index)
        try:
            from io import BytesIO

            probe = self.image.open(BytesIO(data))
            if img2pdf_takes_as_is(probe, data):
                return data
        except Exception:
            raise Failure(EXIT_IMAGE, index)
        return self.flat(data, index)

    def flat(self, data, index):
        try:
            return flatten(self.image, data)
        except Exception:
            raise Failure(EXIT_IMAGE, index)

    def convert(self):
        """The PDF's bytes."""
        inputs = [self.load(index) for index in range(self.count)]
        flattened = set()
        fixed = self.img2pdf.get_fixed_dpi_layout_fun((PAGE_DPI, PAGE_DPI))
        converter = self

        class Source:
            # img2pdf reads the images one by one; reading tells which one it is at.
            def __init__(self, index):
                self.index = index

            def read(self):
                converter.current = self.index
                return inputs[self.index]

        def layout(width, height, dpi):
            index = converter.current + 1
            if index > converter.reported:
                converter.reported = index
                report_progress(index, converter.count)
            return at_least_smallest_page(*fixed(width, height, dpi))

        while True:
            self.current = -1
            try:
                return self.img2pdf.convert(
                    [Source(index) for index in range(self.count)],
                    layout_fun=layout,
                    first_frame_only=True,
                )
            except (Failure, MemoryError):
                raise
            except Exception:
                index = self.current
                if index < 0:
                    # Not one image's fault.
                    raise Failure(EXIT_CONVERT)
                if index in flattened:
                    # Flattening did not help.
                    raise Failure(EXIT_CONVERT, index)
                flattened.add(index)
                inputs[index] = self.flat(inputs[index], index)


def temporary_name(output_path):
    """The name the PDF is written under first, beside the output: fixed by the output's name,
    so whoever stops this script can remove what it left."""
    digest = hashlib.md5(os.fsencode(os.path.basename(output_path))).hexdigest()[:16]
    return os.path.join(os.path.dirname(os.path.abspath(output_path)), ".img2pdf-" + digest + ".tmp")


def open_temporary(temporary):
    """The empty file the program made under that name and listed by its device and inode for
    the clean-up after a kill, or else a new one."""
    flags = os.O_WRONLY | getattr(os, "O_CLOEXEC", 0)
    try:
        handle = os.open(temporary, flags | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        handle = None
    if handle is not None:
        status = os.fstat(handle)
        made = (stat.S_ISREG(status.st_mode) and status.st_size == 0 and status.st_nlink == 1
                and status.st_uid == os.geteuid())
        if made:
            os.set_blocking(handle, True)
            return handle
        os.close(handle)
    flags |= os.O_CREAT | os.O_EXCL
    try:
        return os.open(temporary, flags, 0o600)
    except FileExistsError:
        # Left by a run that was stopped; the output's name is reserved for this one.
        os.unlink(temporary)
        return os.open(temporary, flags, 0o600)


DESCRIPTOR_PATH = re.compile(r"/proc/[0-9]+/fd/[0-9]+")


def write_all(handle, data):
    """Writes `data` through `handle` (which it closes) to the disk; a failure says whether room
    ran out."""
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
    except OSError as error:
        raise Failure(EXIT_DISK_FULL if error.errno in NO_ROOM else EXIT_OUTPUT)


def write_into(descriptor_path, data):
    """The program's own hidden output, open in the program: written in place through the
    descriptor, so that no name in the output folder is opened or moved here."""
    try:
        handle = os.open(descriptor_path, os.O_WRONLY | os.O_TRUNC | getattr(os, "O_CLOEXEC", 0))
    except OSError as error:
        raise Failure(EXIT_DISK_FULL if error.errno in NO_ROOM else EXIT_OUTPUT)
    write_all(handle, data)


def write_beside(output_path, data):
    temporary = temporary_name(output_path)
    try:
        handle = open_temporary(temporary)
    except OSError as error:
        raise Failure(EXIT_DISK_FULL if error.errno in NO_ROOM else EXIT_OUTPUT)
    try:
        write_all(handle, data)
        try:
            mode = os.stat(output_path).st_mode & 0o777
        except OSError:
            mask = os.umask(0)
            os.umask(mask)
            mode = 0o666 & ~mask
        try:
            os.chmod(temporary, mode)
            if os.path.isdir(output_path):
                raise OSError("a folder stands at the output path")
            os.replace(temporary, output_path)
        except OSError:
            raise Failure(EXIT_OUTPUT)
        temporary = None
    finally:
        if temporary is not None:
            try:
                os.unlink(temporary)
            except OSError:
                pass


def main(argv):
    if len(argv) != 4 or argv[1] != CLASS_NAME or not argv[2] or not argv[3]:
        sys.stderr.write("usage: img2pdf.py %s LIST_FILE OUTPUT_PDF\n" % CLASS_NAME)
        return EXIT_USAGE
    drop_own_folder_from_path()
    try:
        import img2pdf
        from PIL import Image
    except ImportError:
        return EXIT_MODULES
    # Every image in the list is a copy the program wrote itself, of any size the user chose.
    Image.MAX_IMAGE_PIXELS = None
    try:
        paths = read_list(argv[2])
    except OSError:
        return EXIT_LIST
    if paths is None:
        return EXIT_LIST
    job = CImages2Pdf(img2pdf, Image, paths)
    try:
        if DESCRIPTOR_PATH.fullmatch(argv[3]):
            write_into(argv[3], job.convert())
        else:
            write_beside(argv[3], job.convert())
    except Failure as failure:
        if failure.image is not None:
            report_failed_image(failure.image + 1, job.count)
        return failure.code
    except OSError as error:
        return EXIT_DISK_FULL if error.errno in NO_ROOM else EXIT_OUTPUT
    except MemoryError:
        return EXIT_CONVERT
    return EXIT_OK


if __name__ == "__main__":
    sys.exit(main(sys.argv))
