#!/usr/bin/env bash
# The packages in a fresh Debian 12 root: debootstrap a minimal bookworm, install both
# .deb files there with apt-get (their dependencies from Debian's mirror), run the game
# headless from / and check its picture, and ask the server its version. Opt-in (it
# downloads some 300 MB and takes minutes): ./dev package first, then, as root,
#   packaging/debian_root_check.sh [build/deb]
set -euo pipefail

debs_dir="$(cd "${1:-build/deb}" && pwd)"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
root="$(mktemp -d /tmp/quellor-debian-root-XXXXXX)"
log="$debs_dir/debian-root.log"  # debootstrap's and apt's output
: >"$log"
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
say() { printf 'debian-root: %s\n' "$*" >&2; }

[ "$(id -u)" -eq 0 ] || { say "run as root (debootstrap and chroot need it)"; exit 2; }
ls "$debs_dir"/quellor_*.deb "$debs_dir"/quellor-server_*.deb >/dev/null

say "debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 || {
  tail -n 20 "$log" >&2
  exit 1
}
for m in proc sys dev; do
  mount --bind "/$m" "$root/$m"
  mounted=("$root/$m" "${mounted[@]}")
done
cp "$debs_dir"/quellor_*.deb "$debs_dir"/quellor-server_*.deb "$root/tmp/"

say "apt-get install ./quellor_*.deb ./quellor-server_*.deb"
chroot "$root" sh -c 'apt-get update -qq && cd /tmp && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends ./quellor_*.deb ./quellor-server_*.deb' >>"$log" 2>&1 || {
  tail -n 20 "$log" >&2
  exit 1
}

say "quellor-server --version"
chroot "$root" quellor-server --version

say "quellor --headless --seconds 3 --screenshot /tmp/shot.png, from /"
chroot "$root" sh -c 'cd / && HOME=/tmp /usr/games/quellor --headless --seconds 3 --screenshot /tmp/shot.png'
# A frame of the title menu has thousands of colours; a blank or failed one a handful.
colours="$(python3 - "$root/tmp/shot.png" <<'PY'
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, width, height = 8, b'', 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
raw = zlib.decompress(idat)
# Distinct byte values of each row's pixels: enough to tell a picture from a blank frame.
print(len(set(raw[i:i + 3] for i in range(1, len(raw) - 3, 97))))
PY
)"
say "the picture has $colours distinct samples"
[ "$colours" -gt 50 ] || { say "the picture is blank"; exit 1; }
cp "$root/tmp/shot.png" "$debs_dir/debian-root-shot.png"
say "passed; the picture is $debs_dir/debian-root-shot.png"
