# SPDX-License-Identifier: MIT
# bash completion for dazzon: the global options, the subcommands and their
# options, board names, and file names where a subcommand reads a file.
# Installed as .../bash-completion/completions/dazzon.

_dazzon() {
    local cur prev words cword
    _init_completion || return

    # The subcommands as dazzon --help lists them (a test holds the two to
    # the same list).
    local subcommands="list status load select start next stop enable disable fade clear test
        digits pattern mem"

    # Where the global options end and the subcommand begins.
    local i=1 sub="" subat=0
    while [ $i -lt $cword ]; do
        case ${words[i]} in
            -b | --board | -a | --switch-address | -c | --config) i=$((i + 2)); continue ;;
            -*) ;;
            *) sub=${words[i]}; subat=$i; break ;;
        esac
        i=$((i + 1))
    done

    if [ -z "$sub" ]; then
        case $prev in
            -b | --board)
                COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 $(compgen -G '/dev/Kelvo_*')" -- "$cur"))
                return ;;
            -a | --switch-address)
                COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur"))
                return ;;
            -c | --config)
                _filedir
                return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--board --switch-address --config --json --help
                --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        fi
        return
    fi

    if [ "$sub" = mem ]; then
        if [ $cword -eq $((subat + 1)) ]; then
            COMPREPLY=($(compgen -W "read write" -- "$cur"))
            return
        fi
        sub="mem ${words[subat + 1]}"
    fi

    local options="--help --json"
    case $sub in
        load)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--exact $options" -- "$cur"))
            else
                _filedir
            fi
            return ;;
        start | next) options+=" --option" ;;
        digits) options+=" --brightness" ;;
        pattern | "mem write") options+=" --from" ;;
        "mem read") options+=" --raw" ;;
    esac
    case $prev in
        --from | -f) _filedir; return ;;
        --option | -o | --brightness | -B) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
} && complete -F _dazzon dazzon
