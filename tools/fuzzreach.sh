# Sourced by tools/fuzz: the reach floors. A target's coverage floor
# (fuzz/coverage-floors.txt) is one figure for the whole program, so a
# corpus can stop reaching a reader of a few dozen branches, or one path of
# a larger one, and still pass it. Where a target is there to search
# particular code, its corpus replay also has floors of its own for it
# (fuzz/reach-floors.txt, lines "<target> <place> <edges> [<what it holds>]"):
# the edges of the place's functions that the replay reaches, as the rig
# counts them at its exit (fuzz/support/reach.h: a target with reach floors
# holds a kesfuzz::ReachSpan for each input, and its replay runs with
# KES_FUZZ_REACH=1). A place is
#  - a source file ("gk/lzss.cpp"): every function that starts in it, its
#    floor 90% of what the replay reached when written, rounded down, so
#    that a reader the seeds stop reaching fails; or
#  - one function of it ("gk/lzss.cpp:LZSS::Decompress", the name as the
#    symboliser gives it, without its parameters and without
#    "(anonymous namespace)::"), for a path: its floor is what the replay
#    reached when written, edge for edge, since a replay of the same seeds on
#    the same build reaches the same edges every time, and a path that one
#    seed alone reaches costs its function only an edge or a few. Code
#    inlined into a function counts with it.
# The text after the figure says what the floor holds (the paths, and the
# seeds that alone reach them); a failure quotes it.
# A seed that alone reaches a path (the replay without it reaches fewer
# edges of a function) gets a function floor for that function, unless one
# holds it already. A new place is followed by adding its line (any number)
# and writing the target's floors: tools/fuzz --write-floors <target>, which
# keeps each line's text. A compiler that folds a function into its callers
# leaves it nothing of its own, and a renamed function reaches nothing:
# write the floors again, naming it anew.

# The replay's environment for a target with reach floors: the variable the
# rig reads, or nothing.
reach_environment() {
  [ -n "$(reach_places "$1")" ] && echo "KES_FUZZ_REACH=1"
  return 0
}

# The places of the target's reach floors, one a line.
reach_places() {
  awk -v t="$1" '$1 == t { print $2 }' "$reach_floors" 2>/dev/null
}

# What a replay's log says it reached at each of the target's places,
# "<place> <edges> <floor> [<what it holds>]" a line, in the order of the
# floors file: the sum over its "reach: edges: a/b <function>(<parameters>)
# <path>:<line>" lines whose path ends in the place's file and, for a
# function, whose function is the place's. One pass over the log for all
# the places.
reach_of_places() {
  local t="$1" log="$2"
  awk -v t="$t" '
    FNR == NR {
      if ($1 != t) next
      places[++n] = $2; floors[n] = $3
      held[n] = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ */, "", held[n])
      file[n] = $2; sub(/:.*/, "", file[n])
      fn[n] = (index($2, ":") ? substr($2, index($2, ":") + 1) : "")
      next
    }
    /^reach: edges: / {
      where = $NF; sub(/:[0-9]+$/, "", where); where = "/" where
      name = $0; sub(/^reach: edges: [0-9]+\/[0-9]+ /, "", name); sub(/ [^ ]*$/, "", name)
      gsub(/\(anonymous namespace\)::/, "", name)
      split($3, e, "/")
      for (i = 1; i <= n; ++i) {
        f = "/" file[i]
        if (substr(where, length(where) - length(f) + 1) != f) continue
        if (fn[i] != "" && substr(name, 1, length(fn[i]) + 1) != fn[i] "(") continue
        sum[i] += e[1]
      }
    }
    END { for (i = 1; i <= n; ++i) print places[i], sum[i] + 0, floors[i], held[i] }' "$reach_floors" "$log"
}

# Checks (or, with --write-floors, writes) the target's reach floors from its
# replay's log; prints a failure line for each place below its floor and
# answers false then. Writing, the logs of more replays may follow: each
# place's floor is then written from the least any of them reached.
check_reach() {
  local t="$1" log="$2" place reached floor held failed=0 more least
  shift 2
  [ -n "$(reach_places "$t")" ] || return 0
  if ! grep -q "^reach: edges: " "$log"; then
    echo "fuzz_$t: FAILED: its corpus replay said nothing of what it reached, for the reach floors (see $log;" \
         "each input must hold a kesfuzz::ReachSpan)"
    return 1
  fi
  while read -r place reached floor held; do
    if [ "$write_floors" = 1 ]; then
      for more in "$@"; do
        least=$(reach_of_places "$t" "$more" | awk -v p="$place" '$1 == p { print $2 }')
        (( least < reached )) && reached=$least
      done
      case "$place" in
        *:*) floor=$reached ;;
        *) floor=$(( reached * 9 / 10 )) ;;
      esac
      echo "$t $place $floor${held:+ $held}" >> "$run_dir/reach/$t"
      continue
    fi
    if (( reached < floor )); then
      echo "fuzz_$t: FAILED: its corpus replay reaches ${reached} edges of ${place}, below the committed floor" \
           "${floor} (fuzz/reach-floors.txt)${held:+, which holds: $held}: the seeds no longer get there; mend" \
           "them, or write the floor again only if the code changed"
      failed=1
    fi
  done < <(reach_of_places "$t" "$log")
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
      cat "$run_dir"/reach/* 2>/dev/null; } | sort -k1,1 -k2,2 -s; } > "$reach_floors.new"
  mv "$reach_floors.new" "$reach_floors"
  echo "fuzz: reach floors written to fuzz/reach-floors.txt"
}
