#!/usr/bin/env bash
# Fails, naming each file, line and header, when a product file includes a header of a higher
# layer or of a sibling layer (the table is scripts/layers.txt), or climbs folders with "..":
# includes are written from the root, so the folder of a header names its layer. CI runs this
# before the build. bash, grep and awk only.
set -euo pipefail
cd "$(dirname "$0")/.."
table=scripts/layers.txt

folders=()
while read -r rank library folder rest; do
  [[ -z $rank || $rank == \#* ]] && continue
  if [[ ! $rank =~ ^[0-9]+$ || -z $folder || -n $rest ]]; then
    echo "$table: a layer is 'rank library folder': $rank $library $folder $rest" >&2
    exit 2
  fi
  [[ -d $folder ]] && folders+=("$folder")
done <"$table"
((${#folders[@]})) || exit 0

{ grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' \
    "${folders[@]}" || true; } |
  awk -v table="$table" '
    BEGIN {
      while ((getline line < table) > 0) {
        if (line ~ /^[[:space:]]*(#|$)/) continue
        split(line, field)
        n++; rank[n] = field[1] + 0; library[n] = field[2]; folder[n] = field[3]
      }
    }
    # The line of the longest folder that contains the path; 0 for a path of no layer.
    function layer(path,    i, best, length_best) {
      best = 0; length_best = -1
      for (i = 1; i <= n; i++)
        if (index(path, folder[i] "/") == 1 && length(folder[i]) > length_best) {
          best = i; length_best = length(folder[i])
        }
      return best
    }
    {
      # grep -n gives file:line:text; neither file names nor line numbers hold a colon.
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      number = rest; sub(/:.*/, "", number)
      header = substr(rest, length(number) + 2)
      sub(/^[^"<]*["<]/, "", header); sub(/[">].*$/, "", header)
      if (header ~ /(^|\/)\.\.\//) {
        printf "%s:%s: includes %s: write includes from the root, not with ..\n", file, number, header
        bad++
        next
      }
      from = layer(file); to = layer(header)
      if (!to || library[to] == library[from] || rank[to] < rank[from]) next
      printf "%s:%s: includes %s of %s (rank %d), %s %s (rank %d)\n", file, number, header,
             library[to], rank[to], (rank[to] > rank[from] ? "above" : "a sibling of"),
             library[from], rank[from]
      bad++
    }
    END {
      if (bad) { printf "%d include(s) against the layers of %s\n", bad, table; exit 1 }
    }'
