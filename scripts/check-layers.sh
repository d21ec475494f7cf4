#!/usr/bin/env bash
# Fails when a layer includes a layer above it, or a plain layer includes Qt. The layers and
# what each may include are listed here, lowest first; see ARCHITECTURE.md.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [records]=""
  [platform]="platform"
  [core]="core platform"
  [search]="search records"
  [store]="store search records core platform"
  [quote]="quote store search records core platform"
  [sync]="sync store search records core platform"
  [counter]="counter quote sync store search records core platform"
  [gui]="gui counter quote sync store search records core platform"
  [app]="app gui counter quote sync store search records core platform"
)
# Qt is for the windows and the Qt implementations of the platform's interfaces only.
qt_allowed="gui app platform/qt"

failed=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r -d '' file; do
    relative=${file#src/}
    while IFS= read -r line; do
      header=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
      top=${header%%/*}
      [ "$top" = "$header" ] && continue # a header beside the file
      if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
        echo "$relative: $layer may not include $header"
        failed=1
      fi
    done < <(grep -E '^#include "' "$file" || true)
    if grep -qE '^#include <Q' "$file"; then
      ok=0
      for place in $qt_allowed; do [[ "$relative" == "$place"/* ]] && ok=1; done
      if [ "$ok" = 0 ]; then
        echo "$relative: a plain layer may not include Qt"
        failed=1
      fi
    fi
  done < <(find "src/$layer" -name '*.h' -print0 -o -name '*.cpp' -print0)
done
[ "$failed" = 0 ] && echo "Layering: every include stays within its layer's reach."
exit "$failed"
