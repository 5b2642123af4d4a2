#!/usr/bin/env bash
# What tests/run does when a package that the tests need is missing, with a
# stand-in apt-get that answers as apt does and changes nothing: every
# install it asks for removes no package (--no-remove), and a package that
# cannot be installed is named, with apt's reason, in one line before the
# steps run and again under the summary, while one that installs is not.
# Three packages are missing: each is found by its tool's absence from PATH
# (a PATH of links to every program on this one, but those three), and
# apt would remove others for one and has none of another. tests/run runs
# from a copy of its own, with one step, lint, which a stand-in passes; and,
# as root, again as a user of its own where there is no sudo.
# Then install_or_name (tests/apt.sh) alone must fail where a package
# cannot be installed, and tests/on-debian's newcomer must install the
# documents' lines with --no-remove too.
#   tests/run_installs_test.sh
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The programs on PATH as links, the first of each name as PATH finds it,
# less the tools of the packages to miss.
farm=$work/path
mkdir "$farm"
IFS=: read -r -a directories <<<"$PATH"
for ((i = ${#directories[@]} - 1; i >= 0; i--)); do
    [ -d "${directories[i]}" ] || continue
    find "${directories[i]}/" -mindepth 1 -maxdepth 1 -exec ln -sfn -t "$farm" {} +
done
rm -f "$farm/mandoc" "$farm/qemu-i386" "$farm/datefudge"

stand_ins=$work/stand-ins
mkdir "$stand_ins"
# apt-get: records each command line; for qemu-user it would remove two
# packages (and so fails when told to remove none), and it has no datefudge.
cat >"$stand_ins/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$APT_LOG"
case " $* " in *" install "*) ;; *) exit 0 ;; esac
echo "Reading package lists..."
case " $* " in
*" qemu-user "*)
    printf '%s\n' "The following packages will be REMOVED:" "  gcc-aarch64-linux-gnu g++-aarch64-linux-gnu" \
        "The following NEW packages will be installed:" "  qemu-user"
    case " $* " in *" --no-remove "*) echo "E: Packages need to be removed but remove is disabled." >&2; exit 100 ;; esac
    ;;
esac
case " $* " in
*" datefudge "*)
    echo "Package datefudge is not available, but is referred to by another package."
    echo "E: Package 'datefudge' has no installation candidate" >&2
    exit 100
    ;;
esac
exit 0
EOF
# sudo, where this runs as another user than root: the command itself.
printf '#!/bin/sh\nexec "$@"\n' >"$stand_ins/sudo"
chmod +x "$stand_ins/apt-get" "$stand_ins/sudo"

copy=$work/copy
mkdir -p "$copy/tests"
cp "$source/tests/run" "$source/tests/apt.sh" "$copy/tests/"
# The checks compile against the zsh module's headers from src.
ln -s "$source/src" "$copy/src"
printf '#!/bin/sh\necho "lint: stand-in"\n' >"$copy/tests/lint"
chmod +x "$copy/tests/lint"

status=0
APT_LOG=$work/apt.log PATH=$stand_ins:$farm "$copy/tests/run" lint >"$work/output" 2>&1 </dev/null || status=$?
show() { # show MESSAGE: fails with MESSAGE and tests/run's output
    cat "$work/output" >&2
    fail "$1"
}
[ "$status" -eq 0 ] || show "tests/run lint, with packages that cannot be installed, exits with $status"

installs=$(grep -E '(^| )install( |$)' "$work/apt.log" || true)
[ -n "$installs" ] || show "tests/run installs nothing when mandoc, qemu-user and datefudge are missing"
while IFS= read -r line; do
    case " $line " in *" --no-remove "*) ;; *) show "tests/run runs apt-get $line, which may remove packages" ;; esac
done <<<"$installs"
for package in mandoc qemu-user datefudge; do
    grep -Eq "(^| )install( .*)? $package( |$)" <<<"$installs" || show "tests/run does not install $package"
done

expected=("qemu-user cannot be installed beside what this machine holds: apt would remove gcc-aarch64-linux-gnu g++-aarch64-linux-gnu for it"
    "datefudge cannot be installed beside what this machine holds: E: Package 'datefudge' has no installation candidate")
