#!/usr/bin/env bash
# Formats the C++ sources (clang-format 14, .clang-format) and the UI
# (Prettier, ui/.prettierrc.json) in place.
#
#   tools/format.sh            formats every tracked or new, not ignored, file
#   tools/format.sh --check    changes nothing; fails, naming the files, when
#                              one is not formatted or ESLint finds a fault in
#                              the UI (warnings included)
set -euo pipefail
cd "$(dirname "$0")/.."

check=""
case ${1:-} in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

tools/bootstrap.sh

# One version: another clang-format lays some lines out differently.
clang_format=clang-format-14
jobs=$(nproc)

cxx_files() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp'; }

if [[ -n $check ]]; then
  failed=0
  # Each file's name alone: the messages of parallel runs would interleave.
  unformatted=$(cxx_files | xargs -0 -r -P "$jobs" -n 40 sh -c \
    'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$clang_format" | sort)
  if [[ -n $unformatted ]]; then
    echo "format: not formatted (tools/format.sh formats them):" >&2
    sed 's/^/  /' <<<"$unformatted" >&2
    failed=1
  fi
  (cd ui && node_modules/.bin/prettier --check --log-level warn .) || failed=1
  (cd ui && node_modules/.bin/eslint --max-warnings 0 .) || failed=1
  exit "$failed"
fi

cxx_files | xargs -0 -r -P "$jobs" -n 40 "$clang_format" -i
(cd ui && node_modules/.bin/prettier --write --log-level warn .)
