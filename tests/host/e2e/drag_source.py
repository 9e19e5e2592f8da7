"""A window that offers one file as a drag (text/uri-list) at the top-left of the screen.

Run with the system Python (python3-gi). Prints "shown" once mapped; ends after the drag.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uri = sys.argv[1]
window = Gtk.Window()
window.set_decorated(False)
window.move(0, 0)
window.set_default_size(200, 200)
box = Gtk.EventBox()
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda _w, _ctx, data, _info, _time: data.set_uris([uri]))
box.connect("drag-end", lambda *_: GLib.timeout_add(300, Gtk.main_quit))
window.connect("map-event", lambda *_: print("shown", flush=True))
window.show_all()
GLib.timeout_add_seconds(30, Gtk.main_quit)
Gtk.main()
