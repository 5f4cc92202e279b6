#!/usr/bin/python3
"""Prints, as JSON, the accessibility tree of the application whose process id is argv[1], as a
screen reader reads it over AT-SPI: one record per object, with its role, name, description,
text, value text and the index of its parent. Prints null while no such application is on the
accessibility bus."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_OBJECTS = 20000


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return None
    # Embedded objects stand in the text as U+FFFC; the reader hears their own texts instead.
    return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text)).replace("\ufffc", "")


def value_text_of(node):
    value = node.get_value_iface()
    if value is None:
        return None
    # Toolkits give the text either with the value or, as WebKit does, as an attribute.
    return Atspi.Value.get_text(value) or node.get_attributes().get("valuetext")


def walk(application):
    records = []
    todo = [(application, -1)]
    while todo and len(records) < MAX_OBJECTS:
        node, parent = todo.pop()
        try:
            record = {
                "parent": parent,
                "role": node.get_role_name(),
                "name": node.get_name(),
                "description": node.get_description(),
                "text": text_of(node),
                "valueText": value_text_of(node),
            }
            children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
        except gi.repository.GLib.Error:
            continue  # an object that went away while it was read
        records.append(record)
        index = len(records) - 1
        todo.extend((child, index) for child in reversed(children) if child is not None)
    return records


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_process_id() == pid:
            print(json.dumps(walk(application)))
            return
    print("null")


main()
