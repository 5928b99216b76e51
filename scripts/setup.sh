# Shared by scripts/run, scripts/test and scripts/bench: installs the Debian
# packages the build needs (only when some are missing), then configures and
# builds into a build folder. Source it; it defines functions only.

VANTREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

VANTREL_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  libicu-dev nlohmann-json3-dev liburiparser-dev
  qt6-base-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
  libecal2.0-dev libical-dev evolution-data-server dbus
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth desktop-file-utils
  openbox xfce4-panel xdotool imagemagick gdb
)

vantrel_install_packages() {
  local missing=()
  local pkg
  for pkg in "${VANTREL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The compiler cache keys on paths relative to the checkout, so a second
# clone (CI's clean clone, a worktree) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$VANTREL_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# The build tree scripts/run and scripts/test share (tests on), so running
# after testing builds nothing new. Warnings are errors: the tree builds clean.
VANTREL_SHARED_BUILD_DIR="${VANTREL_BUILD_DIR:-$VANTREL_ROOT/build/main}"
VANTREL_SHARED_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON -DVANTREL_WERROR=ON)

# vantrel_build <build-dir> [cmake options...] [-- targets...]
# Configures the folder when it has not been configured yet, or when options
# are given (so a folder configured before an option was added picks it up;
# the build itself re-runs CMake when a CMakeLists.txt changes), then builds
# the targets, or everything when none are named.
vantrel_build() {
  local dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ] || [ ${#options[@]} -gt 0 ]; then
    cmake -S "$VANTREL_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
  fi
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" --parallel "$(nproc)"
  fi
}
