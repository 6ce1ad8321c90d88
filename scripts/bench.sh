#!/bin/sh
# Builds everything and runs the benchmarks, which print their figures. They
# run on a virtual display in a device folder of their own, drive B:, with the
# terms of use accepted for good so that the program starts straight to its index.
# With names (scripts/bench.sh soak requests), only those benchmarks run, each
# with the options that follow its name (scripts/bench.sh soak --rounds 3); the
# soak (soak_bench) takes some minutes. The native build's benchmarks
# (build-native/bin/*_bench, such as screen) run natively, after those under Wine;
# one built in both builds (analysis) runs in both, and the two must produce the same rows;
# then the benchmarks written as scripts (bench/*_bench.sh, such as coldstart).
set -eu
cd "$(dirname "$0")/.."
# A Wine prefix of the benchmarks' own: the user's (scripts/interact's) is left alone.
export WINEPREFIX="$PWD/build/bench-prefix"
scripts/setup.sh >/dev/null
. scripts/wine-env.sh
root=$PWD
# The plan: a line per benchmark, "wine PATH OPTIONS..." or "native NAME OPTIONS...";
# the options after a name are that benchmark's own (scripts/bench.sh soak --rounds 3).
plan="$PWD/build/bench-plan"
: >"$plan"
after_option=""
for argument in "$@"; do
  bench=${argument%_bench}_bench
  case $argument in
    -*)
      [ -s "$plan" ] || { echo "bench.sh: $argument comes before any benchmark's name" >&2; exit 2; }
      sed -i "\$s|\$| $argument|" "$plan"
      after_option=yes ;;
    *)
      if [ -n "$after_option" ] && [ ! -x "build/bin/$bench.exe" ] && [ ! -x "build-native/bin/$bench" ] &&
         [ ! -f "bench/$bench.sh" ]; then
        sed -i "\$s|\$| $argument|" "$plan"  # an option's value
      elif [ -f "bench/$bench.sh" ]; then
        echo "shell bench/$bench.sh" >>"$plan"
      elif [ -x "build/bin/$bench.exe" ]; then
        echo "wine ../bin/$bench.exe" >>"$plan"
        [ ! -x "build-native/bin/$bench" ] || echo "native $bench" >>"$plan"
      elif [ -x "build-native/bin/$bench" ]; then
        echo "native $bench" >>"$plan"
      else
        echo "bench.sh: no benchmark named $argument; there are:" $(cd build/bin && ls *_bench.exe | sed 's/_bench.exe//') \
          $(cd build-native/bin && ls *_bench | sed 's/_bench$//') $(cd bench && ls *_bench.sh | sed 's/_bench.sh$//') >&2
        exit 2
      fi
      after_option="" ;;
  esac
done
if [ $# -eq 0 ]; then
  for bench in build/bin/*_bench.exe; do echo "wine ../bin/$(basename "$bench")"; done >>"$plan"
  for bench in build-native/bin/*_bench; do echo "native $(basename "$bench")"; done >>"$plan"
  for bench in bench/*_bench.sh; do echo "shell $bench"; done >>"$plan"
fi
mkdir -p build/bench-device
# analysis_bench writes the digest of every row it produced here, from each build.
rm -f build/bench-device/analysis-digest.windows build/bench-device/analysis-digest.native
ln -sfn "$PWD/build/bench-device" "$WINEPREFIX/dosdevices/b:"
# A device tree of 20,000 folders and 200,000 files for database_bench's
# search, outside the device folder; GNU find is timed over it afterwards.
tree="$PWD/build/bench-tree"
tree_wanted=""
case " $* " in "  " | *" database "* | *" database_bench "*) tree_wanted=yes ;; esac
rm -rf "$tree"
[ -z "$tree_wanted" ] || (mkdir -p "$tree" && cd "$tree" && for top in $(seq 0 99); do
   echo "folder$top"
   for sub in $(seq 0 198); do echo "folder$top/sub$sub"; done
 done >folders && xargs mkdir <folders &&
 while read -r folder; do
   for file in 0 1 2 3 4 5 6 7 8 9; do echo "$folder/file$file.dat"; done
 done <folders | xargs touch && rm folders)
cd build/bench-device
wineserver -k 2>/dev/null || true
if grep -q '^wine ' "$plan"; then
  xvfb-run -a sh -c '
  wineserver -p
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Quendra\\Interact" /v DisclaimerSeen /t REG_BINARY /d 01 /f >/dev/null 2>&1
  grep "^wine " "$1" | while read -r kind bench options; do
    echo "== $(basename "$bench" .exe)"
    program="$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")"
    case $bench in
      */database_bench.exe) wine "$program" "$(winepath -w "$0")" </dev/null ;;
      */analysis_bench.exe) wine "$program" --digest analysis-digest.windows $options </dev/null ;;
      *) wine "$program" $options </dev/null ;;
    esac
  done
  wineserver -k' "$tree" "$plan"
fi

# The native benchmarks, in build-native; screen compares the Windows build under Wine too.
grep "^native " "$plan" | while read -r kind bench options; do
  echo "== $bench (native)"
  case $bench in
    screen_bench) (cd "$root/build-native" && ./bin/screen_bench --wine-tool "$root/build/bin/interact-screen.exe" $options </dev/null) ;;
    analysis_bench) (cd "$root/build-native" && ./bin/analysis_bench --digest "$root/build/bench-device/analysis-digest.native" $options </dev/null) ;;
    *) (cd "$root/build-native" && "./bin/$bench" $options </dev/null) ;;
  esac
done
wineserver -k 2>/dev/null || true
status=0
if [ -f analysis-digest.windows ] && [ -f analysis-digest.native ]; then
  if cmp -s analysis-digest.windows analysis-digest.native; then
    echo "analysis rows identical in the Windows build under Wine and the native build: yes (digest $(cat analysis-digest.native))"
  else
    echo "analysis rows identical in the Windows build under Wine and the native build: NO" \
         "(digests $(cat analysis-digest.windows) and $(cat analysis-digest.native))"
    status=1
  fi
fi

# The benchmarks written as scripts (bench/*_bench.sh), from the checkout.
grep "^shell " "$plan" | while read -r kind bench options; do
  echo "== $(basename "$bench" .sh)"
  (cd "$root" && sh "$bench" $options </dev/null)
done

[ -n "$tree_wanted" ] || exit $status
# GNU find over the same tree, which now holds the database in its last folder walked.
for run in 1 2 3; do
  start=$(date +%s%N)
  find "$tree" -name QuendraInteractCEDatabase.orv -quit >/dev/null
  echo $(( ($(date +%s%N) - start) / 1000 ))
done | sort -n | sed -n 2p | awk '{ printf "  GNU find -name ... -quit over the same tree (median of 3)  %10.1f ms\n", $1 / 1000 }'
start=$(date +%s%N)
find "$tree" -name QuendraInteractCEDatabase.orv >/dev/null
echo $(( ($(date +%s%N) - start) / 1000 )) | awk '{ printf "  GNU find -name ... over the whole tree (one run)             %10.1f ms\n", $1 / 1000 }'
rm -rf "$tree"
exit $status