start=$(sed '/^=== /,$d' "$work/output")
summary=$(sed '1,/^=== summary$/d' "$work/output")
for line in "${expected[@]}"; do
    grep -qxF "$line" <<<"$start" || show "tests/run does not say before the steps: $line"
    grep -qxF "$line" <<<"$summary" || show "tests/run does not say under the summary: $line"
done
! grep -q "^mandoc cannot be installed" "$work/output" || show "tests/run says that mandoc, which installs, cannot be installed"

# install_or_name itself, with an apt that has one of two packages: it
# installs that one, names the other with apt's reason, and fails, so that
# a line that installs it fails; where apt has both, it passes.
# shellcheck source=tests/apt.sh
source "$source/tests/apt.sh"
(
    unavailable=()
    install_packages() {
        case " $* " in
        *" missing "*) echo "E: Unable to locate package missing" >&2 && return 100 ;;
        esac
        echo "$*" >>"$work/installed"
    }
    status=0
    said=$(install_or_name "a stand-in" present missing 2>/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "install_or_name returns $status where a package cannot be installed"
    [ "$said" = "missing cannot be installed beside what a stand-in holds: E: Unable to locate package missing" ] \
        || fail "install_or_name says \"$said\" where a package cannot be installed"
    grep -qx present "$work/installed" || fail "install_or_name does not install the package that can be, alone"
    install_or_name "a stand-in" present >/dev/null || fail "install_or_name fails where every package installs"
)

# tests/on-debian's newcomer pastes the documents' install lines with an
# apt-get of its own, which must remove no package either: its function
# runs here with the stand-in apt-get, in a copy of the documents, until a
# command other than apt's (a stand-in that fails) ends it.
newcomer=$(sed -n '/^newcomer() {$/,/^}$/p' "$source/tests/on-debian")
[ -n "$newcomer" ] || fail "tests/on-debian has no function newcomer"
for tool in cmake git; do
    printf '#!/bin/sh\necho "%s: a stand-in that ends the newcomer" >&2\nexit 1\n' "$tool" >"$stand_ins/$tool"
    chmod +x "$stand_ins/$tool"
done
documents=$work/build/utcstamp
mkdir -p "$documents/docs"
cp "$source/README.md" "$documents"
cp "$source"/docs/*.md "$documents/docs"
: >"$work/apt.log"
(cd "$documents" && APT_LOG=$work/apt.log PATH=$stand_ins:$farm bash -c \
    "$(declare -f install_or_name first_error)"$'\n'"${newcomer//\/build/$work/build}"$'\n'"newcomer no") \
    >"$work/output" 2>&1 </dev/null || true
installs=$(grep -E '(^| )install( |$)' "$work/apt.log" || true)
[ -n "$installs" ] || show "tests/on-debian's newcomer installs nothing from the documents' lines"
while IFS= read -r line; do
    case " $line " in *" --no-remove "*) ;; *) show "tests/on-debian's newcomer runs apt-get $line, which may remove packages" ;; esac
done <<<"$installs"

# Run by a user other than root where there is no sudo, tests/run installs
# nothing, names each missing package with why, and runs the steps all the
# same. Only root can be that user, a uid of no account.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    uid=$(getent passwd | awk -F: '{ used[$3] } END { for (u = 60000; u in used; u++); print u }')
    rm -f "$farm/sudo"
    rm -rf "$copy/build"
    chmod 711 "$work"
    chown -R "$uid:$uid" "$copy"
    status=0
    setpriv --reuid="$uid" --regid="$uid" --clear-groups env PATH="$farm" HOME="$work" "$copy/tests/run" lint \
        >"$work/output" 2>&1 </dev/null || status=$?
    [ "$status" -eq 0 ] || show "tests/run lint, as a user without sudo, exits with $status"
    line="mandoc cannot be installed: installing needs root, or sudo, which is not installed"
    [ "$(grep -cxF "$line" "$work/output")" = 2 ] \
        || show "tests/run, as a user without sudo, does not say before the steps and under the summary: $line"
    grep -Eq '^lint +passed ' "$work/output" || show "tests/run, as a user without sudo, does not run lint"
    chown -R 0:0 "$copy"
fi
echo "tests/run and tests/on-debian's newcomer install with --no-remove, and tests/run names the packages that it cannot install, with why, before the steps and under the summary"
