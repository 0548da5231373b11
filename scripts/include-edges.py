#!/usr/bin/env python3
"""Checks the direction of #include "..." edges between the tree's top-level folders and
between the subfolders of client/.

Modules depend downward only: platform includes nothing of ours; common includes
platform; the libraries include common, platform and the libraries built before them (the
order of QV_MODULES in the top-level CMakeLists.txt); the programs include libraries, never
another program; testing/ includes anything it tests. Inside client/: app -> main ->
panels -> video and devices -> room; room includes nothing of client/ outside itself.

Test code (files under a tests/, fuzz/ or bench/ folder) is checked apart: it may include
what its module may, its own module, the reference servers under testing/ and the test
helpers of other modules (files under their tests/ or testing/ folders); a program's tests
may also include other programs (end-to-end tests drive several of them).

  scripts/include-edges.py           prints each forbidden include as file:line, exits 1
  scripts/include-edges.py --list    prints the edge table (forbidden edges marked "!")
"""

import os
import re
import sys
from collections import defaultdict

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Levels of the top-level folders. A library or program may include its own folder and
# folders of a lower level; libraries of one level follow the build order among themselves.
PLATFORM, COMMON, LIBRARY, PROGRAM, TESTING = range(5)
LIBRARY_ORDER = ["outside", "confmgr", "media", "printprefs", "docconv", "filetransfer", "whiteboard",
                 "streaming", "recorder"]
PROGRAMS = ["client", "player", "tools", "launcher", "resources"]
# Subfolders of client/, bottom up; folders of one level do not include each other.
CLIENT_LEVELS = {"room": 0, "video": 1, "devices": 1, "panels": 2, "main": 3, "app": 4, "": 5}
TEST_FOLDERS = {"tests", "fuzz", "bench", "testing"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIP_DIRS = {".git", ".ci"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def module_order():
    """Library folders in the order the top-level CMakeLists.txt builds them."""
    order = []
    try:
        with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"set\(QV_MODULES(.*?)\)", text, re.S)
        if block:
            for name in block.group(1).split():
                top = name.split("/")[0]
                if top in LIBRARY_ORDER and top not in order:
                    order.append(top)
    except OSError:
        pass
    return order + [m for m in LIBRARY_ORDER if m not in order]


ORDER = module_order()


def level(top):
    if top == "platform":
        return (PLATFORM, 0)
    if top == "common":
        return (COMMON, 0)
    if top in ORDER:
        return (LIBRARY, ORDER.index(top))
    if top == "testing":
        return (TESTING, 0)
    return (PROGRAM, 0)


def known_tops():
    return {d for d in os.listdir(TOP)
            if os.path.isdir(os.path.join(TOP, d)) and not d.startswith((".", "build"))}


def is_test_path(parts):
    return any(p in TEST_FOLDERS for p in parts[1:-1]) or parts[0] == "testing"


def client_sub(parts):
    """The client/ subfolder of a path (empty for files directly in client/)."""
    return parts[1] if len(parts) > 2 else ""


def top_allowed(src, dst):
    """May code of the top-level folder src include dst?"""
    if src == dst:
        return True
    (ls, os_), (ld, od) = level(src), level(dst)
    if ls == TESTING:
        return True
    if ls == PROGRAM:
        return ld < PROGRAM
    if ls == LIBRARY:
        return ld < LIBRARY or (ld == LIBRARY and od < os_)
    return ld < ls


def client_allowed(src_sub, dst_sub):
    if src_sub == dst_sub:
        return True
    if src_sub not in CLIENT_LEVELS or dst_sub not in CLIENT_LEVELS:
        return True
    return CLIENT_LEVELS[dst_sub] < CLIENT_LEVELS[src_sub]


def allowed(src_parts, dst_parts, test_code):
    src, dst = src_parts[0], dst_parts[0]
    if test_code:
        # Test code may reach the servers and other modules' test helpers.
        if dst == "testing" or is_test_path(dst_parts) or src == "testing":
            return True
        if src == "platform" and dst == "common":
            return True  # the platform's tests may link common; its libraries may not
        if level(src)[0] == PROGRAM and level(dst)[0] == PROGRAM:
            return True  # end-to-end tests drive several programs
        return top_allowed(src, dst)
    if not top_allowed(src, dst):
        return False
    if src == dst == "client":
        return client_allowed(client_sub(src_parts), client_sub(dst_parts))
    return True


def sources(tops):
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(TOP, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and d != "corpus")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), TOP)


def main(argv):
    listing = "--list" in argv[1:]
    tops = known_tops()
    edges = defaultdict(int)  # (kind, from, to) -> count
    offences = []
    for path in sources(tops):
        parts = path.split(os.sep)
        test_code = is_test_path(parts)
        kind = "test" if test_code else "code"
        with open(os.path.join(TOP, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                dst_parts = target.split("/")
                if dst_parts[0] not in tops or len(dst_parts) < 2:
                    continue  # beside the file, generated, or a system header
                ok = allowed(parts, dst_parts, test_code)
                edges[(kind, parts[0], dst_parts[0])] += 1
                if parts[0] == dst_parts[0] == "client":
                    edges[(kind, "client/" + client_sub(parts), "client/" + client_sub(dst_parts))] += 1
                if not ok:
                    offences.append(f"{path}:{number}: {parts[0]}"
                                    f"{'/' + client_sub(parts) if parts[0] == 'client' else ''} -> "
                                    f"\"{target}\"")
    if listing:
        for kind, title in (("code", "libraries and programs"), ("test", "tests, fuzz targets and benchmarks")):
            print(f"# {title}")
            for (k, src, dst), count in sorted(edges.items()):
                if k != kind or src == dst:
                    continue
                sp, dp = src.split("/"), dst.split("/")
                ok = allowed(sp + ["x"], dp + ["x"], kind == "test")
                print(f"{'!' if not ok else ' '} {src:20} -> {dst:20} {count}")
    for line in offences:
        print(line)
    if offences:
        print(f"{len(offences)} forbidden include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
