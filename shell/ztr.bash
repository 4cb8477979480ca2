# ztr shell integration for bash and zsh: source this file, then `ztr`
# leaves the shell in the directory chosen in the navigator.
#   source /path/to/shell/ztr.bash
# ZTR_BIN names the executable when it is not `ztr` on the PATH.
ztr() {
    local ztr_file ztr_status ztr_dir=
    ztr_file=$(mktemp "${TMPDIR:-/tmp}/ztr.XXXXXXXX") || return 1
    ZTR_CWD_FILE=$ztr_file command "${ZTR_BIN:-ztr}" "$@"
    ztr_status=$?
    if [ -s "$ztr_file" ]; then
        IFS= read -r -d '' ztr_dir < "$ztr_file"
        if [ -n "$ztr_dir" ] && [ -d "$ztr_dir" ]; then
            builtin cd -- "$ztr_dir" || ztr_status=1
        fi
    fi
    command rm -f -- "$ztr_file"
    return $ztr_status
}
