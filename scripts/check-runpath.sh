#!/bin/bash
# The loader reads an empty entry of a RUNPATH as the directory the program
# was started from. Checks that none of the programs and libraries given has
# one, and that starting the launcher from a directory holding a library of
# the same name as one it needs does not load that library.
# Usage: check-runpath.sh LAUNCHER FILE...
set -u
launcher=$1
status=0
for f in "$@"; do
    runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
    if [[ -n $runpath && ( ":$runpath:" == *::* ) ]]; then
        echo "FAIL: $f has an empty RUNPATH entry: [$runpath]"
        status=1
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Not a library: were it loaded, the launcher would not start. The loader
# only loads the libraries (LD_TRACE_LOADED_OBJECTS) and runs nothing.
echo "planted" > "$scratch/libm.so.6"
echo "planted" > "$scratch/libdravel.so"
searched=$(cd "$scratch" && LD_TRACE_LOADED_OBJECTS=1 LD_DEBUG=libs "$launcher" 2>&1 >/dev/null | grep -c "trying file=[^/]")
if [[ $searched != 0 ]]; then
    echo "FAIL: the loader looked in the working directory $searched times"
    status=1
fi
if ! (cd "$scratch" && LD_TRACE_LOADED_OBJECTS=1 "$launcher" >/dev/null 2>&1); then
    echo "FAIL: the launcher does not start from a directory holding planted libraries"
    status=1
fi
[[ $status == 0 ]] && echo "ok: no RUNPATH names the working directory"
exit $status
