# What the comparisons with RetroArch share; sourced by bench/peer_*.sh.

multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
nestopia="/usr/lib/$multiarch/libretro/nestopia_libretro.so"

# Installs the Debian packages named when `missing` (the caller's test) says
# something is not there: as root, or through sudo. Only for runs by hand.
install_packages_if_missing() { # missing-test-command, packages...
    local missing="$1"
    shift
    "$missing" || return 0
    local as_root=()
    [[ "$(id -u)" == 0 ]] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "$@" >/dev/null
}

# The cartridge: 16-byte iNES header (one 16 KiB PRG bank, one 8 KiB CHR
# bank, mapper 0), a program at $C000 that jumps to itself, every vector
# pointing at it, and an empty CHR bank.
make_cartridge() { # output file
    {
        printf 'NES\x1a\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
        printf '\x4c\x00\xc0' # JMP $C000
        head -c $((16384 - 3 - 6)) /dev/zero
        printf '\x00\xc0\x00\xc0\x00\xc0' # NMI, RESET, IRQ
        head -c 8192 /dev/zero
    } >"$1"
}
