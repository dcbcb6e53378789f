#!/usr/bin/env bash
# Installs the Debian packages echo needs (only the missing ones; the program's alone for
# app), then configures and builds.
#   tools/build.sh app                  what ./run starts: the program, the profile tool and
#                                       the starter dictionary, in build/
#   tools/build.sh all [folder [cmake options...]]
#                                       everything (tests, benchmarks), in build/ or folder
#   tools/build.sh packages             only the packages (the tests' too)
set -euo pipefail
cd "$(dirname "$0")/.."

what="${1:-all}"
folder="${2:-build}"
shift $(( $# > 2 ? 2 : $# ))

# What the program needs to build and run; the tests add their tools and servers.
app_packages=(cmake ninja-build ccache lld g++ pkg-config qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev
              qt6-translations-l10n libsane-dev libsane1 libgstreamer1.0-dev
              libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
              fonts-arphic-uming fonts-hanazono fonts-noto-cjk libdcmtk-dev librsvg2-bin)
test_packages=(sane-utils poppler-utils xvfb sqlite3 libbenchmark-dev clang-format dpkg-dev lintian
               desktop-file-utils appstream apt-file x11-utils dcmtk dicom3tools postgresql clang-16
               libclang-rt-16-dev)
packages=("${app_packages[@]}")
[ "$what" = app ] || packages+=("${test_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "安装缺少的软件包 / installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  # Wait for another apt (an unattended upgrade, say) instead of failing on its lock.
  apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

[ "$what" = packages ] && exit 0

# Ninja for a new build folder (a folder keeps the generator it was made with).
generator=()
[ -f "$folder/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
case "$what" in
  app) cmake --build "$folder" -j"$(nproc)" --target echo echo-profile echo_starter_dictionary ;;
  all) cmake --build "$folder" -j"$(nproc)" ;;
  *) echo "usage: tools/build.sh app|all [folder [cmake options...]]" >&2; exit 2 ;;
esac
