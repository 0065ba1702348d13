#!/bin/sh
# Starts or stops the wine server, and the services wine starts beside it,
# for a whole test run. Started here with no terminal and no pipes of ctest's,
# they cannot hold a test's output open after the test has ended.
# Environment: WINE, WINESERVER, WINEPREFIX.
set -e
case "$1" in
start)
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p 600 </dev/null >/dev/null 2>&1
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  ;;
esac
