"""Writes the stand-in's news from a Debian changelog: news/tzdata.xml, an RSS 2.0 feed of the
newest entries (title: package and version, description: the changes, pubDate: the entry's
date, guid: package_version), and news/featured.plist, the featured-content configuration
(XML property list) with that feed and a web page. "${BASE}" in both stands for the stand-in's
address, which the feeds put in when they answer."""
import argparse
import gzip
import html
import plistlib
import re

ENTRIES = 12

parser = argparse.ArgumentParser()
parser.add_argument("--changelog", required=True)
parser.add_argument("--out", required=True)
args = parser.parse_args()

text = gzip.open(args.changelog, "rt", encoding="utf-8").read()
header = re.compile(r"^(\S+) \(([^)]+)\) [^;]+;.*$")
trailer = re.compile(r"^ -- .*?>  (.+)$")
entries, current = [], None
for line in text.splitlines():
    m = header.match(line)
    if m:
        current = {"package": m.group(1), "version": m.group(2), "lines": []}
        continue
    m = trailer.match(line)
    if m and current:
        current["date"] = m.group(1).strip()
        entries.append(current)
        current = None
        if len(entries) == ENTRIES:
            break
        continue
    if current is not None and line.strip():
        current["lines"].append(line.strip())

items = []
for e in entries:
    guid = "%s_%s" % (e["package"], e["version"])
    items.append(
        "    <item>\n"
        "      <title>%s %s</title>\n"
        "      <description>%s</description>\n"
        "      <link>${BASE}/news/tzdata.xml#%s</link>\n"
        "      <guid isPermaLink=\"false\">%s</guid>\n"
        "      <pubDate>%s</pubDate>\n"
        "    </item>\n"
        % (html.escape(e["package"]), html.escape(e["version"]), html.escape(" ".join(e["lines"])),
           html.escape(guid), html.escape(guid), html.escape(e["date"])))
with open(args.out + "/tzdata.xml", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- News of the stand-in, made by tools/makenews from the Debian changelog of\n"
            "     tzdata (public domain). -->\n"
            '<rss version="2.0">\n  <channel>\n'
            "    <title>Time zone data changes</title>\n"
            "    <link>${BASE}/news/tzdata.xml</link>\n"
            "    <description>The newest entries of the tzdata package's changelog</description>\n"
            + "".join(items) + "  </channel>\n</rss>\n")

config = {
    "Sections": [
        {"title": "News", "Feeds": [
            {"type": "feed", "title": "Time zone data changes", "link": "${BASE}/news/tzdata.xml"}]},
        {"title": "Pages", "Feeds": [
            {"type": "web", "title": "What's new",
             "link": "${BASE}/fileadmin/ombrelo/pages.php?page=whatsnew"}]},
    ]
}
with open(args.out + "/featured.plist", "wb") as f:
    plistlib.dump(config, f, fmt=plistlib.FMT_XML)
print("makenews: %d entries" % len(entries))
