# ztr shell integration for bash and zsh: source this file, then `ztr`
# leaves the shell in the directory chosen in the navigator.
#   source /path/to/shell/ztr.bash
# ZTR_BIN names the executable when it is not `ztr` on the PATH.
#
# Exit codes 2 and 3 hand over a directory's program: the hand-off file
# names the directory and the four-line definition (program, parameters,
# pause option, shell option), after 3 perhaps also the file the definition
# was copied from, when that one is not to be trusted. The function runs the program there, pauses
# as asked and opens the navigator again, until it ends with another code.
# Nothing read from a file is ever evaluated by this shell.
ztr() {
    # Plain zsh semantics whatever the user's options, restored on return.
    [ -n "${ZSH_VERSION-}" ] && emulate -L zsh
    local ztr_file ztr_status ztr_dir ztr_def ztr_from ztr_shown ztr_program
    local ztr_parameters ztr_pause ztr_shell ztr_mode ztr_answer ztr_word ztr_run
    local -a ztr_read ztr_words
    while :; do
        ztr_file=$(mktemp "${TMPDIR:-/tmp}/ztr.XXXXXXXX") || return 1
        ZTR_CWD_FILE=$ztr_file command "${ZTR_BIN:-ztr}" "$@"
        ztr_status=$?
        # Later rounds open the full screen where the program ran.
        set --
        ztr_dir= ztr_def= ztr_from=
        if [ -s "$ztr_file" ]; then
            {
                IFS= read -r -d '' ztr_dir
                IFS= read -r -d '' ztr_def
                IFS= read -r -d '' ztr_from
            } < "$ztr_file"
        fi
        command rm -f -- "$ztr_file"
        if [ -n "$ztr_dir" ] && [ -d "$ztr_dir" ]; then
            builtin cd -- "$ztr_dir" || return 1
        elif [ "$ztr_status" = 2 ] || [ "$ztr_status" = 3 ]; then
            return "$ztr_status"  # no directory to run the program in
        fi
        case $ztr_status in
            2|3) ;;
            *) return "$ztr_status" ;;
        esac
        # A pick list ends with 2 on a directory that may have no definition.
        [ -n "$ztr_def" ] && [ -f "$ztr_def" ] || return "$ztr_status"
        ztr_program= ztr_parameters= ztr_pause= ztr_shell=
        {
            IFS= read -r ztr_program
            IFS= read -r ztr_parameters
            IFS= read -r ztr_pause
            IFS= read -r ztr_shell
        } 2>/dev/null < "$ztr_def"
        ztr_program=${ztr_program%$'\r'}
        ztr_parameters=${ztr_parameters%$'\r'}
        ztr_pause=${ztr_pause//[[:space:]]/}
        ztr_shell=${ztr_shell//[[:space:]]/}
        case $ztr_pause in
            1|2) ;;
            *) ztr_pause=0 ;;
        esac
        [ "$ztr_shell" = 1 ] || ztr_shell=0
        [ -n "$ztr_program" ] || return "$ztr_status"

        # Someone else could have planted or changed it: ask first. A
        # definition copied from a record names the record's file when
        # that one is not to be trusted.
        ztr_mode=$(command stat -L -c %A -- "$ztr_def" 2>/dev/null)
        case $ztr_mode in
            ''|?????w*|????????w*) ztr_mode=shared ;;
            *) ztr_mode= ;;
        esac
        ztr_shown=$ztr_def
        if [ -n "$ztr_mode" ] || ! [ -O "$ztr_def" ]; then
            ztr_mode=shared
        elif [ -n "$ztr_from" ]; then
            ztr_mode=shared ztr_shown=$ztr_from
        fi
        if [ -n "$ztr_mode" ]; then
            printf 'ztr: %s is not yours or others may change it.\n' \
                "${ztr_shown//[[:cntrl:]]/?}" >&2
            printf '  program:    %s\n  parameters: %s\n' "${ztr_program//[[:cntrl:]]/?}" \
                "${ztr_parameters//[[:cntrl:]]/?}" >&2
            printf 'Run it? [y/N] ' >&2
            ztr_answer=
            IFS= read -r ztr_answer < /dev/tty
            case $ztr_answer in
                y|Y) ;;
                *) return "$ztr_status" ;;
            esac
        fi

        if [ "$ztr_shell" = 1 ]; then
            if [ -n "$ztr_parameters" ]; then
                command sh -c -- "$ztr_program $ztr_parameters"
            else
                command sh -c -- "$ztr_program"
            fi
            ztr_run=$?
        else
            # Words split on blanks only: no quotes, globs or expansions.
            ztr_read=() ztr_words=()
            if [ -n "${ZSH_VERSION-}" ]; then
                IFS=' ' read -rA ztr_read <<< "$ztr_parameters"
            else
                IFS=' ' read -ra ztr_read <<< "$ztr_parameters"
            fi
            for ztr_word in "${ztr_read[@]}"; do
                [ -n "$ztr_word" ] && ztr_words+=("$ztr_word")
            done
            command -- "$ztr_program" "${ztr_words[@]}"
            ztr_run=$?
        fi
        if [ "$ztr_pause" = 1 ] || { [ "$ztr_pause" = 0 ] && [ "$ztr_run" -ne 0 ]; }; then
            printf 'Press Enter to return to ztr' >&2
            IFS= read -r ztr_answer < /dev/tty || return "$ztr_status"
        fi
    done
}
