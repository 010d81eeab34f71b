# Shared by the scripts in this folder. Source it; it moves to the top of the checkout.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

parallel_jobs=${JOBS:-$(nproc)}

step() { printf '\n==> %s\n' "$*"; }

# Installs whichever packages of scripts/packages.txt are missing.
install_packages() {
    local wanted installed missing as_root=()
    wanted=$(grep -Ev '^(#|$)' scripts/packages.txt | sort -u)
    installed=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort -u)
    mapfile -t missing < <(comm -23 <(echo "$wanted") <(echo "$installed"))
    ((${#missing[@]})) || return 0

    step "Installing ${#missing[@]} packages: ${missing[*]}"
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    step "Building ($preset)"
    [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset"
    cmake --build --preset "$preset" --parallel "$parallel_jobs" ${1:+--target "$@"}
}

# harness_python PRESET ARGUMENT...: becomes a Python that can run that build in the sandboxes of tests/harness.
harness_python() {
    # Each sandbox makes namespaces of its own, which an ordinary user may do only inside a user namespace.
    local namespaces=(--net --mount)
    ((EUID == 0)) || namespaces+=(--map-root-user)
    export TSAN_OPTIONS="suppressions=$PWD/tests/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
    LARKMOOR_BUILD=$PWD/build/$1 PYTHONPATH=$PWD/tests exec unshare "${namespaces[@]}" /usr/bin/python3 "${@:2}"
}
