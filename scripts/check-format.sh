#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/ and bench/ is laid out as the repository's .clang-format
# says. Changes nothing; lists the files that differ and exits 1 when there are any (2 when clang-format
# is missing). CLANG_FORMAT picks the program (default: clang-format). To format a file: clang-format -i FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) \
  -print0 | sort -z)

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# One clang-format run per file, several at a time; each prints the name of a file whose layout differs.
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$jobs" sh -c '
  "$0" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' "$clang_format" | sort)

if [ -n "$unformatted" ]; then
  count=$(printf '%s\n' "$unformatted" | wc -l)
  echo "check-format: $count of ${#files[@]} files are not formatted ($("$clang_format" --version | head -1)):"
  printf '%s\n' "$unformatted" | sed 's/^/  /'
  exit 1
fi
echo "check-format: all ${#files[@]} files are formatted"
