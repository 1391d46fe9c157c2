#!/bin/sh
# The Debian package as the packaging tools see it: package_lint.sh PACKAGE.deb
# The menu entry (desktop-file-validate), the software-centre metadata (appstreamcli), the
# manual pages (man), the hardening and the stripping of the programs (readelf), the
# architecture, and lintian when it is installed: no error and no warning from any of them.
set -eu
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr

arch=$(dpkg-deb -f "$deb" Architecture)
# The machine's own architecture, never "all" or "any": the package holds compiled code.
[ "$arch" = "$(dpkg --print-architecture)" ] || fail "architecture $arch"

desktop=$root/share/applications/orvi-pastimo.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
echo "desktop-file-validate: no remarks"

metainfo=$(ls "$root"/share/metainfo/*.metainfo.xml)
# --no-net: the screenshot's address is not fetched, so the outcome does not hang on the network.
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
echo "$out"
! echo "$out" | grep -q '^[EW]:' || fail "appstreamcli reports errors or warnings"
grep -q '<launchable type="desktop-id">orvi-pastimo.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not name the menu entry"

for page in pastimo pastimo-import orvi-pastimo; do
    file=$root/share/man/man1/$page.1.gz
    [ -e "$file" ] || fail "no manual page $page(1)"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q '^NOME' ||
        fail "man $page shows no page"
done
echo "man: pastimo(1), pastimo-import(1), orvi-pastimo(1) shown with no warnings"

for program in "$root/libexec/orvi-pastimo/pastimo" "$root/bin/pastimo-import"; do
    name=$(basename "$program")
    header=$(readelf -hW "$program")
    echo "$header" | grep -q 'Type:[[:space:]]*DYN' || fail "$name is not position-independent"
    dynamic=$(readelf -dW "$program")
    echo "$dynamic" | grep -q 'BIND_NOW' || fail "$name: no BIND_NOW"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$name: no RELRO"
    symbols=$(readelf --dyn-syms -W "$program")
    echo "$symbols" | grep -q '__stack_chk_fail' || fail "$name: no stack protector"
    readelf -SW "$program" | grep -q '\.debug_info' && fail "$name is not stripped"
    readelf -SW "$program" | grep -q '\.symtab' && fail "$name keeps its symbol table"
done
echo "readelf: PIE, RELRO, BIND_NOW, stack protector, stripped"

if command -v lintian >/dev/null; then
    lintian --display-info --fail-on error,warning "$deb" || fail "lintian"
    echo "lintian: no error and no warning"
else
    echo "lintian is not installed: its checks were left out"
fi
echo "PASS: package_lint"
