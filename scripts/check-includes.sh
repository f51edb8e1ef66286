#!/usr/bin/env bash
# Keeps the floors apart: fails when a file includes one from a floor above its own, when a screen
# feature folder includes another feature's file, when the view-model feature folders include each
# other in a ring, or when the view-model floor includes a widget header. Lists every offending line
# before failing.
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

# The view-model feature folders form no ring: what two of them share lives in viewmodels/common
# (or a folder both include), so each can be read, tested and moved on its own.
vm_edges=$(includes_of src/viewmodels | while IFS=$'\t' read -r file inc; do
    from=$(cut -d/ -f3 <<<"$file")
    case "$inc" in
    viewmodels/*/*)
        to=$(cut -d/ -f2 <<<"$inc")
        [[ "$from" != "$to" && "$to" != common ]] && echo "$from $to"
        ;;
    esac
done | sort -u)
if ! ring=$(tsort <<<"$vm_edges" 2>&1 >/dev/null) || [[ -n "$ring" ]]; then
    members=$(grep -v 'input contains a loop' <<<"$ring" | sed 's/^tsort: //' | tr '\n' ' ')
    fail "src/viewmodels" "feature folders include each other in a ring: $members"
    while read -r from to; do
        if grep -qw -- "$from" <<<"$members" && grep -qw -- "$to" <<<"$members"; then
            grep -rlE "#include \"viewmodels/$to/" "src/viewmodels/$from" | sed "s#\$# includes viewmodels/$to/#" >&2
        fi
    done <<<"$vm_edges"
fi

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

# The library's own signal wait, and the device and process waits built on it, leave a queued call
# behind that can outlive the wait: signals are awaited with waitForSignal (core/utils/signal_wait.h).
# A call may span lines, so each file is read whole; a match is shown by the line it starts on.
while IFS=$'\t' read -r file line text; do
    fail "$file:$line" "awaits a signal through the library's own wait (use waitForSignal): $text"
done < <(find src tools bench -name '*.h' -o -name '*.cpp' | sort | xargs perl -0777 -ne '
    while (/\bqCoro\s*\([^;{}]*?,\s*(?:&|qOverload|QOverload)
            |\bqCoro\s*\([^;{}]*?\)\s*\.\s*(?:waitFor\w*|start)\s*\(
            |\bqCoroSignalListener\s*\(
            |\bdetail::QCoroSignal/gx) {
        my $line = 1 + (substr($_, 0, $-[0]) =~ tr/\n//);
        (my $text = (split /\n/, $_, -1)[$line - 1]) =~ s/^\s+//;
        print "$ARGV\t$line\t$text\n";
    }')

if ((failures > 0)); then
    echo "check-includes: $failures offending line(s): includes across floors or feature folders, or signal waits" >&2
    exit 1
fi
echo "check-includes: floors and feature folders apart; no signal awaited through the library's own wait"
