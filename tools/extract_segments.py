#!/usr/bin/python3
"""Writes the mobile number segments of mainland China as a UTF-8 TSV: carrier, region, segment.

Reads the prefix tables of Debian's python3-phonenumbers (Chinese geocoding and carrier names for
country code 86). Every 7-digit segment from 1300000 to 1999999 gets the Chinese description of its
longest matching geocoding prefix and the carrier of its longest matching carrier prefix; segments
with no region, or of a carrier other than the three below, are left out. Rows are in segment order,
so the same package gives the same file.

Every region text must hold one of the region names of the program's choice list (REGION_NAMES in
the program's text list, TEXTS): a segment can be drawn only through the name its text holds. A text
that holds none but begins with a short form the data uses (see SHORT_FORMS) gets the full name in
place of the short form; any other such text is refused, and nothing is written.

Usage: /usr/bin/python3 extract_segments.py TEXTS OUTPUT.tsv
"""

import os
import sys

from phonenumbers.carrierdata import CARRIER_DATA, CARRIER_LONGEST_PREFIX
from phonenumbers.geodata import GEOCODE_DATA, GEOCODE_LONGEST_PREFIX

COUNTRY = "86"
LANGUAGE = "zh"
FIRST_SEGMENT = 1300000
LAST_SEGMENT = 1999999

CARRIERS = {"中国联通": "联通", "中国移动": "移动", "中国电信": "电信"}

# Short forms of region names that the data gives as a whole region text, and the full name of the
# choice list each stands for.
SHORT_FORMS = {"天津": "天津市"}


def region_names(texts):
    """The region names of the program's choice list: REGION_NAMES of the text list, split at ",".

    A record belongs to a name when its region text contains it.
    """
    with open(texts, encoding="utf-8") as f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition(" = ")
            if sep and name == "REGION_NAMES":
                return value.split(",")
    raise ValueError("%s has no REGION_NAMES" % texts)


def full_region(region, names):
    """The region text, with the full name in place of a short form at its start when it holds no name."""
    if any(name in region for name in names):
        return region
    for short, full in SHORT_FORMS.items():
        if region.startswith(short):
            return full + region[len(short):]
    return region


def named_regions(rows, names):
    """The rows with region texts that hold a name; ValueError naming the first record that holds none."""
    named = []
    for carrier, region, segment in rows:
        full = full_region(region, names)
        if not any(name in full for name in names):
            raise ValueError("the region text %r of segment %s (%s) holds none of the %d region names"
                             % (region, segment, carrier, len(names)))
        named.append((carrier, full, segment))
    return named


def country_table(data, longest):
    """The Chinese names of the prefixes of country code 86 that can match a segment.

    A prefix whose entry has no Chinese name still counts as the longest match (and gives no name),
    as the package's own lookup does for Chinese, which never falls back to English.
    """
    table = {}
    for prefix, names in data.items():
        if prefix.startswith(COUNTRY + "1") and len(prefix) <= longest:
            table[prefix[len(COUNTRY):]] = names.get(LANGUAGE, "")
    return table


def longest_match(table, digits, memo):
    """The name of the longest prefix of digits in table ("" when none), memoised by prefix."""
    if digits in memo:
        return memo[digits]
    if digits in table:
        name = table[digits]
    elif len(digits) > 1:
        name = longest_match(table, digits[:-1], memo)
    else:
        name = ""
    memo[digits] = name
    return name


def segments():
    geo = country_table(GEOCODE_DATA, GEOCODE_LONGEST_PREFIX)
    carriers = country_table(CARRIER_DATA, CARRIER_LONGEST_PREFIX)
    geo_memo = {}
    carrier_memo = {}
    for number in range(FIRST_SEGMENT, LAST_SEGMENT + 1):
        segment = str(number)
        region = geo.get(segment)
        if region is None:
            region = longest_match(geo, segment[:-1], geo_memo)
        carrier = carriers.get(segment)
        if carrier is None:
            carrier = longest_match(carriers, segment[:-1], carrier_memo)
        carrier = CARRIERS.get(carrier)
        if carrier is None or not region:
            continue
        yield carrier, region, segment


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: extract_segments.py TEXTS OUTPUT.tsv\n")
        return 2
    texts, output = argv[1:]
    try:
        names = region_names(texts)
        rows = named_regions(segments(), names)
    except ValueError as e:
        sys.stderr.write("extract_segments.py: %s\n" % e)
        return 1

    pairs = {(carrier, region) for carrier, region, _ in rows}
    missing = []
    for carrier in CARRIERS.values():
        for name in names:
            if not any(c == carrier and name in region for c, region in pairs):
                missing.append(carrier + " / " + name)
    if missing:
        sys.stderr.write("extract_segments.py: no records for %d carrier and region pairs: %s\n"
                         % (len(missing), ", ".join(missing)))
        return 1
    for carrier, region, segment in rows:
        if "\t" in region or "\n" in region:
            sys.stderr.write("extract_segments.py: unexpected region text %r for %s\n" % (region, segment))
            return 1

    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")
    os.replace(temporary, output)
    sys.stdout.write("extract_segments.py: %d segments written to %s\n" % (len(rows), output))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
