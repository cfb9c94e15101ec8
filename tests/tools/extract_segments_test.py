#!/usr/bin/python3
"""The region texts of the segment extraction: completed where the data gives a short form, and
refused, with nothing written, where a text holds none of the program's region names.

Usage: /usr/bin/python3 extract_segments_test.py EXTRACT_SEGMENTS_PY TEXTS
"""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPT, TEXTS = sys.argv[1:3]
spec = importlib.util.spec_from_file_location("extract_segments", SCRIPT)
extract = importlib.util.module_from_spec(spec)
spec.loader.exec_module(extract)


class RegionTexts(unittest.TestCase):
    def setUp(self):
        self.names = extract.region_names(TEXTS)

    def test_names_are_the_choice_list(self):
        self.assertEqual(len(self.names), 31)
        self.assertEqual((self.names[0], self.names[5], self.names[25], self.names[30]),
                         ("安徽省", "广西", "天津市", "重庆市"))

    def test_short_form_takes_the_full_name_and_other_texts_stay(self):
        cases = [
            ("天津", "天津市"),
            ("天津市", "天津市"),
            ("天津市和平区", "天津市和平区"),
            ("广东省广州市", "广东省广州市"),
            ("广西壮族自治区桂林市", "广西壮族自治区桂林市"),
            ("内蒙古呼和浩特市", "内蒙古呼和浩特市"),
        ]
        rows = [("电信", region, "17726%02d" % i) for i, (region, _) in enumerate(cases)]
        self.assertEqual(extract.named_regions(rows, self.names),
                         [("电信", full, "17726%02d" % i) for i, (_, full) in enumerate(cases)])

    def test_a_text_without_a_name_is_refused_and_nothing_is_written(self):
        fixture = [("移动", "江苏省南京市", "1340000"), ("联通", "火星", "1300001"), ("电信", "天津", "1772600")]
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "segments.tsv")
            errors = io.StringIO()
            extract.segments = lambda: iter(fixture)
            with contextlib.redirect_stderr(errors):
                self.assertEqual(extract.main(["extract_segments.py", TEXTS, output]), 1)
            self.assertIn("火星", errors.getvalue())
            self.assertIn("1300001", errors.getvalue())
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
