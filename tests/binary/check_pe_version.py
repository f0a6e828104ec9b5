#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the version resource of zelquant.dll (or zelquant_ext.dll).

    check_pe_version.py zelquant.dll VERSION

The fixed part (what Windows compares when it replaces a file) must carry
VERSION as file and product version, a.b.c.0, for a DLL; the string table
the same version as text, the module's file name, a description, and a
copyright that names the MIT licence.
"""
import os
import struct
import sys


def string_value(data, key):
    """The value of a String entry of the StringFileInfo table, or None."""
    at = data.find(key.encode("utf-16le") + b"\0\0")
    if at < 0:
        return None
    at += 2 * len(key) + 2
    while data[at:at + 2] == b"\0\0":   # padding to a 32-bit boundary
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16le")


def main(dll, version):
    with open(dll, "rb") as f:
        data = f.read()
    problems = []
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0 or data.find("VS_VERSION_INFO".encode("utf-16le")) < 0:
        print(f"FAIL: {dll} has no version resource")
        return 1
    (_, _, file_ms, file_ls, prod_ms, prod_ls, _, _, _, file_type, _, _, _) = \
        struct.unpack_from("<13I", data, at)
    want = [int(v) for v in version.split(".")] + [0]
    for what, ms, ls in (("file", file_ms, file_ls), ("product", prod_ms, prod_ls)):
        got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if got != want:
            problems.append(f"fixed {what} version {got}, expected {want}")
    if file_type != 2:
        problems.append(f"file type {file_type}, not VFT_DLL (2)")
    expect = {
        "FileVersion": lambda v: v == version,
        "ProductVersion": lambda v: v == version,
        "ProductName": lambda v: v == "zelquant",
        "OriginalFilename": lambda v: v == os.path.basename(dll),
        "FileDescription": lambda v: bool(v) and "zelquant" in v,
        "LegalCopyright": lambda v: bool(v) and "Copyright" in v and "MIT" in v,
    }
    for key, ok in expect.items():
        value = string_value(data, key)
        print(f"{key}: {value!r}")
        if value is None or not ok(value):
            problems.append(f"{key} is {value!r}")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
