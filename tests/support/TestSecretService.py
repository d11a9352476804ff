#!/usr/bin/python3
# A test stand-in for a desktop's Secret Service (org.freedesktop.secrets):
# one unlocked collection behind the "default" alias, secrets kept in memory
# and exchanged in the "plain" session algorithm only. It serves what libsecret
# calls to store, look up and clear a password, nothing more.
#
# Usage: TestSecretService.py <bus address> [--never-answer]
# Writes "ready" on file descriptor 3 once it owns the name. With
# --never-answer no session is ever opened: every call that needs one waits,
# as behind a prompt that nobody answers.
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.Secret.Service"
COLLECTION = "org.freedesktop.Secret.Collection"
ITEM = "org.freedesktop.Secret.Item"
SESSION = "org.freedesktop.Secret.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
ROOT = "/org/freedesktop/secrets"
COLLECTION_PATH = ROOT + "/collection/login"
# Where clients reach the collection by its alias.
DEFAULT_ALIAS_PATH = ROOT + "/aliases/default"
NO_PROMPT = dbus.ObjectPath("/")

never_answer = False
keeper = None


class NotSupported(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.NotSupported"


class UnknownProperty(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.InvalidArgs"


class WithProperties(dbus.service.Object):
    def properties(self, interface):
        return {}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = self.properties(interface)
        if name not in values:
            raise UnknownProperty(name)
        return values[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties(interface), signature="sv")

    @dbus.service.method(PROPERTIES, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        pass


class Session(dbus.service.Object):
    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Item(WithProperties):
    def __init__(self, bus, path, label, attributes, secret, content_type):
        super().__init__(bus, path)
        self.path = path
        self.label = label
        self.attributes = dict(attributes)
        self.secret = bytes(secret)
        self.content_type = content_type
        self.created = int(time.time())

    def properties(self, interface):
        return {
            "Locked": dbus.Boolean(False),
            "Label": dbus.String(self.label),
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Created": dbus.UInt64(self.created),
            "Modified": dbus.UInt64(self.created),
        }

    def secret_for(self, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(self.secret),
                            dbus.String(self.content_type)), signature="oayays")

    @dbus.service.method(ITEM, in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        return self.secret_for(session)

    @dbus.service.method(ITEM, in_signature="", out_signature="o")
    def Delete(self):
        keeper.delete(self)
        return NO_PROMPT


class Collection(WithProperties):
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus):
        super().__init__(bus, COLLECTION_PATH)
        self.add_to_connection(bus, DEFAULT_ALIAS_PATH)
        self.bus = bus
        self.items = []
        self.counter = 0

    def properties(self, interface):
        return {
            "Items": dbus.Array([dbus.ObjectPath(i.path) for i in self.items], signature="o"),
            "Label": dbus.String("Login"),
            "Locked": dbus.Boolean(False),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    @dbus.service.method(COLLECTION, in_signature="a{sv}(oayays)b", out_signature="oo")
    def CreateItem(self, properties, secret, replace):
        label = str(properties.get(ITEM + ".Label", ""))
        attributes = {str(k): str(v) for k, v in properties.get(ITEM + ".Attributes", {}).items()}
        if replace:
            for old in [i for i in self.items if i.attributes == attributes]:
                self.delete(old)
        self.counter += 1
        item = Item(self.bus, "%s/%d" % (COLLECTION_PATH, self.counter), label, attributes, secret[2],
                    str(secret[3]))
        self.items.append(item)
        return dbus.ObjectPath(item.path), NO_PROMPT

    @dbus.service.method(COLLECTION, in_signature="a{ss}", out_signature="ao")
    def SearchItems(self, attributes):
        return dbus.Array([dbus.ObjectPath(i.path) for i in self.matching(attributes)], signature="o")

    def matching(self, attributes):
        wanted = {str(k): str(v) for k, v in attributes.items()}
        return [i for i in self.items if all(i.attributes.get(k) == v for k, v in wanted.items())]

    def delete(self, item):
        self.items.remove(item)
        item.remove_from_connection()


class Service(WithProperties):
    def __init__(self, bus, collection):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.collection = collection
        self.sessions = 0
        self.waiting = []

    def properties(self, interface):
        return {"Collections": dbus.Array([dbus.ObjectPath(COLLECTION_PATH)], signature="o")}

    @dbus.service.method(SERVICE, in_signature="sv", out_signature="vo", async_callbacks=("reply", "error"))
    def OpenSession(self, algorithm, data, reply, error):
        if never_answer:
            self.waiting.append((reply, error))
            return
        if algorithm != "plain":
            error(NotSupported("only plain sessions"))
            return
        self.sessions += 1
        path = "%s/session/%d" % (ROOT, self.sessions)
        Session(self.bus, path)
        reply(dbus.String("", variant_level=1), dbus.ObjectPath(path))

    @dbus.service.method(SERVICE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        found = [dbus.ObjectPath(i.path) for i in self.collection.matching(attributes)]
        return dbus.Array(found, signature="o"), dbus.Array([], signature="o")

    @dbus.service.method(SERVICE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return dbus.Array(objects, signature="o"), NO_PROMPT

    @dbus.service.method(SERVICE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        secrets = {}
        for item in self.collection.items:
            if item.path in items:
                secrets[dbus.ObjectPath(item.path)] = item.secret_for(session)
        return dbus.Dictionary(secrets, signature="o(oayays)")

    @dbus.service.method(SERVICE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath(COLLECTION_PATH if name == "default" else "/")


def main():
    global never_answer, keeper
    never_answer = "--never-answer" in sys.argv[2:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    keeper = Collection(bus)
    Service(bus, keeper)
    name = dbus.service.BusName("org.freedesktop.secrets", bus, do_not_queue=True)
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda connection: loop.quit())
    try:
        os.write(3, b"ready\n")
        os.close(3)
    except OSError:
        pass
    loop.run()
    del name


if __name__ == "__main__":
    main()
