#!/usr/bin/env python3
"""Makes quorl.html: the page's HTML with its style, its script and the
compiled module (WebAssembly inside) put in place, so that one file is the
whole page.

    build_page.py WEB_DIR QUORL_WEB_JS OUT_HTML
"""
import os
import sys


def main(argv):
    web, module, out = argv[1:4]

    def read(name):
        with open(os.path.join(web, name), encoding="utf-8") as f:
            return f.read()
    with open(module, encoding="utf-8") as f:
        code = f.read()
    page = read("page.html")
    # Closing tags inside a script would end it early.
    for name, text in [("page.css", read("page.css")), ("page.js", read("page.js")), ("module", code)]:
        if "</script" in text.lower() or "</style" in text.lower():
            sys.exit("build_page.py: %s holds a closing tag" % name)
    page = page.replace("/*STYLE*/", read("page.css")).replace("/*MODULE*/", code).replace("/*SCRIPT*/", read("page.js"))
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main(sys.argv)
