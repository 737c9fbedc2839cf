"""A drag source for the whole-program tests: drags data onto a window and drops it
there over the X drag-and-drop protocol (XDND, version 5), as a file manager does.

Only what a drop needs: enter with the data's types, one position over the target,
the target's status answer, the drop, the data handed over on request, finished.
"""

import time

from Xlib import X, Xatom
from Xlib.protocol import event as xevent


class DragSource:
    def __init__(self, display):
        self.x = display
        self.root = display.screen().root
        self.window = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.atom = display.intern_atom

    def close(self):
        self.window.destroy()
        self.x.flush()

    def _send(self, target, kind, data):
        message = xevent.ClientMessage(window=target, client_type=self.atom(kind), data=(32, data))
        target.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def _next_event(self, deadline):
        while time.monotonic() < deadline:
            if self.x.pending_events():
                return self.x.next_event()
            time.sleep(0.01)
        return None

    def _answer_request(self, e, mime, payload):
        """Hands the data to a target that asks for it."""
        prop = e.property or e.target
        if e.target == self.atom(mime):
            e.requestor.change_property(prop, e.target, 8, payload)
        else:
            prop = X.NONE
        notify = xevent.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                        target=e.target, property=prop)
        e.requestor.send_event(notify)
        self.x.flush()

    def drop(self, target, root_x, root_y, mime, payload, timeout=10.0):
        """Drags `payload` of type `mime` over root point (x, y) of `target` and drops it
        when the target takes it. Returns (accepted, finished): whether the target said
        it takes the data, and whether it finished a drop."""
        deadline = time.monotonic() + timeout
        self.window.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        version = 5
        self._send(target, "XdndEnter", [self.window.id, version << 24, self.atom(mime), 0, 0])
        self._send(target, "XdndPosition", [self.window.id, 0, (root_x << 16) | root_y, X.CurrentTime,
                                            self.atom("XdndActionCopy")])
        accepted = None
        while accepted is None:
            e = self._next_event(deadline)
            if e is None:
                raise TimeoutError("the target never answered the drag")
            if e.type == X.ClientMessage and e.client_type == self.atom("XdndStatus"):
                accepted = bool(e.data[1][1] & 1)
            elif e.type == X.SelectionRequest:
                self._answer_request(e, mime, payload)  # a target may look before it answers
        if not accepted:
            self._send(target, "XdndLeave", [self.window.id, 0, 0, 0, 0])
            return False, False
        self._send(target, "XdndDrop", [self.window.id, 0, X.CurrentTime, 0, 0])
        while True:
            e = self._next_event(deadline)
            if e is None:
                return True, False
            if e.type == X.SelectionRequest:
                self._answer_request(e, mime, payload)
            elif e.type == X.ClientMessage and e.client_type == self.atom("XdndFinished"):
                return True, True


def xdnd_aware(display, window):
    prop = window.get_full_property(display.intern_atom("XdndAware"), Xatom.ATOM)
    return prop is not None
