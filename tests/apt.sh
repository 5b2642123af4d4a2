# shellcheck shell=bash
# Sourced by the scripts that install Debian's packages (tests/run, and
# tests/on-debian in a release's system), each of which defines
# install_packages PACKAGE...: apt's install of them, told to remove none
# (--no-remove), as -y alone would let apt remove a package that conflicts
# with one asked for.

first_error() { # first_error OUTPUT: apt's first error in it, else its last line
    grep -m 1 '^E: ' <<<"$1" || tail -n 1 <<<"$1"
}

# install_or_name WHERE PACKAGE...: installs them; where apt cannot install
# them all, installs each that it can alone and names each that it cannot,
# with apt's reason, in one line (kept in the array unavailable as well),
# and fails.
install_or_name() {
    local where=$1 package said status=0
    shift
    install_packages "$@" && return 0
    for package in "$@"; do
        said=$(install_packages "$package" 2>&1) && continue
        if grep -q 'will be REMOVED' <<<"$said"; then
            said="apt would remove $(sed -n '/will be REMOVED/,/^[^ ]/{/^ /p}' <<<"$said" | xargs) for it"
        else
            said=$(first_error "$said")
        fi
        unavailable+=("$package cannot be installed beside what $where holds: $said")
        echo "${unavailable[-1]}"
        status=1
    done
    return "$status"
}
