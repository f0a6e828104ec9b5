#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""No two configure presets share a build tree unless they configure it alike.

    check_presets.py [CMakePresets.json]

A preset that configures another's tree differently (tests off, another
toolchain, another cache variable) changes that preset's build and its list
of tests whenever it runs: `cmake --preset demo` once left the release tree
without its tests. Each visible configure preset is resolved as CMake
resolves it (its own fields first, then those of the presets it inherits, in
order), and presets whose binaryDir is the same must agree on the generator,
the toolchain file and every cache variable.
"""
import json
import os
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIELDS = ("binaryDir", "generator", "toolchainFile")


def resolve(presets, name, seen=()):
    """The fields of FIELDS and the cache variables of one preset."""
    if name in seen:
        raise SystemExit(f"presets inherit in a cycle: {' -> '.join(seen + (name,))}")
    preset = presets[name]
    parents = preset.get("inherits", [])
    parents = [parents] if isinstance(parents, str) else parents
    resolved = [resolve(presets, p, seen + (name,)) for p in parents]
    fields, cache = {}, {}
    for parent_fields, parent_cache in reversed(resolved):  # earlier parents win
        fields.update(parent_fields)
        cache.update(parent_cache)
    fields.update({k: preset[k] for k in FIELDS if k in preset})
    for key, value in preset.get("cacheVariables", {}).items():
        cache[key] = value.get("value") if isinstance(value, dict) else value
    return fields, cache


def expand(text, name):
    return text.replace("${sourceDir}", "").replace("${presetName}", name).lstrip("/")


def main(argv):
    path = argv[1] if len(argv) > 1 else os.path.join(SOURCE, "CMakePresets.json")
    with open(path, encoding="utf-8") as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
    trees = {}
    for name, preset in presets.items():
        if preset.get("hidden"):
            continue
        fields, cache = resolve(presets, name)
        tree = expand(fields.get("binaryDir", ""), name)
        if not tree:
            raise SystemExit(f"preset {name} has no binaryDir")
        setting = {k: expand(v, name) for k, v in fields.items() if k != "binaryDir"}
        setting.update({f"-D{k}": v for k, v in cache.items() if v is not None})
        trees.setdefault(tree, []).append((name, setting))
    problems = []
    for tree, users in sorted(trees.items()):
        first, want = users[0]
        for name, setting in users[1:]:
            differing = sorted(k for k in set(want) | set(setting) if want.get(k) != setting.get(k))
            if differing:
                problems.append(f"{first} and {name} share {tree} but differ in "
                                f"{', '.join(differing)}: each run of one changes the other's "
                                f"build and tests")
    for tree, users in sorted(trees.items()):
        print(f"{tree}: {', '.join(name for name, _ in users)}")
    if problems:
        raise SystemExit("\n".join(problems))
    print("every shared build tree is configured alike by each of its presets")


if __name__ == "__main__":
    main(sys.argv)
