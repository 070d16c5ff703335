#!/usr/bin/env python3
"""Checks a CUDA plug-in: its dynamic symbol table exports only vexo_
symbols, and (when it carries device code) its fat binary holds machine
code for exactly compute capabilities 8.0, 8.6, 8.9 and 12.0 and no PTX.

Fat binary layout walked here: a header (magic 0xBA55ED50, u16 version,
u16 header size, u64 payload size) followed by entries, each starting with
u16 kind (1 = PTX, 2 = ELF), u16, u32 entry header size, u64 payload size,
and at byte 28 of the entry header the u32 architecture (80 = sm_80)."""
import struct
import subprocess
import sys
import tempfile

EXPECTED_ARCHS = {80, 86, 89, 120}
FATBIN_MAGIC = 0xBA55ED50


def exported_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def fatbin_entries(path):
    with tempfile.NamedTemporaryFile() as tmp:
        done = subprocess.run(["objcopy", "-O", "binary", "--only-section=.nv_fatbin", path, tmp.name],
                              capture_output=True)
        if done.returncode != 0:
            return None
        data = open(tmp.name, "rb").read()
    if not data:
        return None
    entries = []
    pos = 0
    while pos + 16 <= len(data):
        magic, _version, header_size, fat_size = struct.unpack_from("<IHHQ", data, pos)
        if magic != FATBIN_MAGIC:
            pos += 8  # fat binaries are 8-byte aligned; skip padding
            continue
        entry = pos + header_size
        end = entry + fat_size
        while entry + 32 <= end:
            kind, _flags, entry_header, payload = struct.unpack_from("<HHIQ", data, entry)
            arch = struct.unpack_from("<I", data, entry + 28)[0]
            entries.append((kind, arch))
            entry += entry_header + payload
        pos = end
    return entries


def main():
    path = sys.argv[1]
    failures = []
    foreign = [s for s in exported_symbols(path) if not s.startswith("vexo_")]
    if foreign:
        failures.append("exports symbols other than vexo_: " + ", ".join(foreign[:10]))
    entries = fatbin_entries(path)
    if entries is not None:
        kinds = {kind for kind, _ in entries}
        archs = {arch for _, arch in entries}
        if kinds != {2}:
            failures.append("device code other than machine code (kinds %s; 1 is PTX)" % sorted(kinds))
        if archs != EXPECTED_ARCHS:
            failures.append("architectures %s, expected %s" % (sorted(archs), sorted(EXPECTED_ARCHS)))
    for failure in failures:
        print(path + ": " + failure)
    if not failures:
        print(path + ": ok" + ("" if entries is None else " (%d device images)" % len(entries)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
