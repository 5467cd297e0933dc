"""What the Python tests beside this file share: skipping with 77, naming
the Debian package that is missing; failures gathered, each said on
standard error, and the exit status they make; the screens the tests
build their files from."""
import shutil
import sys

failures = []


def skip(what, package):
    print(f"SKIPPED: no {what} (Debian's {package})")
    sys.exit(77)


def need(tools):
    """Skips unless every program of the (program, package) pairs is on the PATH."""
    for tool, package in tools:
        if shutil.which(tool) is None:
            skip(tool, package)


def fail(words):
    failures.append(words)
    print("FAILED: " + words, file=sys.stderr)


def finish():
    sys.exit(1 if failures else 0)


def screen(seed):
    """6912 bytes of a linear congruential generator, a screen unlike another seed's."""
    state, data = seed | 1, bytearray()
    for _ in range(6912):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        data.append(state >> 24)
    return bytes(data)
