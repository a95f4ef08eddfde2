#!/usr/bin/env python3
"""Checks that every #include of the product's sources runs downhill.

The floors, from the ground up (docs/architecture.md):
  1 runtime            platform/ (but platform/servers)
  2 stand-in servers   platform/servers/*
  3 engine             engine/ (engine/src is private to the engine itself)
  4 handlers           video/, audio/, image/; the association engine, association/
  5 tools              tools/*
  6 configuration tool config/
A file may include files of its own folder and of lower floors. On one floor only the stand-in
servers include each other (through their *_core libraries); handlers, the association engine and
the tools never include each other. Inside the configuration tool the folders are floors of their
own: app/ (application, main window) over pages/ over workers/ over dialogs/ (the dialog framework)
over resources/ (the resource numbers). Tests, benchmarks and scripts are not product code and may
include anything. An include is resolved as the compiler would find it: beside the including file
first, then by its path below any folder of the tree; one that names no file of the tree is a
system header. Prints every include that breaks a rule and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ("platform", "engine", "video", "audio", "image", "association", "tools", "config")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CONFIG_LEVELS = {"resources": 0, "dialogs": 1, "workers": 2, "pages": 3, "app": 4}


def floor(path):
    """The floor of a file, and the unit that may include itself freely (its folder group)."""
    parts = path.split("/")
    top = parts[0]
    if top == "platform":
        if len(parts) > 2 and parts[1] == "servers":
            return 2, "servers"
        return 1, "platform"
    if top == "engine":
        return 3, "engine"
    if top in ("video", "audio", "image", "association"):
        return 4, top
    if top == "tools":
        return 5, "tools/" + parts[1]
    if top == "config":
        return 6, "config"
    return None


def config_level(path):
    """The level of a configuration tool file among its folders; None outside them."""
    parts = path.split("/")
    return CONFIG_LEVELS.get(parts[1]) if parts[0] == "config" and len(parts) > 2 else None


def sources():
    for top in PRODUCT:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith((".h", ".cpp", ".c", ".hpp")):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def main():
    files = sorted(sources())
    by_suffix = {}
    for path in files:
        parts = path.split("/")
        for i in range(len(parts)):
            by_suffix.setdefault("/".join(parts[i:]), []).append(path)
    faults = []
    for path in files:
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        own_floor, own_unit = floor(path)
        for name in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if beside in files:
                target = beside
            else:
                candidates = by_suffix.get(os.path.normpath(name), [])
                if not candidates:
                    continue  # a system or generated header
                # Where one name is found in several places, the nearest floor is the one meant.
                target = min(candidates, key=lambda c: floor(c)[0])
            target_floor, target_unit = floor(target)
            reason = None
            if target.startswith("engine/src/") and not path.startswith("engine/src/"):
                reason = "the engine's private folder"
            elif target_floor > own_floor:
                reason = "a higher floor"
            elif target_floor == own_floor and target_unit != own_unit and own_unit != "servers":
                reason = "a neighbour on the same floor"
            elif own_unit == "config" and target_unit == "config":
                own_level, target_level = config_level(path), config_level(target)
                if own_level is not None and target_level is not None and target_level > own_level:
                    reason = "a higher folder of the configuration tool"
            if reason:
                faults.append(f"{path}: #include \"{name}\" ({target}) reaches {reason}")
    for fault in faults:
        print(fault)
    print(f"{len(files)} files read, {len(faults)} includes against the floors")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
