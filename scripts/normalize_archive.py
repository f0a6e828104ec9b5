#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Rewrites archives so that the same files give the same bytes: members in
name order, each dated EPOCH, owned by root, permissions kept (a file is 0644,
or 0755 if anyone may run it; a directory 0755), compressed with fixed
settings and, for gzip, without a name or time in its header.

    normalize_archive.py EPOCH ARCHIVE...      (.zip, .tar.gz, .tgz)

EPOCH is SOURCE_DATE_EPOCH (seconds since 1970, UTC). Used by the CPack
post-build script of the Windows ZIPs and for the Python sdist
(tests/python/build_package.py).
"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def mode(is_dir, old):
    return 0o755 if is_dir or old & 0o111 else 0o644


def normalize_zip(path, epoch):
    # ZIP times are local date and time from 1980 on, two-second steps.
    when = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path) as z:
        members = [(info, z.read(info)) for info in z.infolist()]
    members.sort(key=lambda m: m[0].filename)
    with zipfile.ZipFile(path, "w") as z:
        for old, data in members:
            info = zipfile.ZipInfo(old.filename, date_time=when)
            info.create_system = 3  # Unix: the attributes below are its mode
            unix = mode(old.is_dir(), old.external_attr >> 16)
            info.external_attr = ((0o040000 if old.is_dir() else 0o100000) | unix) << 16
            if old.is_dir():
                info.external_attr |= 0x10  # MS-DOS directory flag
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)


def normalize_tar_gz(path, epoch):
    members = []
    with tarfile.open(path, "r:gz") as tar:
        for info in tar.getmembers():
            data = tar.extractfile(info).read() if info.isfile() else None
            members.append((info, data))
    members.sort(key=lambda m: m[0].name)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for info, data in members:
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            info.mode = mode(info.isdir(), info.mode)
            info.pax_headers = {}
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as gz:
            gz.write(raw.getvalue())


def main(argv):
    if len(argv) < 2 or not argv[0].isdigit():
        sys.exit(__doc__)
    epoch = int(argv[0])
    for path in argv[1:]:
        if path.endswith(".zip"):
            normalize_zip(path, epoch)
        elif path.endswith((".tar.gz", ".tgz")):
            normalize_tar_gz(path, epoch)
        else:
            sys.exit(f"{path}: not a .zip, .tar.gz or .tgz")


if __name__ == "__main__":
    main(sys.argv[1:])
