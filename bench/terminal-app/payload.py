# The payload of the terminal benches, the same bytes every run:
#   python3 payload.py OUT MiB plain|colour|wide
# plain: text lines of 20 to 120 characters; colour: a 256-colour or true-colour
# SGR before every character; wide: CJK and emoji with accented Latin, a
# 256-colour SGR every fourth character.
import random, sys
rng = random.Random(7)
target = int(sys.argv[2]) * 1024 * 1024
kind = sys.argv[3]
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_=+()[]{}<>/"
printable = [chr(c) for c in range(33, 127)]

def line():
    if kind == "plain":
        return "".join(rng.choice(alphabet) for _ in range(rng.randint(20, 120)))
    parts = []
    if kind == "colour":
        for i in range(80):
            if i % 3 == 0:
                parts.append("\x1b[38;2;%d;%d;%dm" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
            else:
                parts.append("\x1b[38;5;%d;48;5;%dm" % (rng.randrange(256), rng.randrange(256)))
            parts.append(rng.choice(printable))
    else:
        for i in range(36):
            if i % 4 == 0:
                parts.append("\x1b[38;5;%dm" % rng.randrange(256))
            pick = i % 6
            if pick == 5:
                parts.append(chr(rng.randint(0x1F600, 0x1F64F)))  # emoji
            elif pick == 4:
                parts.append(chr(rng.randint(0xC0, 0x17F)))  # accented Latin
            else:
                parts.append(chr(rng.randint(0x4E00, 0x9FFF)))  # CJK
    parts.append("\x1b[0m")
    return "".join(parts)

with open(sys.argv[1], "wb") as out:
    written = 0
    while written < target:
        data = (line() + "\n").encode()
        out.write(data)
        written += len(data)
