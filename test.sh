#!/usr/bin/env bash
# Installs what Vondrel needs, builds everything from scratch and runs every test: the engine,
# module and processor tests under AddressSanitizer with UndefinedBehaviorSanitizer (with a
# short fuzzing run), the concurrency and processor tests under ThreadSanitizer, and last the
# full suite on the release build (the user interface's tests on virtual X displays when there
# is no display). Before anything is built, the layers are checked (engine/ and modules/ include
# nothing of app/, ui/ or the processor), and the project is configured once as a subproject of
# a scratch parent project (add_subdirectory), as another project would build it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
# How long each step took, for the CI log.
step() { echo "==== $1 ($SECONDS s)"; }
scripts/check-layers.sh
scripts/check-subproject.sh
# Sanitizer builds optimise lightly and carry no debug info: they compile in a third of the time.
sanitize_flags=(-DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_SANITIZE=-O1 -DNDEBUG")

# Clang, so that the same build also makes and runs the patch-file fuzzer.
step "ASan+UBSan build"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan "${sanitize_flags[@]}" -DVONDREL_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs" --target vondrel_tests vondrel_processor_tests patch_fuzz
# The patch-size test builds and reparses patches of a full rack of 256-frame user wavetables
# (many megabytes of text): minutes under ASan, seconds in the release build, where it runs.
step "ASan+UBSan tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs" -L 'engine|processor' -E 'PatchSizeTest'

step "TSan build"
cmake -S . -B build-tsan "${sanitize_flags[@]}" -DVONDREL_SANITIZE=thread
cmake --build build-tsan -j"$jobs" --target vondrel_tests vondrel_processor_tests
step "TSan tests"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --no-tests=error --output-on-failure -j"$jobs" \
    -L 'engine|processor' -R 'Concurrency|ProcessorTest|BasicPatchPlayed'

step "release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVONDREL_TESTS=ON -DVONDREL_BENCH=ON
cmake --build build -j"$jobs"
step "release tests"
# The user interface's tests open real windows: without a display they get virtual ones (several,
# so that they run in parallel). Their snapshots are kept in build/ui-artifacts.
if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"
else
    scripts/ctest-on-displays.sh build "$jobs"
fi
step "done"
