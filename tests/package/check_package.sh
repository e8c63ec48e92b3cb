#!/usr/bin/env bash
# Checks the Debian package from outside: every expected path is in it, it has no maintainer
# scripts, its dependencies came from dpkg-shlibdeps, lintian reports no error, the desktop
# entry and the icons are what a desktop menu needs, and quarrix-cli runs from a throwaway
# root the package was unpacked into.
#
#   check_package.sh DEB VERSION LIST...
#
# Each LIST holds the paths the package must contain, one a line (# starts a comment).
set -euo pipefail

deb=$1 version=$2
shift 2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "FAIL: no package at $deb (cpack makes it)" >&2; exit 1; }
for tool in dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (./run installs it)" >&2; exit 1; }
done

# Installed paths, without the leading "." and without the targets of symbolic links.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||')
for list in "$@"; do
  while IFS= read -r path || [ -n "$path" ]; do
    path=${path%%#*}
    path=$(echo "$path" | xargs)
    [ -z "$path" ] && continue
    grep -qxF -- "$path" <<<"$contents" || fail "$path is not in the package"
  done <"$list"
done

# Nothing runs as root on install or removal.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||')
for script in preinst postinst prerm postrm config triggers; do
  grep -qxF "$script" <<<"$control" && fail "the package has a $script script"
done

depends=$(dpkg-deb --field "$deb" Depends)
for library in libmariadb libzip libexpat libgcrypt libqt6widgets libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

# Warnings are allowed, errors are not; lintian also fails when it cannot check the package.
lintian_status=0
lintian_out=$(lintian --tag-display-limit 0 --fail-on error "$deb" 2>&1) || lintian_status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
echo "lintian: $(grep -c '^E:' <<<"$lintian_out" || true) errors," \
  "$(grep -c '^W:' <<<"$lintian_out" || true) warnings"
[ -n "$lintian_out" ] && echo "$lintian_out"
[ "$lintian_status" -eq 0 ] || fail "lintian failed (exit $lintian_status)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

entry="$root/usr/share/applications/quarrix.desktop"
if [ -f "$entry" ]; then
  for line in 'Type=Application' 'Exec=quarrix' 'Icon=quarrix' 'Categories=Office;Database;'; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
  done
fi

# Each PNG is as wide and high as the folder it is in says (IHDR: width, height at bytes 16..23).
for side in 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${side}x${side}/apps/quarrix.png"
  [ -f "$png" ] || continue
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [ "$width" = "$side" ] && [ "$height" = "$side" ] ||
    fail "the ${side}x${side} icon is ${width}x${height}"
done
svg="$root/usr/share/icons/hicolor/scalable/apps/quarrix.svg"
[ -f "$svg" ] && ! grep -q '<svg ' "$svg" && fail "quarrix.svg is not an SVG document"

# The binaries in the package, not the build tree's: libraries from the system's paths.
if [ -x "$root/usr/bin/quarrix-cli" ]; then
  shown=$(env -u LD_LIBRARY_PATH "$root/usr/bin/quarrix-cli" --version 2>&1) ||
    fail "quarrix-cli --version from the unpacked package failed: $shown"
  grep -qF "$version" <<<"$shown" || fail "quarrix-cli --version shows '$shown', not $version"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "package $deb: ok"
