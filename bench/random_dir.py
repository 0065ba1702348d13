#!/usr/bin/env python3
"""Writes N records of random field values: numbers over their whole range,
strings of any bytes, some holding a NUL and some none. With --ascii the
strings hold printable ASCII only, as real names and titles mostly do;
with --cyrillic they are Russian names and titles of Russian words in code
page 866, as a Russian PC wrote them.

    random_dir.py [--ascii | --cyrillic] N OUT.dir [SEED]
"""
import random
import sys


NAMES = ["Иванов", "Петрова", "Сидоров", "Кузнецова", "Смирнов", "Попов", "Волкова", "Соколов",
         "Лебедев", "Козлова", "Новиков", "Морозов", "Всем", "Бухгалтерия", "Отдел кадров", "Директор"]
WORDS = ["протокол", "собрания", "отчёт", "за", "март", "квартал", "приказ", "о", "премии", "сотрудникам",
         "письмо", "договор", "поставки", "счёт", "на", "оплату", "план", "работ", "годовой", "баланс",
         "список", "телефонов", "акт", "сверки", "и", "новая", "версия", "программы", "архив"]


def cyrillic_text(rng, words, span):
    """Words of the list, joined by spaces, in code page 866, within span
    bytes."""
    text = rng.choice(words)
    while True:
        more = text + " " + rng.choice(words)
        if len(more) > span or rng.random() < 0.15:
            return text.encode("cp866")
        text = more


def random_records(count, seed, ascii_only=False, cyrillic=False):
    """count records of random values, as bytes."""
    rng = random.Random(seed)
    printable = bytes(range(0x20, 0x7F))
    for _ in range(count):
        rec = bytearray(rng.randbytes(114))
        if cyrillic:
            rec[8:108] = bytes(100)
            for start, span, words in ((8, 40, WORDS), (48, 20, NAMES), (68, 40, NAMES)):
                text = cyrillic_text(rng, words, span) if words is WORDS else rng.choice(words).encode("cp866")
                rec[start:start + len(text)] = text
            yield bytes(rec)
            continue
        if ascii_only:
            rec[8:108] = bytes(rng.choice(printable) for _ in range(100))
        for start, span in ((8, 40), (48, 20), (68, 40)):
            nul = rng.randrange(span + span // 2)  # a third hold no NUL
            if nul < span:
                rec[start + nul] = 0
        yield bytes(rec)


def main(argv):
    ascii_only = "--ascii" in argv
    cyrillic = "--cyrillic" in argv
    argv = [a for a in argv if a not in ("--ascii", "--cyrillic")]
    count, path = int(argv[1]), argv[2]
    seed = int(argv[3]) if len(argv) > 3 else 1
    with open(path, "wb") as out:
        chunk = []
        for rec in random_records(count, seed, ascii_only, cyrillic):
            chunk.append(rec)
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk.clear()
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main(sys.argv)
