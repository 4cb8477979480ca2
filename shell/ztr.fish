# ztr shell integration for fish: source this file, then `ztr` leaves the
# shell in the directory chosen in the navigator.
#   source /path/to/shell/ztr.fish
# ZTR_BIN names the executable when it is not `ztr` on the PATH.
#
# Exit codes 2 and 3 hand over a directory's program: the hand-off file
# names the directory and the four-line definition (program, parameters,
# pause option, shell option), after 3 perhaps also the file the definition
# was copied from, when that one is not to be trusted. The function runs the program there, pauses
# as asked and opens the navigator again, until it ends with another code.
# Nothing read from a file is ever evaluated by this shell.
function ztr --description 'Directory tree navigator'
    set -l tmp /tmp
    set -q TMPDIR; and set tmp $TMPDIR
    set -l bin ztr
    set -q ZTR_BIN; and set bin $ZTR_BIN
    set -l ztr_args $argv
    set -l ztr_status 0
    while true
        set -l ztr_file (mktemp $tmp/ztr.XXXXXXXX); or return 1
        ZTR_CWD_FILE=$ztr_file command $bin $ztr_args
        set ztr_status $status
        # Later rounds open the full screen where the program ran.
        set ztr_args
        set -l ztr_paths
        if test -s $ztr_file
            set ztr_paths (string split0 < $ztr_file)
        end
        command rm -f -- $ztr_file
        set -l ztr_dir "$ztr_paths[1]"
        set -l ztr_def "$ztr_paths[2]"
        set -l ztr_from "$ztr_paths[3]"
        if test -n "$ztr_dir"; and test -d "$ztr_dir"
            builtin cd -- "$ztr_dir"; or return 1
        else if contains -- $ztr_status 2 3
            return $ztr_status # no directory to run the program in
        end
        contains -- $ztr_status 2 3; or return $ztr_status
        # A pick list ends with 2 on a directory that may have no definition.
        test -n "$ztr_def"; and test -f "$ztr_def"; or return $ztr_status
        set -l ztr_lines (string replace -r '\r$' '' < "$ztr_def" 2>/dev/null)
        set -l ztr_program "$ztr_lines[1]"
        set -l ztr_parameters "$ztr_lines[2]"
        set -l ztr_pause (string trim -- "$ztr_lines[3]")
        contains -- "$ztr_pause" 1 2; or set ztr_pause 0
        set -l ztr_shell (string trim -- "$ztr_lines[4]")
        test "$ztr_shell" = 1; or set ztr_shell 0
        test -n "$ztr_program"; or return $ztr_status

        # Someone else could have planted or changed it: ask first. A
        # definition copied from a record names the record's file when
        # that one is not to be trusted.
        set -l ztr_mode (command stat -L -c %A -- "$ztr_def" 2>/dev/null)
        set -l ztr_trusted 1
        set -l ztr_shown "$ztr_def"
        test -O "$ztr_def"; or set ztr_trusted 0
        test -n "$ztr_mode"; or set ztr_trusted 0
        string match -q -r '^(.{5}w|.{8}w)' -- "$ztr_mode"; and set ztr_trusted 0
        if test $ztr_trusted = 1; and test -n "$ztr_from"
            set ztr_trusted 0
            set ztr_shown "$ztr_from"
        end
        if test $ztr_trusted = 0
            printf 'ztr: %s is not yours or others may change it.\n' \
                (string replace -ra '[[:cntrl:]]' '?' -- "$ztr_shown") >&2
            printf '  program:    %s\n  parameters: %s\n' \
                (string replace -ra '[[:cntrl:]]' '?' -- "$ztr_program") \
                (string replace -ra '[[:cntrl:]]' '?' -- "$ztr_parameters") >&2
            set -l ztr_answer
            read -P 'Run it? [y/N] ' -l ztr_answer < /dev/tty
            contains -- "$ztr_answer" y Y; or return $ztr_status
        end

        if test "$ztr_shell" = 1
            if test -n "$ztr_parameters"
                command sh -c -- "$ztr_program $ztr_parameters"
            else
                command sh -c -- "$ztr_program"
            end
        else
            # Words split on blanks only: no quotes, globs or expansions.
            set -l ztr_words (string split -n ' ' -- "$ztr_parameters")
            if string match -q -- '-*' "$ztr_program"
                # fish's own `command` would take the name for an option.
                command env -- "$ztr_program" $ztr_words
            else
                command "$ztr_program" $ztr_words
            end
        end
        set -l ztr_run $status
        if test "$ztr_pause" = 1; or begin
                test "$ztr_pause" = 0; and test "$ztr_run" -ne 0
            end
            read -P 'Press Enter to return to ztr' -l ztr_answer < /dev/tty; or return $ztr_status
        end
    end
end
