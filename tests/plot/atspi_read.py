# Prints what a screen reader reads over AT-SPI of each object named NAME in
# the running application APP, one line each: role|name|description|text.
# Used by plot_tests under an accessibility bus of its own.
import sys

import pyatspi


def walk(node, name, depth=0):
    if node is None or depth > 32:
        return
    if node.name == name:
        try:
            text = node.queryText().getText(0, -1)
        except NotImplementedError:
            text = ""
        print(f"{node.getRoleName()}|{node.name}|{node.description}|{text}", flush=True)
    for child in node:
        walk(child, name, depth + 1)


def main():
    app_name, name = sys.argv[1], sys.argv[2]
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == app_name:
            walk(app, name)
            return 0
    print(f"no application {app_name} on the bus", file=sys.stderr)
    return 1


sys.exit(main())
