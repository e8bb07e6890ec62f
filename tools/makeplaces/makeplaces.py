#!/usr/bin/env python3
"""Writes the place list that the stand-in's search feed answers from.

Reads the GeoNames cities of xygrib-maps (country code, name, population, position), the
calling codes of python3-phonenumbers (the services' country numbers: 49 for Germany), the
weather locations of libgweather (positions with their time zones), the zones of tzdata's
zone.tab and the country names of iso-codes, and the English names that libgweather gives
cities apart from their local names ("Rome" for "Roma"). A place's time zone is that of the nearest
libgweather location of its country, else of the nearest principal location of a zone of its
country in zone.tab; places of a country without a calling code or a zone are left out. The
places of one calling code are numbered 1, 2, ... by falling population (the "city" number);
the location id is calling code * 100000 + city.

    makeplaces.py --cities cities_10k-more.txt.gz --phonenumbers __init__.py \
                  --locations Locations.xml --zones zone.tab --iso iso_3166-1.json \
                  --out places.txt.gz
"""
import argparse
import gzip
import json
import math
import re
import sys
import xml.etree.ElementTree as ET


def calling_codes(path):
    text = open(path, encoding="utf-8").read()
    start = text.index("_COUNTRY_CODE_TO_REGION_CODE = {")
    end = text.index("}", start)
    codes = {}
    for line in text[start:end].splitlines():
        m = re.match(r"\s*(\d+):\s*\((.*)\)", line)
        if not m:
            continue
        for region in re.findall(r'"([0-9A-Z]+)"', m.group(2)):
            codes.setdefault(region, int(m.group(1)))
    return codes


def iso_angle(text, degree_digits):
    sign = -1.0 if text[0] == "-" else 1.0
    digits = text[1:]
    value = float(digits[:degree_digits]) + float(digits[degree_digits:degree_digits + 2]) / 60
    if len(digits) > degree_digits + 2:
        value += float(digits[degree_digits + 2:degree_digits + 4]) / 3600
    return sign * value


def zones(path):
    by_country = {}
    for line in open(path, encoding="utf-8"):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 3:
            continue
        m = re.match(r"^([+-]\d{4,6})([+-]\d{5,7})$", fields[1])
        if not m:
            continue
        by_country.setdefault(fields[0], []).append(
            (iso_angle(m.group(1), 2), iso_angle(m.group(2), 3), fields[2]))
    return by_country


def weather_locations(path):
    """Country code -> [(latitude, longitude, zone)] of every positioned libgweather entry."""
    by_country = {}

    def walk(node, country, zone):
        if node.tag == "country":
            country = node.findtext("iso-code")
        zone = node.findtext("tz-hint") or zone
        position = node.findtext("coordinates")
        if position and country and zone:
            lat, lon = (float(v) for v in position.split())
            by_country.setdefault(country, []).append((lat, lon, zone))
        for child in node:
            walk(child, country, zone)

    walk(ET.parse(path).getroot(), None, None)
    return by_country


def english_names(path):
    """Country code -> [(local name, latitude, longitude, English name)] of the libgweather
    cities whose comment gives a local name apart from their (English) name: "Rome" with "The
    local name in Italian is "Roma"."."""
    by_country = {}
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))

    def walk(node, country):
        if node.tag == "country":
            country = node.findtext("iso-code")
        if node.tag == "city" and country:
            name = node.findtext("_name") or node.findtext("name")
            position = node.findtext("coordinates")
            for child in node:
                if child.tag is not ET.Comment or not name or not position:
                    continue
                # One name or several in different scripts: "Moskva / Москва".
                given = re.findall(r'local name[^"]*"([^"]+)"', child.text or "")
                for local in (n.strip() for g in given for n in g.split("/")):
                    if local and local.casefold() != name.casefold():
                        lat, lon = (float(v) for v in position.split())
                        by_country.setdefault(country, []).append((local, lat, lon, name))
        for child in node:
            walk(child, country)

    walk(ET.parse(path, parser).getroot(), None)
    return by_country


def distance(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    c = (math.sin(p1) * math.sin(p2) +
         math.cos(p1) * math.cos(p2) * math.cos(math.radians(lon2 - lon1)))
    return math.acos(max(-1.0, min(1.0, c)))


def main():
    ap = argparse.ArgumentParser()
    for name in ("cities", "phonenumbers", "locations", "zones", "iso", "out"):
        ap.add_argument("--" + name, required=True)
    args = ap.parse_args()

    codes = calling_codes(args.phonenumbers)
    country_zones = zones(args.zones)
    located = weather_locations(args.locations)
    names = {c["alpha_2"]: c["name"]
             for c in json.load(open(args.iso, encoding="utf-8"))["3166-1"]}

    places = {}
    skipped = 0
    with gzip.open(args.cities, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            country, name, population, lat, lon = line.rstrip("\n").split(";")
            if country not in codes or country not in country_zones or country not in names:
                skipped += 1
                continue
            lat, lon = float(lat), float(lon)
            candidates = located.get(country) or country_zones[country]
            zone = min(candidates, key=lambda z: distance(lat, lon, z[0], z[1]))[2]
            places.setdefault(codes[country], []).append(
                (int(population), name, lat, lon, zone, names[country]))

    # A place gets the English name of the libgweather city that gives its name as the local
    # one and lies within 30 km of it (the nearest such place of its country).
    english = {}
    for country, cities in english_names(args.locations).items():
        if country not in codes:
            continue
        for local, lat, lon, name in cities:
            same = [e for e in places.get(codes[country], []) if e[1].casefold() ==
                    local.casefold() and distance(lat, lon, e[2], e[3]) * 6371 < 30]
            if same:
                nearest = min(same, key=lambda e: distance(lat, lon, e[2], e[3]))
                english[(codes[country], nearest[1], nearest[2], nearest[3])] = name

    rows = []
    for number, entries in places.items():
        entries.sort(key=lambda e: (-e[0], e[1], e[5]))
        for city, (population, name, lat, lon, zone, country_name) in enumerate(entries, 1):
            rows.append((number * 100000 + city, city, number, country_name, name,
                         population, lat, lon, zone, english.get((number, name, lat, lon), "")))
    rows.sort()

    with gzip.GzipFile(args.out, "wb", mtime=0) as raw:
        out = raw
        out.write(("# Places of the stand-in's search feed, made by tools/makeplaces from the\n"
                   "# GeoNames cities of xygrib-maps (CC BY 4.0, geonames.org), calling codes of\n"
                   "# python3-phonenumbers (Apache-2.0), time zones of libgweather's locations\n"
                   "# (GPL-2+) and tzdata's zone.tab (public domain), and country names of\n"
                   "# iso-codes (LGPL-2.1+).\n"
                   "# uid\tcity\tcountry\tcountry-name\tname\tinhabitants\tlatitude\tlongitude"
                   "\ttimezone[\tEnglish name, where libgweather gives one apart]\n").encode())
        for row in rows:
            line = "%d\t%d\t%d\t%s\t%s\t%d\t%.5f\t%.5f\t%s" % row[:9]
            if row[9]:
                line += "\t" + row[9]
            out.write((line + "\n").encode("utf-8"))
    print("makeplaces: %d places under %d calling codes, %d left out" %
          (len(rows), len(places), skipped), file=sys.stderr)


if __name__ == "__main__":
    main()
