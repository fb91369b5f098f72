# The main list's rebuild written as a plain Tk script: the same rows, options,
# layout (one canvas window item per row) and tuning as Tolvane's, so bench/run
# can show what the C++ side adds. Usage: wish plain_list.tcl BELLS RUNS
# Prints "refresh_ms MEDIAN FASTEST".
set count [lindex $argv 0]
set runs [lindex $argv 1]

# The same tuning as the program: input methods off, the standard fonts held,
# and (below) X windows made ahead for every 32nd row.
tk useinputmethods 0
foreach f {TkDefaultFont TkTextFont TkHeadingFont TkFixedFont} {
    label .hold$f -font $f
}
wm geometry . 1400x800

set colors {alert #ff6b6b worship #9b59b6 song #3498db period #2ecc71 register #f39c12
    interval #1abc9c end #e74c3c}
set types {alert worship song period register interval end}
set bells {}
for {set i 0} {$i < $count} {incr i} {
    set start [expr {6 * 60 + $i % (17 * 60)}]
    set end [expr {$start + 1}]
    lappend bells [list "Bell [expr {$i + 1}]" \
        [format %02d:%02d [expr {$start / 60}] [expr {$start % 60}]] \
        [format %02d:%02d [expr {$end / 60}] [expr {$end % 60}]] \
        bell.mp3 [lindex $types [expr {$i % 7}]]]
}

frame .list -bg #3d3d5c
pack .list -fill both -expand 1
canvas .list.c -bg #3d3d5c -highlightthickness 0
ttk::scrollbar .list.s -orient vertical -command {.list.c yview}
.list.c configure -yscrollcommand {.list.s set}
pack .list.c -side left -fill both -expand 1
pack .list.s -side right -fill y
bind PlainRow <Configure> {row_configured %W %h}
proc row_configured {w h} {}
proc test_audio {i} {}

set n 0
proc refresh {} {
    global bells colors n
    destroy {*}[winfo children .list.c]
    .list.c delete all
    set rows {}
    set i 0
    foreach bell $bells {
        lassign $bell name time end audio type
        set row .list.c.frame[incr n]
        frame $row -bg #4d4d6c -relief raised -bd 2
        set colour #95a5a6
        if {[dict exists $colors $type]} {set colour [dict get $colors $type]}
        pack [frame $row.frame[incr n] -width 5 -bg $colour] -side left -fill y
        set info [frame $row.frame[incr n] -bg #4d4d6c]
        pack $info -side left -fill both -expand 1 -padx 15 -pady 10
        pack [label $info.label[incr n] -text $name -font {Helvetica 12 bold} -fg #ffffff \
            -bg #4d4d6c -anchor w] -fill x -anchor w
        pack [label $info.label[incr n] -text "$time - $end \u2022 $audio" -font {Helvetica 9} \
            -fg #cccccc -bg #4d4d6c -anchor w] -fill x -anchor w
        set test [button $row.button[incr n] -text \U1F50A -font {Helvetica 14} -bg #5d5d7c \
            -fg #ffffff -activebackground #4d4d6c -relief raised -bd 2 -cursor hand2 -width 3 \
            -command [list test_audio $i]]
        pack $test -side right -padx 5
        lappend rows $row
        incr i
    }
    update idletasks
    # The program's tuning: every 32nd row (and the last) gets its X window now,
    # last first, so that destroying a row never walks far for one.
    for {set r [expr {[llength $rows] - 1}]} {$r >= 0} {incr r -1} {
        if {$r % 32 == 31 || $r == [llength $rows] - 1} {winfo id [lindex $rows $r]}
    }
    set widest 0
    set heights {}
    foreach row $rows {
        set w [winfo reqwidth $row]
        if {$w > $widest} {set widest $w}
        lappend heights [winfo reqheight $row]
    }
    set y 0
    foreach row $rows h $heights {
        incr y 5
        .list.c create window 10 $y -window $row -anchor nw -width $widest
        bindtags $row [linsert [bindtags $row] 0 PlainRow]
        incr y [expr {$h + 5}]
    }
    .list.c configure -scrollregion [list 0 0 [expr {$widest + 20}] $y]
}

refresh
update
set times {}
for {set r 0} {$r < $runs} {incr r} {
    set t0 [clock microseconds]
    refresh
    update idletasks
    lappend times [expr {([clock microseconds] - $t0) / 1000.0}]
}
set times [lsort -real $times]
puts "refresh_ms [lindex $times [expr {[llength $times] / 2}]] [lindex $times 0]"
exit
