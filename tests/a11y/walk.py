# The accessibility tree of one program as a screen reader sees it over
# AT-SPI: for each line "walk" on standard input, one line of JSON on
# standard output, the program's tree as [role, name, focusable, keys,
# children]. The program is the one whose process id is the argument.
import json
import sys
import time

import pyatspi


def node(acc, depth):
    states = acc.getState()
    keys = ""
    try:
        action = acc.queryAction()
        keys = action.getKeyBinding(0) if action.nActions else ""
    except NotImplementedError:
        pass
    kids = []
    if depth < 40:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                kids.append(node(child, depth + 1))
    return [acc.getRoleName(), acc.name or "", states.contains(pyatspi.STATE_FOCUSABLE), keys or "", kids]


def program(pid):
    # The program joins the bus a moment after it starts: wait for it.
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    return None


def main():
    pid = int(sys.argv[1])
    for line in sys.stdin:
        if line.strip() != "walk":
            continue
        app = program(pid)
        print(json.dumps(node(app, 0) if app is not None else None), flush=True)


main()
