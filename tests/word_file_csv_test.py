"""Word files made by the program, read back by a CSV reader that is not ours.

Usage: word_file_csv_test.py PATH_TO_VELNORDM
"""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None

# Latin keys of the Russian layout for the letters used below.
KEYS = dict(zip("абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                "f,dult];pbqrkvyjghcnea@wxio[sm:.z"))


def keys(russian):
    """The keys that type a Russian word."""
    return "".join(KEYS[c] for c in russian).encode("ascii")


def word(first, meaning, forms):
    """The input of one word: Cyrillic answers end with Enter (CR), the
    meaning with a line end."""
    data = keys(first) + b"\r" + meaning.encode("cp932") + b"\n"
    for f in forms:
        data += keys(f) + b"\r"
    return data


def run(folder, data):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "ja_JP.SJIS"}
    result = subprocess.run([PROGRAM], input=data, cwd=folder, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
    return result.returncode


NOUN_FORMS = ["книги", "книге", "книгу", "книгой", "книге",
              "книги", "книг", "книгам", "книги", "книгами", "книгах"]
VERB_FORMS = ["читаю", "читаешь", "читает", "читаем", "читаете", "читают"]
PRONOUN_FORMS = ["меня", "мне", "меня", "мной", "мне"]


class WordFileAsCsv(unittest.TestCase):
    def test_columns_stand_where_they_belong(self):
        with tempfile.TemporaryDirectory() as folder:
            data = (b"nlist.csv\nn" + word("книга", "本", NOUN_FORMS) + b"y" +
                    word("стол", "机、テーブル", ["ф"] * 11) + b"nq")
            self.assertEqual(run(folder, data), 0)
            data = b"alist.csv\ng" + word("читать", "読む", VERB_FORMS) + b"nq"
            self.assertEqual(run(folder, data), 0)
            data = b"alist.csv\np" + word("я", "私", PRONOUN_FORMS) + b"nq"
            self.assertEqual(run(folder, data), 0)

            with open(os.path.join(folder, "list.csv"), encoding="cp932", newline="") as f:
                rows = list(csv.reader(f))

        header, noun, table, verb, pronoun = rows
        self.assertEqual(len(header), 14)
        self.assertEqual(header[0], "単数・主格")
        self.assertEqual(header[1], " ")
        self.assertEqual(header[2], "\u3000\u3000\u3000生格")
        self.assertEqual(header[6], "\u3000\u3000前置格")
        self.assertEqual(header[7], "複数・主格")
        self.assertEqual(header[13], "")

        self.assertEqual(noun, ["книга 本", ""] + NOUN_FORMS + [""])
        self.assertEqual(table, ["стол 机、テーブル", ""] + ["ф"] * 11 + [""])
        # Appended under other classes: their own layouts, no new header.
        self.assertEqual(verb, ["читать 読む", ""] + VERB_FORMS + [""])
        self.assertEqual(pronoun, ["я 私", ""] + PRONOUN_FORMS + [""])

    def test_every_header_has_the_columns_of_its_records(self):
        counts = {"g": 9, "v": 20, "n": 14, "a": 20, "p": 8}
        for key, count in counts.items():
            with self.subTest(key=key), tempfile.TemporaryDirectory() as folder:
                # Ctrl-C at every Cyrillic question, an empty meaning.
                data = b"nw.csv\n" + key.encode() + b"\x03\n" + b"\x03" * (count - 3) + b"nq"
                self.assertEqual(run(folder, data), 0)
                with open(os.path.join(folder, "w.csv"), encoding="cp932", newline="") as f:
                    header, record = list(csv.reader(f))
                self.assertEqual(len(header), count)
                self.assertEqual(record, [" "] + [""] * (count - 1))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
