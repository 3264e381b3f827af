#!/usr/bin/env bash
# Builds everything in the Release build type into build-release/ and runs
# the engine's and the check's tests there (local tables). At -O3 GCC looks
# deeper into inlined code and warns of what the default build type never
# shows, and the optimiser may take code that leans on undefined behaviour
# otherwise: the build must stay clean, and the core behave the same. The
# exit code is the build's or ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --packages-only

build=build-release
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
fi
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 ||
  { tail -n 50 "$build/build.log" >&2; echo "test-release.sh: the build failed ($build/build.log)" >&2; exit 1; }

# The server's tests ran in the default build; here the local ones.
env -u DBE_TEST_PG ctest --test-dir "$build" --output-on-failure \
  -R '^(engine_|check_test$|workstations_test$)' -E '_pg$'
