#!/usr/bin/env python3
"""Writes the delayed imports of a set of shared libraries.

usage: make_delayed_imports.py NAME OUT_DIR LIBRARY...

For every function the libraries export, NAME.S gets an entry of that name (hidden: each module
that links the set has its own) that jumps through a slot. The slots start empty; the first call of
an entry goes to the set's resolver, which loads the function's library by its SONAME and fills the
slot, so later calls cost one load and one indirect jump. NAME.cpp holds the table the resolver
reads: the libraries' SONAMEs and, in slot order, each function's name and library, and the set's
lookup of a function's own address by name (delayed/NAME.h, written by CMake, declares it). Only
the x86-64 System V calling convention is written here.
"""
import os
import re
import subprocess
import sys

FUNCTION_TYPES = {"T", "W", "i"}  # text, weak text, indirect function


def soname(path):
    dump = subprocess.run(["objdump", "-p", path], check=True, capture_output=True, text=True).stdout
    match = re.search(r"^\s*SONAME\s+(\S+)", dump, re.M)
    if not match:
        sys.exit(f"{path}: no SONAME")
    return match.group(1)


def exported_functions(path):
    listing = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) != 3 or fields[1] not in FUNCTION_TYPES:
            continue
        name = fields[2]
        if "@" in name:
            name, _, version = name.partition("@")
            if not version.startswith("@"):  # an older version kept for old binaries
                continue
        yield name


def assembly(name, functions):
    slots, table = f"peekora_delayed_{name}_slots", f"peekora_delayed_{name}"
    out = [f"# Delayed imports of the set {name}: written by make_delayed_imports.py.", "\t.text"]
    for index, (function, _) in enumerate(functions):
        out += [
            f"\t.globl {function}", f"\t.hidden {function}", f"\t.type {function}, @function",
            "\t.p2align 4", f"{function}:",
            f"\tmovq {slots}+{8 * index}(%rip), %r11", "\ttestq %r11, %r11", "\tjz 1f", "\tjmp *%r11",
            f"1:\tmovl ${index}, %r11d", "\tjmp .Lresolve", f"\t.size {function}, .-{function}",
        ]
    # The first call of an entry: the argument registers (and %al, the vector count of a variadic
    # call) are kept around the resolver, which answers the function's address; the call then
    # goes on to it as if the entry had jumped there at once.
    vectors = [f"\tmovdqu %xmm{i}, {16 * i}(%rsp)" for i in range(8)]
    out += [
        "\t.p2align 4", ".Lresolve:", "\t.cfi_startproc", "\t.cfi_def_cfa_offset 8",
        "\tpushq %rbp", "\t.cfi_def_cfa_offset 16", "\t.cfi_offset %rbp, -16",
        "\tmovq %rsp, %rbp", "\t.cfi_def_cfa_register %rbp",
        "\tpushq %rdi", "\tpushq %rsi", "\tpushq %rdx", "\tpushq %rcx", "\tpushq %r8", "\tpushq %r9",
        "\tpushq %rax", "\tsubq $136, %rsp", *vectors,
        f"\tleaq {table}(%rip), %rdi", "\tmovl %r11d, %esi", "\tcall PeekoraResolveDelayedImport",
        "\tmovq %rax, %r11",
    ]
    out += [f"\tmovdqu {16 * i}(%rsp), %xmm{i}" for i in range(8)]
    out += [
        "\taddq $136, %rsp", "\tpopq %rax", "\tpopq %r9", "\tpopq %r8", "\tpopq %rcx", "\tpopq %rdx",
        "\tpopq %rsi", "\tpopq %rdi", "\tpopq %rbp", "\t.cfi_def_cfa %rsp, 8", "\tjmp *%r11",
        "\t.cfi_endproc", '\t.section .note.GNU-stack,"",@progbits', "",
    ]
    return "\n".join(out)


def table(name, libraries, functions):
    out = [
        f"// Delayed imports of the set {name}: written by make_delayed_imports.py.",
        '#include "DelayedImports.h"', f'#include "delayed/{name}.h"', "", "#include <cstring>", "",
        "namespace {",
        "constexpr const char* kLibraries[] = {" + ", ".join(f'"{soname}"' for soname in libraries) + "};",
        "constexpr peekora::DelayedFunction kFunctions[] = {",
    ]
    out += [f'    {{"{function}", {library}}},' for function, library in functions]
    out += [
        "};", "std::atomic<void*> libraryHandles[std::size(kLibraries)];", "}  // namespace", "",
        f'extern "C" PEEKORA_DELAYED_HIDDEN void* peekora_delayed_{name}_slots[std::size(kFunctions)];',
        f'void* peekora_delayed_{name}_slots[std::size(kFunctions)];',
        f'extern "C" PEEKORA_DELAYED_HIDDEN const peekora::DelayedImportSet peekora_delayed_{name};',
        f"const peekora::DelayedImportSet peekora_delayed_{name} = {{kLibraries, libraryHandles, kFunctions,",
        f"                                                       peekora_delayed_{name}_slots}};", "",
        f'void* peekora_delayed_{name}_target(const char* function) {{',
        "    for (uint32_t i = 0; i < std::size(kFunctions); ++i) {",
        "        if (std::strcmp(kFunctions[i].name, function) == 0) {",
        f"            return PeekoraResolveDelayedImport(&peekora_delayed_{name}, i);",
        "        }", "    }", "    return nullptr;", "}", "",
    ]
    return "\n".join(out)



def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    name, out_dir, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    libraries, functions, seen = [], [], set()
    for path in paths:
        libraries.append(soname(path))
        for function in sorted(set(exported_functions(path))):
            if function not in seen:
                seen.add(function)
                functions.append((function, len(libraries) - 1))
    for suffix, text in ((".S", assembly(name, functions)), (".cpp", table(name, libraries, functions))):
        path = os.path.join(out_dir, name + suffix)
        # Written only when it changes, so that a configure run rebuilds nothing needlessly.
        if not os.path.exists(path) or open(path).read() != text:
            with open(path, "w") as f:
                f.write(text)


if __name__ == "__main__":
    main()
