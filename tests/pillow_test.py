"""tavo-screens' PNGs as Debian's Pillow reads them: for each switch and
scale, every --png picture is the BMP that the same switches give, each of
its pixels an N x N square; a screen with flashing cells is an animation
of two frames of 320 ms, looping for ever, its second frame the BMP of the
same screen with ink and paper swapped in the flashing cells (drawn over
the first where they are, when they are few).

    pillow_test.py TAVO_SCREENS

Exits 77 when Pillow (Debian's python3-pil) is not there.
"""
import os
import subprocess
import sys
import tempfile

from script_checks import fail, finish, screen, skip

try:
    from PIL import Image
except ImportError:
    skip("Pillow", "python3-pil")

program = os.path.abspath(sys.argv[1])


def swapped(data):
    """Ink and paper swapped, by attribute, in the flashing cells."""
    out = bytearray(data)
    for i in range(6144, len(out)):
        a = out[i]
        if a & 0x80:
            out[i] = (a & 0xC0) | (a & 7) << 3 | (a >> 3) & 7
    return bytes(out)


flashing = screen(7)
still = bytes(b if i < 6144 else b & 0x7F for i, b in enumerate(screen(8)))
pair = bytearray(still)
pair[6144 + 7 * 32 + 5] |= 0x80   # two cells apart flash: the second frame is a part of the picture
pair[6144 + 3 * 32 + 9] |= 0x80
inputs = {   # name: bytes, whether a cell flashes (before the switches)
    "flash.scr": (flashing, True),
    "pair.scr": (bytes(pair), True),
    "still.scr": (still, False),
    "short.scr": (flashing[:6144], False),   # black-white by the size rules
}

with tempfile.TemporaryDirectory() as work:
    for name, (data, _) in inputs.items():
        with open(os.path.join(work, name), "wb") as out:
            out.write(data)
        with open(os.path.join(work, "swapped-" + name), "wb") as out:
            out.write(swapped(data))

    for switches in ([], ["-i"], ["-w"], ["-b", "-i"], ["-n"]):
        for scale in (1, 3):
            case = " ".join(switches + ["--scale", str(scale)])
            bmps, pngs = os.path.join(work, "bmp"), os.path.join(work, "png")
            for folder in (bmps, pngs):
                os.makedirs(folder, exist_ok=True)
            names = list(inputs) + ["swapped-" + name for name in inputs]
            for arguments in (switches + ["-d", bmps], switches + ["--png", "--scale", str(scale), "-d", pngs]):
                done = subprocess.run([program] + arguments + names, cwd=work, capture_output=True, timeout=60)
                if done.returncode != 0:
                    fail(f"{arguments}: exit status {done.returncode}: {done.stderr.decode()}")

            def bmp(name):
                with Image.open(os.path.join(bmps, name + ".bmp")) as picture:
                    return picture.convert("RGB").resize((256 * scale, 192 * scale), Image.NEAREST).tobytes()

            for name, (_, flashes) in inputs.items():
                animated = flashes and "-w" not in switches
                with Image.open(os.path.join(pngs, name + ".png")) as picture:
                    if picture.format != "PNG" or picture.mode != "P" or picture.size != (256 * scale, 192 * scale):
                        fail(f"{case}: {name}: {picture.format} {picture.mode} {picture.size}")
                        continue
                    frames = getattr(picture, "n_frames", 1)
                    if frames != (2 if animated else 1):
                        fail(f"{case}: {name}: {frames} frames")
                        continue
                    if picture.convert("RGB").tobytes() != bmp(name):
                        fail(f"{case}: {name}: the first frame is not the BMP's picture")
                    if not animated:
                        continue
                    if picture.info.get("loop") != 0:
                        fail(f"{case}: {name}: loops {picture.info.get('loop')} times, not for ever")
                    for frame, expected in ((0, bmp(name)), (1, bmp("swapped-" + name))):
                        picture.seek(frame)
                        if picture.info.get("duration") != 320:
                            fail(f"{case}: {name}: frame {frame + 1} lasts {picture.info.get('duration')} ms")
                        if picture.convert("RGB").tobytes() != expected:
                            fail(f"{case}: {name}: frame {frame + 1} is not the BMP of its phase")

finish()
