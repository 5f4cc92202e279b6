#!/usr/bin/env python3
"""How long the program's main thread goes without answering, seen from outside.

Pings the program's window with _NET_WM_PING (GDK answers it from the main loop, as a window
manager's ping to a frozen window goes unanswered) one after the other, and reads commands on
standard input, one a line:
  start   begin a measured span
  stop    end it once the ping in flight is answered; prints the span's longest answer, the
          number of pings and the span's length, as one JSON line
  quit    end
usage: main-thread-probe.py WINDOW-NAME-SUFFIX   (the X display is $DISPLAY)
"""
import json, os, select, sys, time

from Xlib import X, display, protocol


def find_window(d, suffix):
    """The first window whose name ends with `suffix`, or None."""
    stack = [d.screen().root]
    while stack:
        window = stack.pop()
        try:
            name = window.get_wm_name()
            children = window.query_tree().children
        except Exception:
            continue
        if isinstance(name, bytes):
            name = name.decode("utf-8", "replace")
        if name and name.endswith(suffix):
            return window
        stack.extend(children)
    return None


def main():
    suffix = sys.argv[1]
    d = display.Display()
    root = d.screen().root
    deadline = time.monotonic() + 30
    window = None
    while window is None:
        window = find_window(d, suffix)
        if window is None:
            if time.monotonic() > deadline:
                raise SystemExit(f"no window named …{suffix}")
            time.sleep(0.1)
    # The answers go to the root window, to whoever listens for its children's changes.
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    protocols = d.intern_atom("WM_PROTOCOLS")
    ping = d.intern_atom("_NET_WM_PING")

    serial = 0
    span = None  # [start, longest answer, pings] while measuring
    stopping = False
    pending = b""
    while True:
        serial += 1
        sent = time.monotonic()
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [ping, serial, window.id, 0, 0]))
        window.send_event(event, event_mask=0)
        d.flush()
        answered = False
        while not answered:
            readable = select.select([d.fileno(), 0], [], [], 1.0)[0]
            if 0 in readable:
                chunk = os.read(0, 4096)
                if not chunk:
                    return
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    command = line.decode().strip()
                    if command == "quit":
                        return
                    if command == "start":
                        span = [time.monotonic(), 0.0, 0]
                    elif command == "stop":
                        stopping = True
            while d.pending_events():
                reply = d.next_event()
                if reply.type == X.ClientMessage and reply.client_type == protocols:
                    fields = reply.data[1]
                    if fields[0] == ping and fields[1] == serial:
                        answered = True
        waited = (time.monotonic() - sent) * 1000
        if span is not None:
            span[1] = max(span[1], waited)
            span[2] += 1
            if stopping:
                print(json.dumps({"longest_ms": round(span[1], 2), "pings": span[2],
                                  "span_ms": round((time.monotonic() - span[0]) * 1000, 1)}), flush=True)
                span = None
                stopping = False
        time.sleep(0.001)


if __name__ == "__main__":
    main()
