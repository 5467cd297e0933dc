"""tavo on a desktop: the build installed into a prefix of its own, the
MIME database made there by update-mime-database, and then as a file
manager sees the files: the type GIO gives each of the seven kinds (by an
ending in any case, and TZX, PZX and SZX also without one), and the
thumbnailer's Exec line run as the file manager runs it, for a tape, a
snapshot and a screen (a PNG no larger than asked), and for a tape that
holds no screen (no file, an exit status not 0).

    desktop_test.py CMAKE BUILD_DIR

Exits 77, saying which Debian package is missing, when update-mime-database
(shared-mime-info) or gio (libglib2.0-bin) is not there.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from script_checks import fail, failures, finish, need, screen

cmake, build = sys.argv[1], sys.argv[2]
need((("update-mime-database", "shared-mime-info"), ("gio", "libglib2.0-bin")))


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, timeout=60, **options)


# ---- The files, from the formats' descriptions ------------------------------

def tap_block(flag, data):
    checksum = flag
    for byte in data:
        checksum ^= byte
    block = bytes([flag]) + data + bytes([checksum])
    return struct.pack("<H", len(block)) + block


def header(name, length):   # CODE: type, name padded to 10, length, start 16384, 32768
    return tap_block(0, bytes([3]) + name.ljust(10).encode() + struct.pack("<HHH", length, 16384, 32768))


loading = screen(5)
tap = header("loading", 6912) + tap_block(255, loading)
no_screen_tap = header("code", 100) + tap_block(255, bytes(100))
tzx = b"ZXTape!\x1a\x01\x14"
for offset in (0, 21):   # each block of the .tap as a standard-speed block
    length = struct.unpack_from("<H", tap, offset)[0]
    tzx += b"\x10" + struct.pack("<HH", 1000, length) + tap[offset + 2:offset + 2 + length]
pzx = b"PZXT" + struct.pack("<I", 2) + b"\x01\x00"
sna = bytes(23) + struct.pack("<H", 0xFF00) + bytes([1, 7]) + loading + bytes(49152 - 6912)
z80 = bytes(6) + struct.pack("<H", 0x8000) + bytes(4) + bytes([0]) + bytes(17) + loading + bytes(49152 - 6912)
szx = b"ZXST" + bytes([1, 4, 1, 0])

kinds = {   # name: bytes, type
    "game.tap": (tap, "application/x-zx-spectrum-tap"),
    "GAME.TZX": (tzx, "application/x-zx-spectrum-tzx"),
    "tape.Pzx": (pzx, "application/x-zx-spectrum-pzx"),
    "snap.sna": (sna, "application/x-zx-spectrum-sna"),
    "snap.Z80": (z80, "application/x-zx-spectrum-z80"),
    "snap.szx": (szx, "application/x-zx-spectrum-szx"),
    "title.SCR": (loading, "image/x-zx-spectrum-scr"),
    "tzx-without-ending": (tzx, "application/x-zx-spectrum-tzx"),
    "pzx-without-ending": (pzx, "application/x-zx-spectrum-pzx"),
    "szx-without-ending": (szx, "application/x-zx-spectrum-szx"),
}

with tempfile.TemporaryDirectory() as work:
    prefix = os.path.join(work, "prefix")
    files = os.path.join(work, "files")
    os.mkdir(files)
    for name, (data, _) in kinds.items():
        with open(os.path.join(files, name), "wb") as out:
            out.write(data)
    with open(os.path.join(files, "none.tap"), "wb") as out:
        out.write(no_screen_tap)

    # ---- Installed, and the database made -----------------------------------
    done = run([cmake, "--install", build, "--prefix", prefix])
    if done.returncode != 0:
        print(done.stdout.decode(), done.stderr.decode(), file=sys.stderr)
        sys.exit("FAILED: cmake --install")
    share = os.path.join(prefix, "share")
    package = os.path.join(share, "mime", "packages", "tavo.xml")
    thumbnailer = os.path.join(share, "thumbnailers", "tavo.thumbnailer")
    for path in (package, thumbnailer):
        if not os.path.isfile(path):
            fail(f"the install put no {os.path.relpath(path, prefix)}")
    if failures:
        sys.exit(1)
    # Debian's own types beside tavo's, as on a desktop.
    shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", os.path.dirname(package))
    done = run(["update-mime-database", os.path.join(share, "mime")])
    if done.returncode != 0:
        sys.exit("FAILED: update-mime-database: " + done.stderr.decode())
    environment = dict(os.environ, XDG_DATA_DIRS=share, XDG_DATA_HOME=os.path.join(work, "home"),
                       PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", ""))

    # ---- Each kind its own type ---------------------------------------------
    for name, (_, expected) in kinds.items():
        done = run(["gio", "info", "-a", "standard::content-type", os.path.join(files, name)], env=environment)
        got = [line.split(": ", 1)[1] for line in done.stdout.decode().splitlines() if "content-type" in line]
        if got != [expected]:
            fail(f"{name}: gio gives {got}, not {expected}")

    # ---- The thumbnailer's types are the package's ---------------------------
    namespace = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
    types = {t.get("type") for t in ElementTree.parse(package).getroot().findall("m:mime-type", namespace)}
    entry = {}
    with open(thumbnailer, encoding="utf-8") as lines:
        for line in lines:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    listed = {t for t in entry.get("MimeType", "").split(";") if t}
    if listed != types or len(types) != 7:
        fail(f"the thumbnailer's types {sorted(listed)} are not the package's seven {sorted(types)}")

    # ---- The Exec line, as a file manager runs it -----------------------------
    def thumbnail(name, size):
        output = os.path.join(work, "thumbnail.png")
        if os.path.exists(output):
            os.remove(output)
        words = [{"%s": str(size), "%i": os.path.join(files, name), "%o": output}.get(w, w) for w in entry["Exec"].split()]
        done = run(words, env=environment)
        if not os.path.exists(output):
            return done.returncode, None
        with open(output, "rb") as picture:
            data = picture.read()
        return done.returncode, data

    for name, size in (("game.tap", 128), ("GAME.TZX", 256), ("snap.sna", 128), ("snap.Z80", 512), ("title.SCR", 1024)):
        status, data = thumbnail(name, size)
        if status != 0 or data is None or not data.startswith(b"\x89PNG\r\n\x1a\n") or data[12:16] != b"IHDR":
            fail(f"{name} at {size}: exit status {status}, no PNG")
            continue
        width, height = struct.unpack_from(">II", data, 16)
        if not (size / 2 <= max(width, height) <= size):
            fail(f"{name} at {size}: {width} x {height}")
    status, data = thumbnail("none.tap", 128)
    if status == 0 or data is not None:
        fail(f"a tape without a screen: exit status {status}, {'a file' if data is not None else 'no file'}")

finish()
