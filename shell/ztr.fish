# ztr shell integration for fish: source this file, then `ztr` leaves the
# shell in the directory chosen in the navigator.
#   source /path/to/shell/ztr.fish
# ZTR_BIN names the executable when it is not `ztr` on the PATH.
function ztr --description 'Directory tree navigator'
    set -l tmp /tmp
    set -q TMPDIR; and set tmp $TMPDIR
    set -l ztr_file (mktemp $tmp/ztr.XXXXXXXX); or return 1
    set -l bin ztr
    set -q ZTR_BIN; and set bin $ZTR_BIN
    env ZTR_CWD_FILE=$ztr_file $bin $argv
    set -l ztr_status $status
    set -l ztr_dir
    if test -s $ztr_file
        read -z ztr_dir < $ztr_file
        if test -n "$ztr_dir"; and test -d "$ztr_dir"
            builtin cd -- $ztr_dir; or set ztr_status 1
        end
    end
    command rm -f -- $ztr_file
    return $ztr_status
end
