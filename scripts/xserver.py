"""A private X server for measuring the window, with a watcher of the maps of its top-level windows.

    with WatchedServer() as x:
        child = subprocess.Popen([program], env=x.env)
        x.wait_for_map()
"""
import os
import subprocess
import sys
import time


class WatchedServer:
    def __enter__(self):
        # The server picks a free display and writes its number once it accepts connections, so that
        # stale sockets of servers killed before cannot be mistaken for it.
        ready_r, ready_w = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ready_w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            stderr=subprocess.DEVNULL, pass_fds=(ready_w,))
        os.close(ready_w)
        with os.fdopen(ready_r) as ready:
            number = ready.readline().strip()
        if not number:
            self.server.kill()
            sys.exit("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
        self.watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                        env=self.env, stdout=subprocess.PIPE, text=True)
        time.sleep(0.3)  # xev selects the root window's events before anything maps
        return self

    def wait_for_map(self):
        """Returns at the next map of a window; False if the watcher is gone first."""
        for line in self.watcher.stdout:
            if "MapNotify" in line:
                return True
        return False

    def __exit__(self, *exc):
        self.watcher.kill()
        self.server.kill()
        return False
