#!/usr/bin/env bash
# Times, in one run on the same tree, reading every record of individuals.dbf with:
#   - `wrenlow-tool dump DIR individuals > /dev/null`, for a BEFORE and an AFTER binary;
#   - Debian's python3-dbf (the `dbf` module of /usr/bin/python3), every field of every record;
#   - npm's `dbffile` (installed into a scratch folder outside the repository), every record;
#   - a bare parse of three fields (ID_NUM, F_NUM, L_NAME) by a tiny C program compiled here.
# Uses hyperfine when it is installed (its mean and spread), else runs each 3 times and takes the median.
# Linux only; not run by CI.
#
# usage: bench/compare_dump.sh [--before BIN] [--after BIN] [--runs N] [DIR]
#   BIN defaults: /work/baseline/wrenlow-tool (before), build/src/tool/wrenlow-tool of this checkout (after).
#   DIR: a family tree; default a 1,000,000-person tree made once with the AFTER binary's `generate` into
#   $WRENLOW_BENCH_CACHE (default /tmp/wrenlow-bench-cache)/dump-compare-1000000. `dump` leaves its lock
#   file (wrenlow.lck) in DIR; the other readers only read.
# Needs: python3-dbf (apt-get install -y python3-dbf), node and npm (dbffile is installed on first use into
# $DBFFILE_DIR, default /tmp/dbffile-bench), a C compiler; hyperfine is optional (apt-get install -y hyperfine).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
before=/work/baseline/wrenlow-tool
after="$here/build/src/tool/wrenlow-tool"
runs=3
dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before="$2"; shift 2 ;;
    --after) after="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) dir="$1"; shift ;;
  esac
done
for b in "$before" "$after"; do
  [ -x "$b" ] || { echo "not an executable: $b" >&2; exit 2; }
done

if [ -z "$dir" ]; then
  dir="${WRENLOW_BENCH_CACHE:-/tmp/wrenlow-bench-cache}/dump-compare-1000000"
  if [ ! -f "$dir/complete" ]; then
    echo "generating a 1,000,000-person tree in $dir ..." >&2
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    "$after" generate "$dir" --persons 1000000 >&2
    echo 1000000 > "$dir/complete"
  fi
fi
dbf="$dir/individuals.dbf"
[ -f "$dbf" ] || { echo "no individuals.dbf in $dir" >&2; exit 2; }

work="$(mktemp -d /tmp/compare-dump.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# ---- the readers ----
py=/usr/bin/python3
if ! "$py" -c 'import dbf' 2>/dev/null; then
  echo "python3-dbf is missing: apt-get install -y python3-dbf" >&2
  exit 2
fi
cat > "$work/read_dbf.py" <<'EOF'
import sys
import dbf

table = dbf.Table(sys.argv[1])
table.open(mode=dbf.READ_ONLY)
records = 0
for record in table:
    for value in record:
        pass
    records += 1
table.close()
print(records)
EOF

dbffile_dir="${DBFFILE_DIR:-/tmp/dbffile-bench}"
if [ ! -d "$dbffile_dir/node_modules/dbffile" ]; then
  mkdir -p "$dbffile_dir"
  (cd "$dbffile_dir" && { [ -f package.json ] || npm init -y > /dev/null; } && npm install dbffile > /dev/null)
fi
cat > "$work/read_dbffile.js" <<'EOF'
const { DBFFile } = require(process.argv[2] + '/node_modules/dbffile');
(async () => {
  const table = await DBFFile.open(process.argv[3], { readMode: 'loose' });
  let records = 0;
  for await (const record of table) records++;
  console.log(records);
})().catch((e) => { console.error(e); process.exit(1); });
EOF

# The floor: read the file and parse three fields of each record, nothing else.
cat > "$work/bare_parse.c" <<'EOF'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long long number(const char* p, int n) {
  long long v = 0;
  int neg = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] == '-') neg = 1;
    else if (p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i] - '0');
  }
  return neg ? -v : v;
}

int main(int argc, char** argv) {
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* b = malloc((size_t)size);
  if (!b || fread(b, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  uint32_t count = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
  unsigned header = b[8] | b[9] << 8, length = b[10] | b[11] << 8;
  int id_at = -1, id_len = 0, f_at = -1, f_len = 0, name_at = -1, name_len = 0, at = 1;
  for (unsigned d = 32; d + 32 <= header && b[d] != 0x0D; d += 32) {
    const char* name = (const char*)b + d;
    int len = b[d + 16];
    if (!strcmp(name, "ID_NUM")) { id_at = at; id_len = len; }
    if (!strcmp(name, "F_NUM")) { f_at = at; f_len = len; }
    if (!strcmp(name, "L_NAME")) { name_at = at; name_len = len; }
    at += len;
  }
  if (id_at < 0 || f_at < 0 || name_at < 0) return 3;
  long long sum = 0, live = 0;
  for (uint32_t r = 0; r < count && header + (uint64_t)(r + 1) * length <= (uint64_t)size; ++r) {
    const char* rec = (const char*)b + header + (size_t)r * length;
    if (rec[0] == '*') continue;
    int n = name_len;
    while (n > 0 && rec[name_at + n - 1] == ' ') --n;
    sum += number(rec + id_at, id_len) + number(rec + f_at, f_len) + n;
    ++live;
  }
  printf("%lld %lld\n", live, sum);
  free(b);
  return 0;
}
EOF
cc -O2 -o "$work/bare_parse" "$work/bare_parse.c"

# One check that every reader reads the whole table (which also brings the files into the page cache)
# before anything is timed.
echo "records read: python3-dbf $("$py" "$work/read_dbf.py" "$dbf")," \
  "dbffile $(node "$work/read_dbffile.js" "$dbffile_dir" "$dbf")," \
  "bare parse $("$work/bare_parse" "$dbf" | cut -d' ' -f1)," \
  "dump $("$after" dump "$dir" individuals | wc -c) bytes of CSV" >&2

names=("dump (before)" "dump (after)" "python3-dbf" "dbffile" "bare parse")
cmds=("'$before' dump '$dir' individuals > /dev/null"
      "'$after' dump '$dir' individuals > /dev/null"
      "'$py' '$work/read_dbf.py' '$dbf' > /dev/null"
      "node '$work/read_dbffile.js' '$dbffile_dir' '$dbf' > /dev/null"
      "'$work/bare_parse' '$dbf' > /dev/null")

echo "tree: $dir ($(stat -c %s "$dbf") bytes in individuals.dbf); load: $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v hyperfine > /dev/null; then
  args=()
  for i in "${!cmds[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  hyperfine --runs "$runs" --export-markdown "$work/table.md" "${args[@]}" > "$work/hyperfine.log"
  cat "$work/table.md"
else
  echo "| reader | median of 3 (s) |"
  echo "|:---|---:|"
  for i in "${!cmds[@]}"; do
    times=()
    for _ in 1 2 3; do
      start=$(date +%s.%N)
      bash -c "${cmds[$i]}"
      end=$(date +%s.%N)
      times+=("$(echo "$end - $start" | bc)")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
    echo "| ${names[$i]} | $median |"
  done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
