#!/usr/bin/env python3
"""Writes a large word file for the search benchmark.

The file is what the program itself writes: Shift-JIS, CR LF, the header
line of the verb class first, then records of all five classes in turn,
each with made-up Cyrillic forms and a Japanese meaning.  The letter ъ is
never used, so a word holding it (such as объект) occurs nowhere.

    make_word_file.py OUTPUT MEGABYTES [SEED]
"""

import random
import sys

# Every lowercase letter but ъ.
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщыьэюя"
VOWELS = "аеиоуыэюя"
CONSONANTS = "бвгджзйклмнпрстфхцчшщ"

MEANINGS = [
    "読む", "書く", "話す", "聞く", "見る", "歩く", "走る", "考える",
    "食べる", "飲む", "働く", "休む", "学ぶ", "教える", "待つ", "住む",
    "本", "机", "窓", "水", "町", "川", "山", "海", "友達", "先生", "学生",
    "大きい", "小さい", "新しい", "古い", "美しい", "静かな", "赤い",
    "私", "君", "彼", "彼女", "我々", "誰", "何", "ここ", "そこ",
    "ﾛｼｱ語", "ﾉｰﾄ", "ﾊﾟﾝ", "ｶﾒﾗ", "電話をかける", "手紙", "駅", "切符",
]

HEADER_VERB_PRESENT = " , ,я,ты,он,мы,вы,они,"

# Further forms per class and a few endings to make them from.
CLASSES = [
    (6, ["ю", "ешь", "ет", "ем", "ете", "ют"]),                   # g
    (17, ["ю", "ешь", "ет", "ем", "ете", "ют", "й", "л", "ла",
          "ло", "ли", "ющий", "вший", "емый", "нный", "я", "в"]),  # v
    (11, ["а", "у", "", "ом", "е", "ы", "", "ам", "ы", "ами", "ах"]),  # n
    (17, ["ого", "ому", "ый", "ым", "ом", "ая", "ой", "ой", "ую",
          "ой", "ой", "ые", "ых", "ым", "ые", "ыми", "ых"]),          # a
    (5, ["его", "ему", "его", "им", "ём"]),                            # p
]


def stem(rng):
    n = rng.randint(2, 5)
    return "".join(rng.choice(CONSONANTS) + rng.choice(VOWELS)
                   for _ in range(n))[: rng.randint(3, 10)]


def record(rng, cls):
    count, endings = CLASSES[cls]
    base = stem(rng)
    first = base + rng.choice(["ть", "", "ый", "а", "о"])
    meaning = "".join(rng.choice(MEANINGS) for _ in range(rng.randint(1, 3)))
    forms = [base + endings[i] if rng.random() < 0.9
             else "".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 9)))
             for i in range(count)]
    return first + " " + meaning + ",," + ",".join(forms) + ","


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    target = int(float(sys.argv[2]) * 1000 * 1000)
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    written = 0
    with open(sys.argv[1], "wb") as out:
        chunk = [HEADER_VERB_PRESENT.encode("cp932") + b"\r\n"]
        size = len(chunk[0])
        cls = 0
        while written + size < target:
            line = record(rng, cls).encode("cp932") + b"\r\n"
            cls = (cls + 1) % len(CLASSES)
            chunk.append(line)
            size += len(line)
            if size > 1 << 20:
                out.write(b"".join(chunk))
                written += size
                chunk, size = [], 0
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
