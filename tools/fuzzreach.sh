# Sourced by tools/fuzz: the reach floors. A target's coverage floor
# (fuzz/coverage-floors.txt) is one figure for the whole program, so a
# corpus can stop reaching a reader of a few dozen branches, or one path of
# a larger one, and still pass it. Where a target is there to search
# particular code, its corpus replay also has floors of its own for it
# (fuzz/reach-floors.txt, lines "<target> <place> <edges>"): the edges of the
# place's functions that the replay reaches, as libFuzzer counts them at its
# exit (-print_coverage). A place is a source file ("gk/lzss.cpp"), or one
# function of it ("gk/net/udpx.cpp:UDPXcvr::OnTimer", the name as libFuzzer
# prints it, without the parameters), for a path too small to move its
# file's figure; code inlined into a function counts with it. A floor is 90%
# of what the replay reached when written, rounded down: low enough to hold
# on another machine, high enough that a path left unreached fails.
# A new place is followed by adding its line (any number) and writing the
# target's floors: tools/fuzz --write-floors <target>. A compiler that
# folds a function into its callers leaves it nothing of its own: write the
# floors again.

# The replay's extra flags for a target with reach floors.
reach_flags() {
  [ -n "$(reach_places "$1")" ] && echo "-print_coverage=1"
  return 0
}

# The places of the target's reach floors, one a line.
reach_places() {
  awk -v t="$1" '$1 == t { print $2 }' "$reach_floors" 2>/dev/null
}

# The edges a replay's log says it reached at a place: the sum over its
# COVERED_FUNC lines ("... edges: a/b <function>(<parameters>) <path>:<line>")
# whose path ends in the place's file and, for a function, whose function
# is the place's.
reach_of() {
  local log="$1" place="$2" file function=""
  file=${place%%:*}
  [ "$file" = "$place" ] || function=${place#*:}
  awk -v f="/$file" -v fn="$function" '
    /^COVERED_FUNC: / {
      where = $NF; sub(/:[0-9]+$/, "", where)
      if (substr("/" where, length("/" where) - length(f) + 1) != f) next
      if (fn != "") {
        name = $0; sub(/^COVERED_FUNC: hits: [0-9]+ edges: [0-9]+\/[0-9]+ /, "", name)
        if (substr(name, 1, length(fn) + 1) != fn "(") next
      }
      split($5, e, "/"); sum += e[1]
    }
    END { print sum + 0 }' "$log"
}

# Checks (or, with --write-floors, writes) the target's reach floors from its
# replay's log; prints a failure line for each place below its floor and
# answers false then.
check_reach() {
  local t="$1" log="$2" place floor reached failed=0
  [ -n "$(reach_places "$t")" ] || return 0
  if ! grep -q "^COVERAGE:" "$log"; then
    echo "fuzz_$t: FAILED: its corpus replay printed no coverage for the reach floors (see $log)"
    return 1
  fi
  while read -r place; do
    reached=$(reach_of "$log" "$place")
    if [ "$write_floors" = 1 ]; then
      echo "$t $place $(( reached * 9 / 10 ))" >> "$run_dir/reach/$t"
      continue
    fi
    floor=$(awk -v t="$t" -v p="$place" '$1 == t && $2 == p { print $3 }' "$reach_floors")
    if (( reached < floor )); then
      echo "fuzz_$t: FAILED: its corpus replay reaches ${reached} edges of ${place}, below the committed floor" \
           "${floor} (fuzz/reach-floors.txt): the seeds no longer get there; mend them, or write the floor again" \
           "only if the code shrank"
      failed=1
    fi
  done < <(reach_places "$t")
  return "$failed"
}

# After a --write-floors run: the reach floors of the targets run replace
# their old lines; the others' stay.
write_reach_floors() {
  local written
  written=$(cat "$run_dir"/reach/* 2>/dev/null | awk '{print $1}' | sort -u)
  [ -n "$written" ] || return 0
  { grep '^#' "$reach_floors" || true
    { awk -v run="$written" 'BEGIN { n = split(run, r, "\n"); for (i = 1; i <= n; ++i) skip[r[i]] = 1 }
                             !/^#/ && NF && !($1 in skip)' "$reach_floors"
      cat "$run_dir"/reach/* 2>/dev/null; } | sort; } > "$reach_floors.new"
  mv "$reach_floors.new" "$reach_floors"
  echo "fuzz: reach floors written to fuzz/reach-floors.txt"
}
