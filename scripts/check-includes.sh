#!/usr/bin/env bash
# Keeps the floors apart: fails when a file includes one from a floor above its own, when a screen
# feature folder includes another feature's file, or when the view-model floor includes a widget
# header. Lists every offending line before failing.
set -euo pipefail
cd "$(dirname "$0")/.."

# The widget headers are the names in the toolkit's widget module.
widgets_dir=$(find /usr/include -maxdepth 4 -type d -name QtWidgets -path '*qt6*' 2>/dev/null | head -n 1)
if [[ -z "$widgets_dir" ]]; then
    echo "check-includes: the toolkit's widget headers (qt6-base-dev) are not installed" >&2
    exit 1
fi
widget_headers=$(find "$widgets_dir" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n' | sort -u)

failures=0
fail() {
    echo "$1: $2" >&2
    failures=$((failures + 1))
}

# Prints "file<TAB>included" for each quoted or angled include of the files under $1.
includes_of() {
    grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' "$1" --include='*.h' --include='*.cpp' |
        sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]$/\t\1/'
}

# The floors below the view models: nothing above them.
for floor in src/core src/data src/platform; do
    while IFS=$'\t' read -r file inc; do
        case "$inc" in
        viewmodels/* | ui/* | app/*) fail "$file" "a lower floor includes $inc" ;;
        esac
    done < <(includes_of "$floor")
done

# The view models: no screen, no root object, no widget header.
while IFS=$'\t' read -r file inc; do
    case "$inc" in
    ui/* | app/*) fail "$file" "the view-model floor includes $inc" ;;
    QtWidgets/* | qwidget*.h) fail "$file" "the view-model floor includes the widget header $inc" ;;
    *)
        if grep -qxF -- "$inc" <<<"$widget_headers"; then
            fail "$file" "the view-model floor includes the widget header $inc"
        fi
        ;;
    esac
done < <(includes_of src/viewmodels)

# The screens: a feature folder sees its own files, ui/common and the floors below; never app/.
while IFS=$'\t' read -r file inc; do
    feature=$(cut -d/ -f3 <<<"$file")
    case "$inc" in
    app/*) fail "$file" "a screen includes the root object's $inc" ;;
    ui/*)
        other=$(cut -d/ -f2 <<<"$inc")
        if [[ "$other" != "$feature" && "$other" != common ]]; then
            fail "$file" "the $feature folder includes the $other folder's $inc"
        fi
        ;;
    esac
done < <(includes_of src/ui)

if ((failures > 0)); then
    echo "check-includes: $failures include(s) across floors or feature folders" >&2
    exit 1
fi
echo "check-includes: floors and feature folders apart"
