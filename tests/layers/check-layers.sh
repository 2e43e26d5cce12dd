#!/bin/sh
# Fails when an #include reaches up a layer or into the other face:
#   base (src/base)  includes only base;
#   jobs (src/jobs)  base and jobs;
#   gui  (src/gui)   base, jobs and gui;
#   cli  (src/cli)   base, jobs, cli and the start-up helpers;
#   app  (src/app)   everything but cli; app/pluginpaths, the start-up helpers both programs
#                    share, includes only Qt Core;
# and base, jobs, cli and the start-up helpers include no header of Qt Gui or Qt Widgets. A
# form's generated header (ui_<name>.h) is included only beside its <name>.ui, in src, tests,
# bench and fuzz alike, and no CMake file (the top one, those in src, tests, bench and fuzz) uses
# AUTOUIC_SEARCH_PATHS.
#
#   check-layers.sh SOURCE_DIR QT_INCLUDE_DIR...            every finding fails the run
#   check-layers.sh --expect "PATH:LINE ..." SOURCE_DIR QT_INCLUDE_DIR...
#
# The Qt include folders named QtGui and QtWidgets give the names of their headers; others are
# ignored. A project header is found as the compiler finds it: beside the including file, then
# under src/base, src/gui and src. Each finding is printed as "PATH:LINE: what". With --expect
# the run passes only when exactly those lines are found: the check's own example tree
# (tests/layers/reaching-up) shows that it still sees each kind of fault.

expect=
if [ "$1" = --expect ]; then
    expect=$2
    shift 2
fi
root=$1
shift
if [ ! -d "$root/src" ]; then
    echo "check-layers.sh: $root has no src folder" >&2
    exit 2
fi

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
: > "$work/qtgui"
for dir in "$@"; do
    case $(basename "$dir") in
    QtGui|QtWidgets) ls "$dir" >> "$work/qtgui" ;;
    esac
done
if [ ! -s "$work/qtgui" ]; then
    echo "check-layers.sh: no QtGui or QtWidgets folder among the Qt include folders" >&2
    exit 2
fi

layer_of() {
    case ${1#"$root"/src/} in
    app/pluginpaths.h|app/pluginpaths.cpp) echo startup ;;
    base/*) echo base ;;
    jobs/*) echo jobs ;;
    gui/*) echo gui ;;
    cli/*) echo cli ;;
    app/*) echo app ;;
    esac
}

allowed() {    # allowed LAYER TARGET
    case "$1:$2" in
    base:base|jobs:base|jobs:jobs|gui:base|gui:jobs|gui:gui) return 0 ;;
    cli:base|cli:jobs|cli:cli|cli:startup|startup:startup) return 0 ;;
    app:base|app:jobs|app:gui|app:app|app:startup) return 0 ;;
    esac
    return 1
}

found() {      # found FILE LINE TEXT
    echo "${1#"$root"/}:$2: $3"
    echo "${1#"$root"/}:$2" >> "$work/keys"
}

: > "$work/keys"
if [ -n "$expect" ]; then
    sources=$(find "$root/src" -name '*.h' -o -name '*.cpp')
else
    sources=$(find "$root/src" "$root/tests" "$root/bench" "$root/fuzz" \
                  -path "$root/tests/layers" -prune -o \( -name '*.h' -o -name '*.cpp' \) \
                  -print 2>/dev/null)
fi
printf '%s\n' "$sources" | while IFS= read -r file; do
    layer=$(layer_of "$file")
    dir=$(dirname "$file")
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
        sed 's/^\([0-9]*\):[^<"]*[<"]\([^>"]*\)[>"].*/\1 \2/' > "$work/includes"
    while read -r line included; do
        case $included in
        ui_*.h)
            form=${included#ui_}
            [ -f "$dir/${form%.h}.ui" ] ||
                found "$file" "$line" "includes $included, whose form is not beside it"
            continue ;;
        esac
        [ -n "$layer" ] || continue
        target=
        for base in "$dir" "$root/src/base" "$root/src/gui" "$root/src"; do
            if [ -f "$base/$included" ]; then
                target=$base/$included
                break
            fi
        done
        if [ -n "$target" ]; then
            to=$(layer_of "$target")
            if [ -n "$to" ] && ! allowed "$layer" "$to"; then
                found "$file" "$line" "$layer includes \"$included\" of $to"
            fi
        elif [ "$layer" != gui ] && [ "$layer" != app ]; then
            case $included in
            QtGui|QtWidgets|QtGui/*|QtWidgets/*) module=yes ;;
            *) grep -qxF "$included" "$work/qtgui" && module=yes || module= ;;
            esac
            [ -z "$module" ] ||
                found "$file" "$line" "$layer includes <$included>, a Qt Gui or Widgets header"
        fi
    done < "$work/includes"
done

for file in "$root/CMakeLists.txt" $(find "$root/src" "$root/tests" "$root/bench" "$root/fuzz" \
                  -path "$root/tests/layers" -prune -o \
                  \( -name CMakeLists.txt -o -name '*.cmake' \) -print 2>/dev/null); do
    [ -f "$file" ] || continue
    grep -n AUTOUIC_SEARCH_PATHS "$file" | cut -d: -f1 | while read -r line; do
        found "$file" "$line" "uses AUTOUIC_SEARCH_PATHS: a form belongs beside its code"
    done
done

if [ -n "$expect" ]; then
    printf '%s\n' $expect | sort > "$work/expected"
    sort "$work/keys" > "$work/sorted"
    if ! cmp -s "$work/expected" "$work/sorted"; then
        echo "check-layers.sh: found other lines than expected:" >&2
        diff "$work/expected" "$work/sorted" >&2
        exit 1
    fi
    exit 0
fi
[ ! -s "$work/keys" ]
