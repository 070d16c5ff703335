#!/usr/bin/env python3
"""Compiles a kernel source for every variant and architecture with ptxas
reporting its resource use, prints the registers of every kernel, and fails
when one exceeds the budget: 64 registers per thread, 62 on compute
capability 8.0 and 56 on 12.0. With --no-spills it also prints the spill
bytes and fails when a kernel spills (for kernels built under a register
cap, whose registers never exceed it).

usage: check_kernel_registers.py [--no-spills] NVCC SOURCE SOURCE_ROOT VARIANT..."""
import re
import subprocess
import sys
import tempfile

ARCHS = [80, 86, 89, 120]
BUDGET = {80: 62, 120: 56}
DEFAULT_BUDGET = 64


def usage(nvcc, source, root, variant):
    coeff, energy = re.fullmatch(r"c(\d+)e(\d+)", variant).groups()
    cmd = [nvcc, "-std=c++20", "-c", "--threads", "4", "-Xptxas", "-v", "-I" + root, "-I" + root + "/include", "-DVEXO_HAVE_CUDA=1",
           "-DVEXO_COEFF_BITS=" + coeff, "-DVEXO_ENERGY_BITS=" + energy, source]
    for arch in ARCHS:
        cmd.append("-gencode=arch=compute_%d,code=sm_%d" % (arch, arch))
    with tempfile.NamedTemporaryFile(suffix=".o") as out:
        done = subprocess.run(cmd + ["-o", out.name], capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stdout + done.stderr)
        raise SystemExit("%s: nvcc failed for %s" % (source, variant))
    found = []
    kernel = arch = None
    spills = (0, 0)
    for line in (done.stdout + done.stderr).splitlines():
        m = re.search(r"Compiling entry function '([^']+)' for 'sm_(\d+)'", line)
        if m:
            kernel, arch = m.group(1), int(m.group(2))
            continue
        m = re.search(r"(\d+) bytes spill stores, (\d+) bytes spill loads", line)
        if m and kernel is not None:
            spills = (int(m.group(1)), int(m.group(2)))
            continue
        m = re.search(r"Used (\d+) registers", line)
        if m and kernel is not None:
            found.append((kernel, arch, int(m.group(1)), spills))
            kernel = None
            spills = (0, 0)
    return found


def main():
    args = sys.argv[1:]
    no_spills = args[:1] == ["--no-spills"]
    if no_spills:
        args = args[1:]
    nvcc, source, root = args[:3]
    failures = 0
    for variant in args[3:]:
        found = usage(nvcc, source, root, variant)
        if sorted(a for _, a, _, _ in found) != ARCHS:
            print("%s %s: expected one kernel per architecture, got %s" % (source, variant, found))
            failures += 1
        for kernel, arch, registers, (stores, loads) in found:
            budget = BUDGET.get(arch, DEFAULT_BUDGET)
            over = registers > budget
            spilled = no_spills and (stores > 0 or loads > 0)
            verdict = "OVER BUDGET" if over else ("SPILLS" if spilled else "ok")
            line = "%-9s sm_%-3d %3d registers (budget %d)" % (variant, arch, registers, budget)
            if no_spills:
                line += " %d/%d bytes spilled/reloaded" % (stores, loads)
            print(line + " " + verdict)
            failures += over or spilled
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
