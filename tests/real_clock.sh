# shellcheck shell=bash
# shellcheck disable=SC2034 # clock_refusal and clock_longest_gap are read by the scripts that source this
# Sourced by the scripts that compare a stamp with readings of the real clock
# taken before and after the run that printed it. A loaded machine may take
# seconds between the readings, so a stamp is right when it is the stamp of
# some second from the first reading to the last, and wrong otherwise:
# another second, another day, or no stamp at all.
# Each comparison's gap between its readings goes to standard error when
# UTCSTAMP_CLOCK_GAPS is "-", else is appended to the file that it names
# (if any); the longest so far is in clock_longest_gap.
clock_longest_gap=0

# utc_stamp FORMAT SECOND: the strftime FORMAT of the epoch SECOND in UTC.
utc_stamp() { TZ=UTC0 printf "%($1)T" "$2"; }

# stamp_in_window WHAT GOT FIRST LAST STAMPER...: whether GOT is what
# "STAMPER... SECOND" prints for some SECOND from FIRST to LAST, the epoch
# seconds of the readings. When not, clock_refusal says why.
stamp_in_window() {
    local what=$1 got=$2 first=$3 last=$4 second gap
    shift 4
    clock_refusal=""
    if [[ ! $first =~ ^-?[0-9]+$ ]] || [[ ! $last =~ ^-?[0-9]+$ ]]; then
        clock_refusal="the clock's readings '$first' and '$last' are not seconds"
        return 1
    fi
    gap=$((last - first))
    case ${UTCSTAMP_CLOCK_GAPS:-} in
    "") ;;
    -) echo "clock: $what: readings $gap s apart" >&2 ;;
    *) echo "$gap $what" >>"$UTCSTAMP_CLOCK_GAPS" ;;
    esac
    [ "$gap" -le "$clock_longest_gap" ] || clock_longest_gap=$gap
    # However long the run took, every second between the readings is
    # tried; only a clock that went back between them is no window.
    if [ "$gap" -lt 0 ]; then
        clock_refusal="the clock's readings $first and $last go back $((-gap)) s"
        return 1
    fi
    for ((second = first; second <= last; second++)); do
        [ "$("$@" "$second")" != "$got" ] || return 0
    done
    clock_refusal="'$got' is the stamp of no second from $first ('$("$@" "$first")') to $last ('$("$@" "$last")')"
    return 1
}
