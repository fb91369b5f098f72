"""The program's widgets as Tk lays them out, read from inside the running program by the
preloaded layout_probe_shim: where each is on the screen, the size it has and the size it
asks for, its focus ring and its text; and the checks that nothing shown is cut, off the
screen or lying over another."""
import os
import shutil
import tempfile
import time

import shims


class Widget:
    def __init__(self, fields):
        (self.path, self.cls, viewable, x, y, w, h, rw, rh, self.manager, self.toplevel,
         self.ring_width, self.ring_color, self.ring_background, self.bg, text) = fields
        self.viewable = viewable == "1"
        self.x, self.y, self.width, self.height = int(x), int(y), int(w), int(h)
        self.reqwidth, self.reqheight = int(rw), int(rh)
        self.text = None if text == "-" else unescape(text)

    def rect(self):
        return (self.x, self.y, self.width, self.height)

    def __repr__(self):
        return "%s %s at %r (asks %dx%d)%s" % (self.cls, self.path, self.rect(), self.reqwidth,
                                                 self.reqheight,
                                                 "" if self.text is None else " %r" % self.text)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class Layout:
    """One reading of the program's windows."""

    def __init__(self, text):
        self.widgets = {}
        self.toplevels = {}  # path: (title, geometry, state)
        self.order = []
        for line in text.splitlines():
            fields = line.split("\t")
            kind = fields[0]
            if kind == "error":
                raise AssertionError("the layout probe failed: " + unescape(fields[1]))
            if kind == "scaling":
                self.scaling = float(fields[1])
            elif kind == "focus":
                self.focus = None if fields[1] == "-" else fields[1]
            elif kind == "screen":
                self.screen = (int(fields[1]), int(fields[2]))
            elif kind == "linespace":
                self.linespace = int(fields[1])
            elif kind == "toplevel":
                self.toplevels[fields[1]] = (unescape(fields[2]), fields[3], fields[4])
            elif kind == "widget":
                widget = Widget(fields[1:])
                self.widgets[widget.path] = widget
                self.order.append(widget.path)

    def toplevel_titled(self, title):
        for path, (t, _, state) in self.toplevels.items():
            if t == title and state == "normal":
                return self.widgets[path]
        raise AssertionError("no window titled %r: %r" % (title, self.toplevels))

    def inside(self, toplevel):
        """The widgets of that top-level window that are on show, itself excluded."""
        return [self.widgets[p] for p in self.order
                if self.widgets[p].toplevel == toplevel.path and p != toplevel.path
                and self.widgets[p].viewable]

    def parent(self, widget):
        path = widget.path.rsplit(".", 1)[0] or "."
        return self.widgets.get(path)

    def list_canvas(self, widget):
        """The canvas whose list holds the widget (its rows are the canvas's children), if any."""
        parent = self.parent(widget)
        while parent is not None and parent.path != widget.toplevel:
            if parent.cls == "Canvas":
                return parent
            parent = self.parent(parent)
        return None


class Probe:
    """Reads the layout of a program started with environment() and preload()."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tolvane-layout-")
        os.chmod(self.folder, 0o777)

    def environment(self):
        return {"LAYOUT_PROBE_DIR": self.folder}

    @staticmethod
    def preload():
        return shims.helper("layout_probe_shim.so")

    def read(self, timeout=20.0):
        layout = os.path.join(self.folder, "layout")
        if os.path.exists(layout):
            os.remove(layout)
        with open(os.path.join(self.folder, "request"), "w"):
            pass
        deadline = time.time() + timeout
        while not os.path.exists(layout):
            if time.time() > deadline:
                raise AssertionError("the program did not answer the layout probe")
            time.sleep(0.05)
        with open(layout, encoding="utf-8") as f:
            return Layout(f.read())

    def cleanup(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def contains(outer, inner):
    ox, oy, ow, oh = outer
    x, y, w, h = inner
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def problems(layout, toplevel, area):
    """What is wrong with how a top-level window and its widgets lie: a shown widget given
    less than it asks for, lying outside its window (or a list's row outside the list at
    the side), over a sibling, or a window outside the area."""
    found = []
    if not contains(area, toplevel.rect()):
        found.append("%r is not inside the area %r" % (toplevel, area))
    shown = layout.inside(toplevel)
    for w in shown:
        if w.cls == "Canvas":
            continue  # a list's view: what it asks for is a default, its rows scroll in it
        if w.width < w.reqwidth or w.height < w.reqheight:
            found.append("%r is given less than it asks for" % w)
        canvas = layout.list_canvas(w)
        if canvas is None:
            if not contains(toplevel.rect(), w.rect()):
                found.append("%r lies outside its window %r" % (w, toplevel.rect()))
        elif w.x < canvas.x or w.x + w.width > canvas.x + canvas.width:
            found.append("%r runs out of its list %r at the side" % (w, canvas.rect()))
    by_parent = {}
    for w in shown:
        by_parent.setdefault(w.path.rsplit(".", 1)[0] or ".", []).append(w)
    for siblings in by_parent.values():
        for i, a in enumerate(siblings):
            for b in siblings[i + 1:]:
                if overlap(a.rect(), b.rect()):
                    found.append("%r and %r overlap" % (a, b))
    return found
