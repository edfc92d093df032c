"""Independent check of a generated FTP listing page.

html_check.py PAGE EXPECTED
EXPECTED holds the link base (first line, e.g. ftp://127.0.0.1:2121/pub/)
and then one served name per line. The page passes when its markup is only
the page's own (no tag from the server's text), every link text equals a
served name exactly, every href, once unquoted, is the base and that name,
and every served name has its link. Prints what is wrong and exits 1.
"""
import sys
from html.parser import HTMLParser
from urllib.parse import unquote

ALLOWED = {"title", "pre", "a", "i", "h1", "h6", "strong", "p", "right"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.errors = []
        self.open = []
        self.href = None
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag not in ALLOWED:
            self.errors.append("foreign tag <%s>" % tag)
        if tag == "a":
            names = [k for k, _ in attrs]
            if names != ["href"]:
                self.errors.append("link attributes %r" % names)
            self.href = dict(attrs).get("href")
            self.text = ""
        self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.errors.append("unbalanced </%s> (open: %r)" % (tag, self.open))
            return
        self.open.pop()
        if tag == "a":
            self.links.append((self.href, self.text))
            self.href = self.text = None

    def handle_data(self, data):
        if self.text is not None:
            self.text += data


def main():
    page = open(sys.argv[1], encoding="latin-1").read()
    lines = open(sys.argv[2], encoding="latin-1").read().split("\n")
    base, names = lines[0], [n for n in lines[1:] if n]
    p = Page()
    p.feed(page)
    p.close()
    errors = list(p.errors)
    if p.open:
        errors.append("tags left open: %r" % p.open)
    seen = set()
    for href, text in p.links:
        if text not in names:
            errors.append("link text %r is no served name" % text)
            continue
        seen.add(text)
        if unquote(href, encoding="latin-1") != base + text:
            errors.append("href %r for %r is not %r" % (href, text, base + text))
    for n in names:
        if n not in seen:
            errors.append("no link for %r" % n)
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


main()
