#!/bin/sh
# Configures and builds everything into build/.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
# A compiler cache, when installed (scripts/packages.txt lists it), makes a
# second build of the same tree cost minutes; CCACHE_DISABLE=1 builds cold.
if command -v ccache >/dev/null 2>&1; then
  launcher=ccache
else
  launcher=""
fi
# Line tables are debug information enough for a failing test's backtrace;
# against the full kind they take about a sixth off a unit's compile and
# leave the linker objects a quarter the size. The optimisation and NDEBUG
# stay those of RelWithDebInfo.
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher"
cmake --build "$top/build" -j"$(nproc)"
