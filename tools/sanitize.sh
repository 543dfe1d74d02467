#!/usr/bin/env bash
# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build of its own (build-asan beside build). Run ./test once first: it
# installs what the build needs. A cold build takes about half an hour and
# some 20 GB of disk.
#
# Any report fails the test that made it. Leaks are reported too, but for
# what the Firebird client library and its engine keep until the process
# ends (tools/lsan.supp). Arguments go to ctest, e.g. -R tst_picker.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KIVUNA_ASAN_BUILD_DIR:-$ROOT/build-asan}"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 $FLAGS" -DCMAKE_C_FLAGS="-O1 $FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the runtime of this compiler takes a thread-local
# block that a library loaded at run time (the Firebird client's providers)
# got at 16 bytes past a page boundary for an old C library's block with a
# header, and reads the two words before it as that block's start and size.
# The leak check then scans a range in the shadow gap and its thread dies
# ("Tracer caught signal 11") whenever the thread holding such a block is
# still alive at exit, as in the server tests. With the option off, those
# blocks are not scanned; the leak check of everything else stays.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=23:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
