/* A preloaded library that lets a test read the program's windows as Tk lays them out:
 * while LAYOUT_PROBE_DIR names a folder, the program looks there every 100 ms, and when
 * a file "request" appears it removes it and writes "layout": one line per top-level
 * window and per widget, tab-separated, with where each is on the screen, the size it
 * has and the size it asks for, its geometry manager, its focus ring and its text; and
 * the interpreter's "tk scaling", the keyboard focus, the screen's size and the line
 * height of Helvetica 12. The reading runs in the program's own event loop, as a timer
 * of Tcl's, and changes nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct Tcl_Interp Tcl_Interp;
typedef struct Tcl_Obj Tcl_Obj;
typedef void *ClientData;
typedef void(Tcl_TimerProc)(ClientData);
typedef int (*eval_fn)(Tcl_Interp *, int, Tcl_Obj *const[], int);
/* Tcl's own, found in the program that preloads this. */
extern int Tcl_EvalEx(Tcl_Interp *interp, const char *script, int length, int flags);
extern void *Tcl_CreateTimerHandler(int ms, Tcl_TimerProc *proc, ClientData data);
extern Tcl_Obj *Tcl_GetObjResult(Tcl_Interp *interp);
extern char *Tcl_GetString(Tcl_Obj *obj);
extern const char *Tcl_SetVar2(Tcl_Interp *interp, const char *name, const char *index,
                               const char *value, int flags);
#define TCL_EVAL_GLOBAL 0x20000
#define TCL_GLOBAL_ONLY 1

/* The reading, in Tcl: fixed text, with the file's path passed as a variable. */
static const char probe_script[] =
    "namespace eval ::layout_probe {}\n"
    "proc ::layout_probe::esc {s} {string map [list \\\\ \\\\\\\\ \\n \\\\n \\t \\\\t \\r \\\\r] $s}\n"
    "proc ::layout_probe::opt {w o} {\n"
    "  if {[catch {$w cget $o} v] || $v eq {}} {return -}\n"
    "  return [esc $v]\n"
    "}\n"
    "proc ::layout_probe::walk {w chan} {\n"
    "  set m [winfo manager $w]\n"
    "  if {$m eq {}} {set m -}\n"
    "  puts $chan [join [list widget $w [winfo class $w] [winfo viewable $w] [winfo rootx $w]\\\n"
    "      [winfo rooty $w] [winfo width $w] [winfo height $w] [winfo reqwidth $w]\\\n"
    "      [winfo reqheight $w] $m [winfo toplevel $w] [opt $w -highlightthickness]\\\n"
    "      [opt $w -highlightcolor] [opt $w -highlightbackground] [opt $w -bg]\\\n"
    "      [opt $w -text]] \\t]\n"
    "  foreach c [winfo children $w] {walk $c $chan}\n"
    "}\n"
    "proc ::layout_probe::dump {file} {\n"
    "  set chan [open $file.new w]\n"
    "  fconfigure $chan -encoding utf-8\n"
    "  if {[catch {\n"
    "    set f [focus]\n"
    "    if {$f eq {}} {set f -}\n"
    "    puts $chan [join [list scaling [tk scaling]] \\t]\n"
    "    puts $chan [join [list focus $f] \\t]\n"
    "    puts $chan [join [list screen [winfo screenwidth .] [winfo screenheight .]] \\t]\n"
    "    puts $chan [join [list linespace [font metrics {Helvetica 12} -linespace]] \\t]\n"
    "    foreach t [concat . [winfo children .]] {\n"
    "      if {[winfo toplevel $t] eq $t} {\n"
    "        puts $chan [join [list toplevel $t [esc [wm title $t]] [wm geometry $t]\\\n"
    "            [wm state $t]] \\t]\n"
    "      }\n"
    "    }\n"
    "    walk . $chan\n"
    "  } problem]} {puts $chan [join [list error [esc $problem]] \\t]}\n"
    "  close $chan\n"
    "  file rename -force $file.new $file\n"
    "}\n";

static Tcl_Interp *probed;
static char request[4096], layout[4096];

static void look(ClientData data) {
  (void)data;
  if (access(request, F_OK) == 0) {
    unlink(request);
    /* The path goes in as a variable's value, never into a script's text. */
    if (Tcl_SetVar2(probed, "::layout_probe::file", NULL, layout, TCL_GLOBAL_ONLY) == NULL ||
        Tcl_EvalEx(probed, "::layout_probe::dump $::layout_probe::file", -1, TCL_EVAL_GLOBAL) != 0) {
      fprintf(stderr, "layout probe: %s\n", Tcl_GetString(Tcl_GetObjResult(probed)));
    }
  }
  Tcl_CreateTimerHandler(100, look, NULL);
}

int Tcl_EvalObjv(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags) {
  static eval_fn real;
  if (!real) real = (eval_fn)dlsym(RTLD_NEXT, "Tcl_EvalObjv");
  const char *dir = getenv("LAYOUT_PROBE_DIR");
  if (dir && !probed) {
    probed = interp;
    snprintf(request, sizeof request, "%s/request", dir);
    snprintf(layout, sizeof layout, "%s/layout", dir);
    if (Tcl_EvalEx(interp, probe_script, -1, TCL_EVAL_GLOBAL) != 0) {
      fprintf(stderr, "layout probe: %s\n", Tcl_GetString(Tcl_GetObjResult(interp)));
    }
    Tcl_CreateTimerHandler(100, look, NULL);
  }
  return real(interp, objc, objv, flags);
}
