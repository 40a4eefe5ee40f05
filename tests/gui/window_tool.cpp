// window_tool: what the window tests need from X besides xdotool.
//   window_tool close WINDOW       asks the window to close, as its close box does
//                                  (WM_DELETE_WINDOW), with no window manager running
//   window_tool icon-size WINDOW   prints the size of the window's icon (_NET_WM_ICON), "none"
//   window_tool wait-name WINDOW TEXT
//                                  waits (up to 10 minutes) until the window's name holds TEXT,
//                                  asleep until its name changes
//   window_tool clipboard          prints the text on the clipboard (CLIPBOARD, as UTF-8)
//   window_tool pixels WINDOW X Y W H
//                                  prints a digest of what the window shows in that rectangle,
//                                  so that two places (or two moments) can be compared
//   window_tool color WINDOW X Y   prints the colour of one pixel, as RRGGBB in hex
//   window_tool ink WINDOW X Y W H prints "X Y W H" of the smallest rectangle (in the one
//                                  given) holding every pixel whose colour is not that of its
//                                  top left pixel (the background), or "none"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int CloseWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return 0;
}

int PrintIconSize(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr || count < 2) {
    std::printf("none\n");
    return 0;
  }
  const long* values = reinterpret_cast<const long*>(data);
  std::printf("%ldx%ld\n", values[0], values[1]);
  XFree(data);
  return 0;
}

XImage* ReadImage(Display* display, Window window, int x, int y, int w, int h) {
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  if (image == nullptr) std::fprintf(stderr, "window_tool: cannot read %dx%d+%d+%d\n", w, h, x, y);
  return image;
}

// FNV-1a over the pixel values, row by row.
int PrintPixelDigest(Display* display, Window window, int x, int y, int w, int h) {
  XImage* image = ReadImage(display, window, x, y, w, h);
  if (image == nullptr) return 1;
  unsigned long long digest = 14695981039346656037ULL;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      digest = (digest ^ (XGetPixel(image, column, row) & 0xFFFFFFUL)) * 1099511628211ULL;
    }
  }
  XDestroyImage(image);
  std::printf("%016llx\n", digest);
  return 0;
}

int PrintColor(Display* display, Window window, int x, int y) {
  XImage* image = ReadImage(display, window, x, y, 1, 1);
  if (image == nullptr) return 1;
  std::printf("%06lx\n", XGetPixel(image, 0, 0) & 0xFFFFFFUL);
  XDestroyImage(image);
  return 0;
}

int PrintInk(Display* display, Window window, int x, int y, int w, int h) {
  XImage* image = ReadImage(display, window, x, y, w, h);
  if (image == nullptr) return 1;
  const unsigned long background = XGetPixel(image, 0, 0);
  int left = w, top = h, right = -1, bottom = -1;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      if (XGetPixel(image, column, row) == background) continue;
      if (column < left) left = column;
      if (column > right) right = column;
      if (row < top) top = row;
      if (row > bottom) bottom = row;
    }
  }
  XDestroyImage(image);
  if (right < 0) std::printf("none\n");
  else std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
  return 0;
}

}  // namespace

// Asks the clipboard's owner for its text into a property of a window of our own, waiting up
// to 3 s for the answer.
int PrintClipboard(Display* display) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "WINDOW_TOOL_CLIPBOARD", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);
  for (int tries = 0; tries < 300; ++tries) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
      if (event.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                             &after, &data) != Success || data == nullptr) {
        break;
      }
      std::fwrite(data, 1, count, stdout);
      XFree(data);
      return 0;
    }
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  std::fprintf(stderr, "window_tool: no text on the clipboard\n");
  return 1;
}

std::string WindowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1 << 16, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return name;
}

int WaitForName(Display* display, Window window, const char* text) {
  XSelectInput(display, window, PropertyChangeMask);
  const std::time_t end = std::time(nullptr) + 600;
  while (WindowName(display, window).find(text) == std::string::npos) {
    if (std::time(nullptr) > end) {
      std::fprintf(stderr, "window_tool: the name never held \"%s\"\n", text);
      return 1;
    }
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
  }
  return 0;
}

int main(int argc, char** argv) {
  const bool pixels = argc == 7 && std::strcmp(argv[1], "pixels") == 0;
  const bool ink = argc == 7 && std::strcmp(argv[1], "ink") == 0;
  const bool color = argc == 5 && std::strcmp(argv[1], "color") == 0;
  const bool clipboard = argc == 2 && std::strcmp(argv[1], "clipboard") == 0;
  const bool waitName = argc == 4 && std::strcmp(argv[1], "wait-name") == 0;
  if (argc != 3 && !pixels && !ink && !color && !clipboard && !waitName) {
    std::fprintf(stderr,
                 "usage: window_tool close|icon-size WINDOW | pixels|ink WINDOW X Y W H | color WINDOW X Y | clipboard\n"
                 "       window_tool wait-name WINDOW TEXT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_tool: no display\n");
    return 1;
  }
  if (clipboard) {
    const int status = PrintClipboard(display);
    XCloseDisplay(display);
    return status;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  int status = 2;
  if (std::strcmp(argv[1], "close") == 0) status = CloseWindow(display, window);
  else if (std::strcmp(argv[1], "icon-size") == 0) status = PrintIconSize(display, window);
  else if (waitName) status = WaitForName(display, window, argv[3]);
  else if (color) status = PrintColor(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
  else if (ink) {
    status = PrintInk(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  } else if (pixels) {
    status = PrintPixelDigest(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                              std::atoi(argv[6]));
  }
  XCloseDisplay(display);
  return status;
}
