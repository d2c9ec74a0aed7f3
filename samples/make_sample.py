#!/usr/bin/env python3
"""Writes sample.trc: the address stream of a small ARM-like program, a blocked matrix
multiply followed by walks over a linked list, as a text trace of four header lines and one
record per line ("I 00008160": kind, space, hex byte address). Kinds: I instruction fetch,
R data read, W data write. The seed is fixed, so the file regenerates byte for byte:

    python3 samples/make_sample.py [OUTPUT]
"""

import os
import random
import sys

SEED = 1987
N = 32            # matrices of N x N 32-bit integers
BLOCK = 8         # tile edge of the blocked multiply
NODES = 1000      # linked-list nodes
WALKS = 3         # passes over the list

CODE = 0x00008000
A, B, C = 0x00020000, 0x00021000, 0x00022000
HEAP = 0x00040000
NODE_SIZE = 16    # value, next, two words of payload
STACK_TOP = 0x7FFFF000

records = []


def fetch(pc, count=1):
    for i in range(count):
        records.append(("I", pc + 4 * i))


def read(address):
    records.append(("R", address))


def write(address):
    records.append(("W", address))


def call(entry, saved):
    """A call: the branch and a push of `saved` registers onto the stack."""
    fetch(entry)
    sp = STACK_TOP - 4 * saved
    for r in range(saved):
        write(sp + 4 * r)
    return sp


def ret(sp, saved, pc):
    for r in range(saved):
        read(sp + 4 * r)
    fetch(pc)


def element(base, row, col):
    return base + 4 * (row * N + col)


def matmul():
    # Loop nests at fixed places in the function's code, as a compiler would lay them out.
    entry, tile_loop, row_loop, col_loop, inner, col_end, exit_pc = (
        0x8100, 0x8110, 0x8130, 0x8140, 0x8160, 0x8174, 0x81A0)
    sp = call(entry, 4)
    fetch(entry + 4, 3)
    for ii in range(0, N, BLOCK):
        for jj in range(0, N, BLOCK):
            for kk in range(0, N, BLOCK):
                fetch(tile_loop, 6)
                for i in range(ii, ii + BLOCK):
                    fetch(row_loop, 3)
                    for j in range(jj, jj + BLOCK):
                        fetch(col_loop, 4)
                        read(element(C, i, j))
                        fetch(col_loop + 16, 2)
                        for k in range(kk, kk + BLOCK):
                            fetch(inner)          # ldr a, [A + 4k]
                            read(element(A, i, k))
                            fetch(inner + 4)      # ldr b, [B + 4kN]
                            read(element(B, k, j))
                            fetch(inner + 8, 3)   # mla, add, cmp; then the loop branch
                            fetch(inner + 20)
                        fetch(col_end, 2)
                        write(element(C, i, j))
                        fetch(col_end + 8, 2)
    ret(sp, 4, exit_pc)


def build_list(rng):
    """Nodes allocated in a shuffled order, so the walk jumps about the heap."""
    slots = list(range(NODES))
    rng.shuffle(slots)
    return [HEAP + NODE_SIZE * s for s in slots]


def walk(nodes):
    entry, loop, exit_pc = 0x8400, 0x8410, 0x8430
    sp = call(entry, 2)
    fetch(entry + 4, 3)
    for node in nodes:
        fetch(loop)           # ldr v, [p]
        read(node)
        fetch(loop + 4)       # add sum, v
        fetch(loop + 8)       # ldr p, [p, #4]
        read(node + 4)
        fetch(loop + 12)      # cmp p, #0; bne loop
    fetch(exit_pc)
    write(sp - 4)             # the sum, spilled
    ret(sp, 2, exit_pc + 4)


def main():
    rng = random.Random(SEED)
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "sample.trc")
    fetch(CODE, 8)            # start-up
    matmul()
    nodes = build_list(rng)
    for _ in range(WALKS):
        fetch(CODE + 0x20, 2)
        walk(nodes)
    fetch(CODE + 0x30, 4)     # exit

    header = [
        f"# zavadudado sample trace: a blocked {N}x{N} matrix multiply, then {WALKS} walks over a {NODES}-node linked list",
        f"# made by samples/make_sample.py with seed {SEED}; it regenerates the file byte for byte",
        "# each record: a kind (I instruction fetch, R data read, W data write), a space, a hex byte address",
        f"# records: {len(records)}",
    ]
    with open(output, "wb") as out:
        out.write(("\n".join(header) + "\n").encode("ascii"))
        out.write("".join(f"{kind} {address:08x}\n" for kind, address in records).encode("ascii"))
    print(f"Wrote {len(records)} records to {output}.")


if __name__ == "__main__":
    main()
