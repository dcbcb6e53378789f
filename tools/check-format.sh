#!/usr/bin/env bash
# Fails when a C++ file differs from the project's clang-format style, naming the files.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh packages
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "格式不符 / clang-format differences above: run clang-format -i on those files" >&2
  exit 1
fi
