#!/usr/bin/env bash
# Builds Brakolin and runs every test (installs missing packages first):
#   1. the release build and its whole suite (engine, command, window under the offscreen platform);
#   2. the same suite built with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
#   3. the engine's threading tests built with ThreadSanitizer;
#   4. each libFuzzer target for a minute from its seeds (clang);
#   5. the Debian package: built by scripts/package.sh, then checked by lintian, desktop-file-validate
#      and appstreamcli, and its programs run from the unpacked package;
#   6. the engine, the command and the engine's tests cross-built for Windows (scripts/windows.sh)
#      and run under wine, the command's output compared with the native build's.
# BRAKOLIN_STAGES picks stages, e.g. BRAKOLIN_STAGES="release" for a quick run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

stages=${BRAKOLIN_STAGES:-"release sanitize tsan fuzz package windows"}
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}

passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log" "$log.counts"' EXIT

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1
  shift
  local rc=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" </dev/null | tee "$log" || rc=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local total fail
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    fail=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fail))
    failed=$((failed + fail))
  elif [ $rc -ne 0 ]; then
    failed=$((failed + 1))
  fi
  return $rc
}

status=0
timings=""
for stage in $stages; do
  echo "== stage: $stage"
  started=$SECONDS
  case $stage in
    release)
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKOLIN_BUILD_FUZZ=OFF >/dev/null
      cmake --build build -j"$jobs"
      run_ctest build || status=1
      ;;
    sanitize)
      cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKOLIN_SANITIZE=ON \
        -DBRAKOLIN_BUILD_BENCH=OFF -DBRAKOLIN_BUILD_FUZZ=OFF >/dev/null
      cmake --build build-sanitize -j"$jobs"
      # The window's fault runs limit the address space, which the sanitizers' shadow memory
      # fills at once: they run in the release stage.
      run_ctest build-sanitize -LE 'fuzz|large|faults|desktop' || status=1
      ;;
    tsan)
      # The engine's threading tests under ThreadSanitizer: trees dropped on other threads than
      # their maker's, one tree read by several threads at once, several threads queuing pages of
      # one pool at once, the formatter's relays, the editor's text read while it is edited, a long
      # line's rows walked in two halves at once, and the command printing a file while it checks it.
      cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKOLIN_SANITIZE_THREADS=ON \
        -DBRAKOLIN_BUILD_APP=OFF -DBRAKOLIN_BUILD_BENCH=OFF -DBRAKOLIN_BUILD_FUZZ=OFF >/dev/null
      cmake --build build-tsan -j"$jobs" --target threads_test relay_test text_reading_test row_layout_test cli_test
      run_ctest build-tsan -L threads || status=1
      ;;
    fuzz)
      if command -v clang++ >/dev/null; then
        CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DBRAKOLIN_BUILD_FUZZ=ON -DBRAKOLIN_BUILD_TESTS=OFF -DBRAKOLIN_BUILD_APP=OFF -DBRAKOLIN_BUILD_BENCH=OFF >/dev/null
        cmake --build build-fuzz -j"$jobs"
        run_ctest build-fuzz -L fuzz || status=1
      else
        echo "clang++ not found: fuzz stage skipped"
      fi
      ;;
    package)
      scripts/package.sh
      run_ctest build-package -L package || status=1
      ;;
    windows)
      scripts/install-deps.sh --windows
      # The native command to compare with: the release stage's, built here when it ran not.
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKOLIN_BUILD_FUZZ=OFF >/dev/null
      cmake --build build -j"$jobs" --target brakolin-format
      scripts/windows.sh "$PWD/build/cli/brakolin-format"
      (
        . build-windows/wine-env.sh
        # One wine server for the whole run instead of one started for each test.
        wineserver=$(dirname "$BRAKOLIN_WINE")/wineserver
        "$wineserver" -p
        # Wine's own services start with its first program and outlive it; started by a test's
        # listing, they would hold ctest's pipe open until its timeout.
        "$BRAKOLIN_WINE" wineboot </dev/null >/dev/null 2>&1 || true
        rc=0
        run_ctest build-windows || rc=$?
        "$wineserver" -k || true
        echo "$passed $failed" >"$log.counts"
        exit $rc
      ) || status=1
      read -r passed failed <"$log.counts"
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
  timings+="$stage $((SECONDS - started)) s; "
done

echo "Stage times: ${timings%; }"

echo "Total: $passed passed, $failed failed"
exit $status
