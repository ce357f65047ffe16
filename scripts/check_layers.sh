#!/usr/bin/env bash
# Checks that the folders of the program include only downwards: the README's Layout
# table lists them from the bottom up, and a file may include headers from its own
# folder and the folders listed above it in the table. The seam's sides are narrower:
# platform/win32/ is for the dialogs and the stub's entry, platform/host/ for the
# host's entry. tools/, tests/ and bench/ stand outside and may use any layer.
# Prints every include that breaks the order; exit code 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers in table order: the first backticked name of each row, one folder deep.
mapfile -t layers < <(sed -n '/^## Layout/,/^## /p' README.md | grep -o '^| `[a-z0-9_]*/`' | tr -d '|` /')
[ ${#layers[@]} -gt 0 ] || { echo "check_layers: no Layout table in README.md" >&2; exit 1; }

rank() {
    local i
    for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
    echo -1
}

status=0
# Every folder that holds program sources is in the table.
for folder in $(git ls-files -- '*.cpp' '*.h' | cut -d/ -f1 | sort -u); do
    case $folder in tools | tests | bench) continue ;; esac
    if [ "$(rank "$folder")" -lt 0 ]; then
        echo "$folder/: not in the README's Layout table"
        status=1
    fi
done

while IFS= read -r file; do
    folder=${file%%/*}
    case $folder in tools | tests | bench) continue ;; esac
    own=$(rank "$folder")
    while IFS= read -r included; do
        target=${included%%/*}
        [ "$included" = "$target" ] && continue # a system header
        allowed=$([ "$(rank "$target")" -le "$own" ] && echo yes || echo no)
        case $included in
        platform/win32/*) case $file in platform/win32/* | ui/* | entry/winmain.cpp) ;; *) allowed=no ;; esac ;;
        platform/host/*) case $file in platform/host/* | entry/host_*) ;; *) allowed=no ;; esac ;;
        esac
        if [ "$(rank "$target")" -lt 0 ] || [ "$allowed" = no ]; then
            echo "$file includes $included: above its layer"
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.cpp' '*.h' '*.inc')
exit $status
