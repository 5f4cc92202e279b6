#!/usr/bin/env python3
"""Presses keys through XTest after a delay: the caret placement of the typing bench.
usage: press-keys.py DELAY_SECONDS KEY... (keysym names; "ctrl+NAME" holds Control)"""
import sys, time
from Xlib import X, XK, display
from Xlib.ext import xtest

time.sleep(float(sys.argv[1]))
d = display.Display()
control = d.keysym_to_keycode(XK.string_to_keysym("Control_L"))
for key in sys.argv[2:]:
    ctrl = key.startswith("ctrl+")
    code = d.keysym_to_keycode(XK.string_to_keysym(key[5:] if ctrl else key))
    if ctrl:
        xtest.fake_input(d, X.KeyPress, control)
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    if ctrl:
        xtest.fake_input(d, X.KeyRelease, control)
    d.sync()
    time.sleep(0.015)
