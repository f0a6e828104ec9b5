#!/bin/sh
# SPDX-License-Identifier: MIT
# wine-run.sh PROGRAM [ARGS...]: runs a Windows program under Wine in a prefix
# of the project's own (ZQ_WINEPREFIX, by default one per user under /tmp),
# never the user's ~/.wine. The prefix is created on first use, once even when
# tests start in parallel. No debug chatter, no Mono or Gecko installers.
#
# wine-run.sh --how PROGRAM: prints how PROGRAM would run here ("native",
# "emulated" or "cannot") and exits 0, or 77 when it cannot run.
#
# 64-bit programs run on wine64. 32-bit programs run on Wine's 32-bit loader,
# which needs 32-bit x86 code to run. Each call decides how by starting a tiny
# 32-bit program, so the choice follows the machine, not the build directory:
#   native    the kernel runs 32-bit code: Wine runs as it is;
#   emulated  it does not, but a user and mount namespace of the run's own can
#             mount binfmt_misc (Linux 6.7 and later): there, and only there,
#             32-bit ELF programs are handed to qemu-i386 (ZQ_QEMU_I386,
#             10.0 or later, which scripts/deps.sh fetches). Nothing is
#             registered machine-wide. Emulated runs use a prefix of their own
#             (PREFIX-i386): results match, but floating-point corner cases and
#             times do not (see tests/windows/win_host_test.cpp);
#   cannot    neither: the script exits with 77, which the tests report as
#             skipped (with ZQ_REQUIRE_WINE32 set, as scripts/test.sh does,
#             with 1: a failure).
prefix=${ZQ_WINEPREFIX:-${TMPDIR:-/tmp}/zelquant-wine-$(id -u)}
qemu=${ZQ_QEMU_I386:-/usr/local/libexec/zelquant/qemu-i386}
wine64=/usr/lib/wine/wine64
wine32=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver

how_only=
if [ "$1" = --how ]; then
  how_only=1
  shift
fi
[ -f "$1" ] || { echo "wine-run.sh: no such program: $1" >&2; exit 2; }

# The PE header's machine field: 0x8664 x86-64, 0x14c i386.
machine=$(od -An -tx1 -j "$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')" -N6 "$1" | tr -d ' \n')
case "$machine" in
  504500004c01) loader=$wine32 ;;
  *) loader=$wine64 ;;
esac

# The i386 ELF magic and mask, as qemu's binfmt configuration has them.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# in_private_binfmt QEMU|"" COMMAND...: runs COMMAND in a new user and mount
# namespace with a binfmt_misc of its own: empty, or with QEMU as the handler
# of 32-bit x86 ELF programs (F: the kernel opens QEMU once, at registration).
# Exits 125 if the namespace or its binfmt_misc cannot be had. Inside, the
# user is root, and the files of the user who runs it appear as root's.
in_private_binfmt() {
  handler=$1
  shift
  unshare --user --map-root-user --mount --fork --kill-child sh -c '
    mount -t binfmt_misc zelquant /proc/sys/fs/binfmt_misc 2>/dev/null || exit 125
    if [ -n "$1" ]; then
      printf ":zelquant-i386:M::%s:%s:%s:F" "$2" "$3" "$1" \
        2>/dev/null >/proc/sys/fs/binfmt_misc/register || exit 125
    fi
    shift 3
    exec "$@"' sh "$handler" "$i386_magic" "$i386_mask" "$@"
}

# A static 32-bit x86 Linux program of 96 bytes that exits with status 32.
probe_program() {
  probe=${TMPDIR:-/tmp}/zelquant-i386-probe-$(id -u)
  [ -x "$probe" ] && return
  printf '\177\105\114\106\1\1\1\0\0\0\0\0\0\0\0\0\2\0\3\0\1\0\0\0\124\200\4\10\64\0\0\0'\
'\0\0\0\0\0\0\0\0\64\0\40\0\1\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\200\4\10\0\200\4\10\140\0\0\0'\
'\140\0\0\0\5\0\0\0\0\20\0\0\270\1\0\0\0\273\40\0\0\0\315\200' >"$probe.$$"
  chmod 755 "$probe.$$" && mv -f "$probe.$$" "$probe"
}

how32() {
  probe_program
  if ! in_private_binfmt "" true 2>/dev/null; then
    # No private binfmt_misc here: whatever the machine runs.
    "$probe" 2>/dev/null
    [ $? -eq 32 ] && echo native || echo cannot
    return
  fi
  # The kernel itself, without any handler the machine may have registered.
  in_private_binfmt "" "$probe" 2>/dev/null
  [ $? -eq 32 ] && { echo native; return; }
  if [ -x "$qemu" ]; then
    in_private_binfmt "$qemu" "$probe" 2>/dev/null
    [ $? -eq 32 ] && { echo emulated; return; }
  fi
  echo cannot
}

how=native
[ "$loader" = "$wine32" ] && how=$(how32)
if [ -n "$how_only" ]; then
  echo "$how"
  [ "$how" = cannot ] && exit 77
  exit 0
fi
if [ "$how" = cannot ]; then
  echo "wine-run.sh: this machine cannot run 32-bit x86 code (no IA-32 support in the kernel," \
       "no private binfmt_misc or no qemu-i386 at $qemu); $1 not run" >&2
  [ -n "$ZQ_REQUIRE_WINE32" ] && exit 1
  exit 77
fi

[ "$how" = emulated ] && prefix=$prefix-i386
launch() {
  if [ "$how" = emulated ]; then
    in_private_binfmt "$qemu" "$@"
  else
    "$@"
  fi
}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
       WINELOADER="$loader"

if [ ! -f "$prefix/system.reg" ]; then
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      launch "$loader" wineboot -i >/dev/null 2>&1
      launch "$wineserver" -w
    fi
  ) 9>"$prefix.lock"
fi

# One Wine server for the prefix, kept for a while after its last program (it
# exits with status 2 when one is running already), so that the next program
# finds Wine's service processes running. The first program to start them
# hands them its stdout and stderr, which they keep open until the server
# ends: a caller reading a pipe (ctest, a command substitution) would wait for
# them. So the program writes to files, which are copied out when it exits.
launch "$wineserver" -p30 </dev/null >/dev/null 2>&1
out=$(mktemp) && err=$(mktemp) || exit 1
copy_out() { cat "$out"; cat "$err" >&2; rm -f "$out" "$err"; }
trap 'copy_out; exit 143' TERM
trap 'copy_out; exit 130' INT
launch "$loader" "$@" >"$out" 2>"$err"
status=$?
copy_out
exit $status
