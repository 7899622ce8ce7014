# shellcheck shell=bash
# The measures bench/'s scripts share; sourced, not run.

# Seconds the command took, from its start to its end; its output is dropped.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# The processor time (user + system) of the command and every thread and child of it, in seconds;
# its output is dropped. bash's times gives its children's as 0m0.530s 0m0.060s.
processor_seconds() {
  local line
  line=$( ( "$@" >/dev/null; times ) | tail -n 1)
  awk -v line="$line" 'BEGIN {
    split(line, part, " ")
    total = 0
    for (k = 1; k <= 2; ++k) {
      split(part[k], ms, "m")
      total += ms[1] * 60 + ms[2]
    }
    printf "%.3f\n", total
  }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds varneska --save-to FOLDER FILE... took, as a whole command, into a FOLDER made for it
# (one that is there already is refused). The pictures of the measures before are left where they
# are until the sitting ends: deleted just before a measure, their freed inodes are what ext4
# looks past (recently_deleted) as it gives the new pictures theirs while they are recent: a cost
# of the deleting rather than of the command.
save_to_seconds() {
  local program=$1 folder=$2
  shift 2
  mkdir "$folder" || return 1
  seconds "$program" --save-to "$folder" "$@"
}

# Seconds a Python command took to read each FILE with numpy.loadtxt in turn, from its start.
numpy_loop_seconds() {
  seconds /usr/bin/python3 -c 'import numpy, sys
for name in sys.argv[1:]:
    numpy.loadtxt(name)' "$@"
}

# The processor's name, as /proc/cpuinfo gives it.
processor_name() { sed -n 's/^model name\s*: //p;T;q' /proc/cpuinfo; }

# The load average over the last 1, 5 and 15 minutes.
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
