#!/bin/sh
# The linker launcher of the Windows builds: runs the link command it is given
# with SOURCE_DATE_EPOCH set, so that the linker stamps the program with the
# time of the commit it is built from instead of the time of the link, and the
# same commit gives the same bytes wherever and whenever it is built.
#
# A SOURCE_DATE_EPOCH already in the environment wins (a build from a source
# archive can pass it); outside a git checkout, with none given, the stamp is 0,
# as the linker's --no-insert-timestamp writes it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$(dirname "$0")/.." log -1 --format=%ct 2>/dev/null)"
  case "$SOURCE_DATE_EPOCH" in
    ''|*[!0-9]*) SOURCE_DATE_EPOCH=0 ;;
  esac
fi
export SOURCE_DATE_EPOCH
exec "$@"
