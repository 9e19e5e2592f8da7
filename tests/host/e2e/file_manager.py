"""A stand-in desktop file manager on a private session bus: records every ShowItems call.

Run with the system Python (python3-gi): file_manager.py <bus address> <record file>.
Prints "ready" once it owns org.freedesktop.FileManager1.
"""

import json
import sys

from gi.repository import Gio, GLib

ADDRESS, RECORD = sys.argv[1], sys.argv[2]
XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def on_call(_conn, _sender, _path, _iface, method, params, invocation):
    with open(RECORD, "a") as f:
        f.write(json.dumps({"method": method, "args": params.unpack()}) + "\n")
    invocation.return_value(None)


bus = Gio.DBusConnection.new_for_address_sync(
    ADDRESS, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None,
    None)
bus.register_object("/org/freedesktop/FileManager1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: loop.quit())
GLib.timeout_add_seconds(120, loop.quit)
loop.run()
