#!/bin/sh
# wine-run.sh PROGRAM [ARGS...]: runs a Windows program under Wine in a prefix
# of the project's own (ZQ_WINEPREFIX, by default one per user under /tmp),
# never the user's ~/.wine. The prefix is created on first use, once even when
# tests start in parallel. No debug chatter, no Mono or Gecko installers.
#
# 64-bit programs run on wine64. 32-bit programs need Wine's 32-bit loader,
# which needs a kernel that executes 32-bit x86 code; where it cannot, the
# script exits with 77, which the tests report as skipped.
prefix=${ZQ_WINEPREFIX:-${TMPDIR:-/tmp}/zelquant-wine-$(id -u)}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=

wine64=/usr/lib/wine/wine64
wine32=/usr/lib/wine/wine
machine=$(od -An -tx1 -j "$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')" -N6 "$1" | tr -d ' \n')
case "$machine" in
  504500006486) loader=$wine64 ;;
  504500004c01) loader=$wine32 ;;
  *) loader=$wine64 ;;
esac
if [ "$loader" = "$wine32" ] && ! "$wine32" --version >/dev/null 2>&1; then
  echo "wine-run.sh: this machine cannot execute 32-bit x86 code; $1 not run" >&2
  exit 77
fi
export WINELOADER="$loader"

if [ ! -f "$prefix/system.reg" ]; then
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$WINELOADER" wineboot -i >/dev/null 2>&1; wineserver -w; }'
fi
exec "$loader" "$@"
