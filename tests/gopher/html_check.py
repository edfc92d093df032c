"""Independent reading of a generated Gopher page.

html_check.py PAGE
Parses the page with html.parser and prints, one per line:
  ERROR <text>                      markup the page itself would not write
  LINK <href hex> <text hex> <icon> each link, its text with entities decoded
  PRE <hex>                         the text of the preformatted blocks
  H2 <hex>                          each CSO heading
  TAG <name>                        each start tag, in order
The caller compares against what it served. Exit status 0 unless the page
could not be read.
"""
import sys
from html.parser import HTMLParser

ALLOWED = {"title", "h1", "h2", "h6", "dl", "dd", "a", "img", "pre", "p",
           "strong", "right", "isindex"}
VOID = {"dd", "img", "isindex"}


def hx(text):
    return text.encode("latin-1").hex() or "-"


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.open = []
        self.href = None
        self.text = None
        self.icon = None
        self.pre = ""
        self.h2 = None

    def handle_starttag(self, tag, attrs):
        self.out.append("TAG %s" % tag)
        if tag not in ALLOWED:
            self.out.append("ERROR foreign tag <%s>" % tag)
        if tag == "a":
            names = [k for k, _ in attrs]
            if names != ["href"]:
                self.out.append("ERROR link attributes %r" % names)
            self.href = dict(attrs).get("href") or ""
            self.text = ""
            self.icon = "-"
        elif tag == "img":
            names = [k for k, _ in attrs]
            if names != ["src"]:
                self.out.append("ERROR image attributes %r" % names)
            if self.text is not None:
                self.icon = dict(attrs).get("src") or "-"
        elif tag == "h2":
            self.h2 = ""
        elif attrs:
            self.out.append("ERROR attributes on <%s>" % tag)
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        # The error page's own "<strong><p>...</strong></p>": an end tag
        # closes what was opened inside it, and a stray </p> is an empty
        # paragraph, as browsers read it.
        if tag not in self.open:
            if tag != "p":
                self.out.append("ERROR unbalanced </%s> (open: %r)" % (tag, self.open))
            return
        while self.open[-1] != tag:
            inner = self.open.pop()
            if inner != "p":
                self.out.append("ERROR </%s> closes <%s>" % (tag, inner))
        self.open.pop()
        if tag == "a":
            text = self.text
            if text.startswith(" "):
                text = text[1:]
            self.out.append("LINK %s %s %s" % (hx(self.href), hx(text), self.icon))
            self.href = self.text = None
        elif tag == "h2":
            self.out.append("H2 %s" % hx(self.h2))
            self.h2 = None

    def handle_data(self, data):
        if self.text is not None:
            self.text += data
        if self.h2 is not None:
            self.h2 += data
        elif "pre" in self.open:
            self.pre += data


def main():
    page = open(sys.argv[1], encoding="latin-1", newline="").read()
    p = Page()
    p.feed(page)
    p.close()
    # A text page has no end tag for its block; a page the handler writes
    # has nothing else left open.
    left = [t for t in p.open if t != "pre"]
    if left:
        p.out.append("ERROR tags left open: %r" % left)
    p.out.append("PRE %s" % hx(p.pre))
    print("\n".join(p.out))


main()
