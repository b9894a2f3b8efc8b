#!/usr/bin/env bash
# Refuses an include that runs against the layers: each folder of src/ may
# include its own headers and those of the folders listed for it, nothing
# else. Only main.cpp names the Linux platform. Prints every offending line.
# The tests, benchmarks and fuzz targets may include any of it.
set -euo pipefail
cd "$(dirname "$0")/../src"

model="base policy process freeze prefs alerts core"
declare -A may=(
    [base]=""
    [policy]="base"
    [process]="base policy"
    [freeze]="base policy process"
    [prefs]="base policy"
    [alerts]="base policy process prefs"
    [core]="$model"
    [platform/linux]="base policy process freeze prefs alerts"
    [control]="$model"
    [cli]="$model control"
    [ui/style]="$model"
    [ui/widgets]="$model ui/style"
    [ui/dashboard]="$model ui/style ui/widgets"
    [ui/settings]="$model ui/style ui/widgets"
    [ui/tray]="$model ui/style ui/widgets ui/dashboard"
    [app]="$model control ui/style ui/widgets ui/dashboard ui/settings ui/tray"
)

# Only includes of the program's own folders are judged: <QWidget>, <vector>
# and the like are left to the links, which decide what each folder can
# reach of Qt and the system.
folders=$(find . -name '*.h' | sed 's#^\./##' | xargs -n1 dirname | sort -u | grep -v '^\.$' | paste -sd'|')

status=0
while IFS= read -r file; do
    folder=$(dirname "$file")
    if [[ $folder == . ]]; then
        continue  # main.cpp wires everything
    fi
    if [[ -z ${may[$folder]+set} ]]; then
        echo "$file: the folder $folder has no place in the layers (scripts/check-includes.sh)"
        status=1
        continue
    fi
    allowed=" $folder ${may[$folder]} "
    while IFS=: read -r line include; do
        target=$(dirname "$include")
        if [[ $allowed != *" $target "* ]]; then
            echo "$file:$line: $folder may not include $include"
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
        sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*)[">].*/\1:\2/' |
        grep -E ":($folders)/" || true)
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)
exit $status
