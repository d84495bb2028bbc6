#!/usr/bin/env bash
# Vondrel builds as part of another CMake project too (add_subdirectory): configures it that way
# from a scratch parent project, builds nothing, and checks that its tests name the files of this
# tree. Exits 1, with the configuration's output, when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/parent"
cat > "$scratch/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(VondrelHost LANGUAGES C CXX)
enable_testing()
add_subdirectory("$root" vondrel)
CMAKE

if ! cmake -S "$scratch/parent" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release > "$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    echo "Vondrel does not configure as a subproject" >&2
    exit 1
fi
if ! grep -qF "$root/resources/factory" "$scratch/build/vondrel/tools/CTestTestfile.cmake"; then
    echo "As a subproject, the factory patch test does not check this tree's resources/factory" >&2
    exit 1
fi
