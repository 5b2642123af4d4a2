# shellcheck shell=bash
# The .deb and an earlier build of it, for the scripts that install them into
# other releases' systems; sourced, after the script's own skip.
# deb_of BUILD WORK: cpack's .deb of BUILD, made in WORK/packages, in deb;
# skipped where it is for another machine than this one.
deb_of() {
    cpack --config "$1/CPackConfig.cmake" -G DEB -B "$2/packages" >"$2/cpack.log" 2>&1 \
        || { cat "$2/cpack.log" >&2; echo "FAIL: cpack failed" >&2; exit 1; }
    deb=$(ls "$2"/packages/utcstamp_*.deb)
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] \
        || skip "the .deb is for $(dpkg-deb -f "$deb" Architecture), not this machine"
}
# previous_deb WORK FILE: that package with a lower version number (~ sorts
# before even the version's end), unpacked in WORK/previous, as FILE.
previous_deb() {
    dpkg-deb -R "$deb" "$1/previous"
    sed -i 's/^Version: .*/&~previous/' "$1/previous/DEBIAN/control"
    dpkg-deb --root-owner-group -Zgzip -b "$1/previous" "$2" >/dev/null
}
