"""A small client of Chromium's DevTools protocol over the pipe that
--remote-debugging-pipe opens (file descriptors 3 and 4): starts a headless
browser, opens pages in tabs of their own and sends protocol commands."""
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading

CHROMIUM = "/usr/bin/chromium"
# Upper bound for one protocol answer or awaited event; only reached when something is broken.
BOUND_SECONDS = 30


class DevToolsError(Exception):
    pass


class Browser:
    def __init__(self, executable=CHROMIUM, env=None):
        self.profile = tempfile.mkdtemp(prefix="tds-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def child_fds():
            # Out of the way first: either end may already sit on 3 or 4.
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [executable, "--headless=new", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--mute-audio",
             "--force-device-scale-factor=1", "--font-render-hinting=none", "--lang=en-US",
             "--user-data-dir=" + self.profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=child_fds, pass_fds=(3, 4), env=env)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._lock = threading.Lock()
        self._answers = {}
        self._answered = threading.Condition(self._lock)
        self._events = {}  # session id -> queue of (method, params)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buffered = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._answers[None] = "closed"
                    self._answered.notify_all()
                return
            buffered += chunk
            while b"\0" in buffered:
                raw, buffered = buffered.split(b"\0", 1)
                message = json.loads(raw.decode("utf-8"))
                with self._lock:
                    if "id" in message:
                        self._answers[message["id"]] = message
                        self._answered.notify_all()
                    else:
                        self._events.setdefault(message.get("sessionId"), queue.Queue()).put(
                            (message["method"], message.get("params", {})))

    def send(self, method, params=None, session=None):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
            self._events.setdefault(session, queue.Queue())
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode("utf-8") + b"\0")
        with self._lock:
            if not self._answered.wait_for(lambda: ident in self._answers or None in self._answers,
                                           BOUND_SECONDS):
                raise DevToolsError("no answer to " + method)
            if ident not in self._answers:
                raise DevToolsError("the browser ended")
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise DevToolsError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def wait_event(self, session, method):
        """The parameters of the next event `method` of the session."""
        with self._lock:
            events = self._events.setdefault(session, queue.Queue())
        while True:
            name, params = events.get(timeout=BOUND_SECONDS)
            if name == method:
                return params

    def new_tab(self, width, height, scale=1):
        """A tab whose viewport is `width` x `height` CSS pixels, drawn `scale` device pixels each."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Tab(self, target, session, width, height, scale)

    def close(self):
        try:
            self.send("Browser.close")
        except DevToolsError:
            pass
        try:
            self.process.wait(timeout=BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


class Tab:
    def __init__(self, browser, target, session, width, height, scale=1):
        self.browser = browser
        self.target = target
        self.session = session
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def send(self, method, params=None):
        return self.browser.send(method, params, self.session)

    def before_scripts(self, source):
        """Runs `source` in every document of this tab before the document's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def open(self, url):
        with self.browser._lock:
            events = self.browser._events.setdefault(self.session, queue.Queue())
        while not events.empty():
            events.get_nowait()  # events of the document before
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event(self.session, "Page.loadEventFired")

    def eval(self, expression):
        """The value of a script expression (JSON-serialisable); script errors raise."""
        answer = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in answer:
            raise DevToolsError("%s: %s" % (expression, answer["exceptionDetails"]))
        return answer["result"].get("value")

    def click(self, x, y):
        """A real left click at (x, y) of the viewport."""
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def press_alt(self, key):
        """Alt+key, as a user presses an access key."""
        code = "Key" + key.upper()
        self.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Alt", "code": "AltLeft",
                                             "windowsVirtualKeyCode": 18, "modifiers": 1})
        # Access keys are matched on the key's unmodified text.
        self.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "code": code,
                                             "unmodifiedText": key.lower(),
                                             "windowsVirtualKeyCode": ord(key.upper()), "modifiers": 1})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": ord(key.upper()), "modifiers": 1})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Alt", "code": "AltLeft",
                                             "windowsVirtualKeyCode": 18})

    def screenshot(self, path):
        import base64
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})
