#!/usr/bin/env python3
"""Makes quorl.html: the page's HTML with its style, its scripts and the
compiled module (WebAssembly inside) put in place, so that one file is the
whole page.

    build_page.py WEB_DIR QUORL_WEB_JS OUT_HTML

The script is made of the modules below, in this order, as one script: each
is a part of the page (the module's boundary first, the start last).
"""
import os
import sys

SCRIPTS = ["boundary.js", "scroll.js", "view.js", "reading.js", "walk.js", "archive.js", "saving.js", "page.js"]
# A part that grows past this is split: each stays readable in one sitting.
MOST_LINES = 600


def main(argv):
    web, module, out = argv[1:4]

    def read(name):
        with open(os.path.join(web, name), encoding="utf-8") as f:
            return f.read()
    with open(module, encoding="utf-8") as f:
        code = f.read()
    page = read("page.html")
    scripts = []
    for name in SCRIPTS:
        text = read(name)
        if text.count("\n") > MOST_LINES:
            sys.exit("build_page.py: %s has more than %d lines" % (name, MOST_LINES))
        scripts.append(text)
    script = "\n".join(scripts)
    # Closing tags inside a script would end it early.
    for name, text in [("page.css", read("page.css")), ("the script", script), ("module", code)]:
        if "</script" in text.lower() or "</style" in text.lower():
            sys.exit("build_page.py: %s holds a closing tag" % name)
    page = page.replace("/*STYLE*/", read("page.css")).replace("/*MODULE*/", code).replace("/*SCRIPT*/", script)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main(sys.argv)
