// Drops one file onto a window the way a file manager does, through the XDND protocol (version 5):
//   xdnd_drop WINDOW X Y PATH
// WINDOW is the target's id, X and Y a point of the screen over it, PATH the file. Exit status: 0 when the
// target took the drop and finished it, 1 when it refused the drag, 2 on an error or after 10 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

// Plays the source side of a drag as a small X client. It takes ownership of the XdndSelection,
// announces the drag and its position to the target, and waits for a status that leads either to a
// leave message or to the drop. Both waiting loops also answer selection requests, since the
// target may fetch the data before or after the drop. The connection, windows and atoms are shared
// by the helpers and must be set up by main before the first message goes out. One deadline covers
// the whole exchange.
static Display* display;
static Window source, target;
static Atom xdndSelection, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndCopy,
    uriList, targets;

// The first data item is the source window, which tells the target where to send its answers. With
// an empty event mask the server delivers the event to the client that created the target window.
// The flush matters most for the leave message, after which main returns without closing the
// display.
static void Send(Atom type, long l1, long l2, long l3, long l4) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)source;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// The next event, or 0 when `deadline` passes first.
static int NextEvent(XEvent* event, time_t deadline) {
  // XPending comes before select because Xlib may already have read events into its own queue,
  // where select cannot see them.
  while (!XPending(display)) {
    const time_t now = time(NULL);
    if (now >= deadline) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    // Sleeps for at most a second at a time, so the deadline is looked at again even if nothing
    // arrives.
    struct timeval wait = {1, 0};
    select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
  }
  XNextEvent(display, event);
  return 1;
}

// Hands the file's URI to the target when it asks for it.
static void Answer(const XSelectionRequestEvent* request, const char* uri) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.time = request->time;
  // Older requestors may leave the property empty; the convention is then to use the target atom
  // as its name.
  reply.xselection.property = request->property ? request->property : request->target;
  if (request->target == uriList) {
    // The length leaves out the terminating zero, which is not part of the data.
    XChangeProperty(display, request->requestor, reply.xselection.property, uriList, 8, PropModeReplace,
                    (const unsigned char*)uri, (int)strlen(uri));
  } else if (request->target == targets) {
    // Xlib takes format 32 data as an array of long, and Atom has that size, so the array can be
    // passed as it is.
    const Atom offered[] = {targets, uriList};
    XChangeProperty(display, request->requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                    (const unsigned char*)offered, 2);
  } else {
    // A type that is not offered is refused with an empty property. The reply is still sent, so
    // the requestor does not wait for it in vain.
    reply.xselection.property = None;
  }
  XSendEvent(display, request->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: xdnd_drop WINDOW X Y PATH\n");
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 2;
  }
  // Base 0 accepts the window id in decimal or, with 0x in front, in hexadecimal.
  target = (Window)strtoul(argv[1], NULL, 0);
  const long x = strtol(argv[2], NULL, 10), y = strtol(argv[3], NULL, 10);
  char uri[8192];
  snprintf(uri, sizeof uri, "file://%s\r\n", argv[4]);

  xdndSelection = XInternAtom(display, "XdndSelection", False);
  xdndEnter = XInternAtom(display, "XdndEnter", False);
  xdndPosition = XInternAtom(display, "XdndPosition", False);
  xdndStatus = XInternAtom(display, "XdndStatus", False);
  xdndLeave = XInternAtom(display, "XdndLeave", False);
  xdndDrop = XInternAtom(display, "XdndDrop", False);
  xdndFinished = XInternAtom(display, "XdndFinished", False);
  xdndCopy = XInternAtom(display, "XdndActionCopy", False);
  uriList = XInternAtom(display, "text/uri-list", False);
  targets = XInternAtom(display, "TARGETS", False);

  // Never mapped, so nothing appears on the screen; it exists to own the selection and receive the
  // target's messages.
  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, xdndSelection, source, CurrentTime);
  // XSetSelectionOwner does not report whether it succeeded, so the owner is asked for.
  if (XGetSelectionOwner(display, xdndSelection) != source) {
    fprintf(stderr, "xdnd_drop: cannot own the XdndSelection\n");
    return 2;
  }

  const time_t deadline = time(NULL) + 10;
  // The top byte carries the protocol version, giving 0x05000000. The lowest bit stays 0 because
  // the single type fits into the message itself.
  Send(xdndEnter, 5L << 24, (long)uriList, 0, 0);
  // Packs the point into one value: x 100 and y 50 give 0x00640032. The mask keeps the upper bits
  // of a negative y out of x.
  Send(xdndPosition, 0, (x << 16) | (y & 0xFFFF), CurrentTime, (long)xdndCopy);
  XEvent event;
  // Stays -1 until a status arrives, then holds its lowest bit: 1 for accepted, 0 for refused.
  int accepted = -1;
  while (accepted < 0) {
    if (!NextEvent(&event, deadline)) {
      fprintf(stderr, "xdnd_drop: no answer to the position\n");
      return 2;
    }
    if (event.type == ClientMessage && event.xclient.message_type == xdndStatus)
      accepted = (int)(event.xclient.data.l[1] & 1);
    else if (event.type == SelectionRequest)
      Answer(&event.xselectionrequest, uri);
  }
  if (!accepted) {
    Send(xdndLeave, 0, 0, 0, 0);
    return 1;
  }
  Send(xdndDrop, 0, CurrentTime, 0, 0);
  for (;;) {
    if (!NextEvent(&event, deadline)) {
      fprintf(stderr, "xdnd_drop: the drop was not finished\n");
      return 2;
    }
    // A target that asks for the file only after the drop gets it here; unanswered, it might never
    // report that it has finished.
    if (event.type == SelectionRequest) Answer(&event.xselectionrequest, uri);
    if (event.type == ClientMessage && event.xclient.message_type == xdndFinished) {
      XCloseDisplay(display);
      return 0;
    }
  }
}
