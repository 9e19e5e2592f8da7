"""Closing a window the way a window manager does (WM_DELETE_WINDOW), through libX11."""

import contextlib
import ctypes
import ctypes.util


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33


def _lib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def _top_windows(x, dpy):
    root = x.XDefaultRootWindow(dpy)
    root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x.XQueryTree(dpy, root, ctypes.byref(root_ret), ctypes.byref(parent_ret), ctypes.byref(children),
                        ctypes.byref(count)):
        return []
    wins = [children[i] for i in range(count.value)]
    if children:
        x.XFree(children)
    return wins


def _property(x, dpy, win, atom, kind, fmt_wanted, max_items):
    """The window's property as bytes (format 8) or a list of numbers (format 32), or None."""
    actual, fmt = ctypes.c_ulong(), ctypes.c_int()
    nitems, after, prop = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(dpy, win, atom, 0, max_items, 0, kind, ctypes.byref(actual), ctypes.byref(fmt),
                            ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(prop)) != 0:
        return None
    if not prop.value:
        return None
    try:
        if actual.value != kind or fmt.value != fmt_wanted:
            return None
        if fmt_wanted == 8:
            return ctypes.string_at(prop.value, nitems.value)
        # Xlib hands format-32 items over as C longs.
        return list((ctypes.c_ulong * nitems.value).from_address(prop.value))
    finally:
        x.XFree(prop)


def _utf8_name(x, dpy, win, net_wm_name, utf8):
    """The window's _NET_WM_NAME (the UTF-8 title that GTK sets), or None."""
    raw = _property(x, dpy, win, net_wm_name, utf8, 8, 4096)
    return None if raw is None else raw.decode("utf-8", errors="replace")


@contextlib.contextmanager
def _open(display):
    """The Xlib handle and an open connection to `display`, closed afterwards."""
    x = _lib()
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        yield x, dpy
    finally:
        x.XCloseDisplay(dpy)


def _titles_atoms(x, dpy):
    return x.XInternAtom(dpy, b"_NET_WM_NAME", 0), x.XInternAtom(dpy, b"UTF8_STRING", 0)


def window_titles(display):
    """The UTF-8 titles of the top-level windows."""
    with _open(display) as (x, dpy):
        net_wm_name, utf8 = _titles_atoms(x, dpy)
        names = (_utf8_name(x, dpy, win, net_wm_name, utf8) for win in _top_windows(x, dpy))
        return [n for n in names if n is not None]


def window_icons(display, title):
    """The (width, height) of each image in _NET_WM_ICON of the top-level windows named `title`."""
    with _open(display) as (x, dpy):
        net_wm_name, utf8 = _titles_atoms(x, dpy)
        icon_atom = x.XInternAtom(dpy, b"_NET_WM_ICON", 0)
        cardinal = 6  # XA_CARDINAL
        sizes = []
        for win in _top_windows(x, dpy):
            if _utf8_name(x, dpy, win, net_wm_name, utf8) != title:
                continue
            data = _property(x, dpy, win, icon_atom, cardinal, 32, 1 << 22) or []
            while len(data) >= 2 and len(data) >= 2 + data[0] * data[1]:
                sizes.append((data[0], data[1]))
                data = data[2 + data[0] * data[1]:]
        return sizes


def rename_window(display, title, new_title):
    """Sets _NET_WM_NAME of the top-level windows named `title` behind their program's back, so
    that a title the program sets afterwards shows, even the same one again; answers how many."""
    with _open(display) as (x, dpy):
        net_wm_name, utf8 = _titles_atoms(x, dpy)
        data = new_title.encode()
        renamed = 0
        for win in _top_windows(x, dpy):
            if _utf8_name(x, dpy, win, net_wm_name, utf8) != title:
                continue
            x.XChangeProperty(dpy, win, net_wm_name, utf8, 8, 0, data, len(data))  # PropModeReplace
            renamed += 1
        x.XFlush(dpy)
        return renamed


def request_close(display, title):
    """Sends WM_DELETE_WINDOW to every top-level window named `title`; answers how many."""
    with _open(display) as (x, dpy):
        protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        net_wm_name, utf8 = _titles_atoms(x, dpy)
        sent = 0
        for win in _top_windows(x, dpy):
            if _utf8_name(x, dpy, win, net_wm_name, utf8) != title:
                continue
            ev = _Event()
            ev.client.type = _CLIENT_MESSAGE
            ev.client.window = win
            ev.client.message_type = protocols
            ev.client.format = 32
            ev.client.data[0] = delete
            x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
            sent += 1
        x.XFlush(dpy)
        return sent


def drag_pointer(display, points, before_release, step_s=0.05):
    """Presses button 1 at the first point, moves through the others at a hand's pace, and
    releases at the last once before_release() has returned (it waits for the target to have
    the drag there)."""
    import time
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    with _open(display) as (x, dpy):
        def move(px, py):
            xtst.XTestFakeMotionEvent(dpy, -1, int(px), int(py), 0)
            x.XFlush(dpy)
            time.sleep(step_s)
        move(*points[0])
        xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
        x.XFlush(dpy)
        time.sleep(step_s)
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            for i in range(1, 11):
                move(ax + (bx - ax) * i / 10, ay + (by - ay) * i / 10)
        before_release()
        xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
        x.XFlush(dpy)
