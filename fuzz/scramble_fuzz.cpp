// Unscramble on any stored text, and Scramble then Unscramble giving back the first 32
// characters of any text the old code page can hold, whatever the random draws.
#include "db/scramble.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t draws[2] = {in.byte(), in.byte()};
    const QString text = in.text();

    Unscramble(text);

    int next = 0;
    SetScrambleRandom([&] { return draws[next++ % 2] / 256.0; });
    const QString scrambled = Scramble(text);
    SetScrambleRandom(nullptr);
    FUZZ_CHECK(scrambled.size() == 69);
    QString clear = text.left(32);
    bool codePage = true;
    for (QChar c : clear) codePage = codePage && (c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF));
    if (codePage) FUZZ_CHECK(Unscramble(scrambled) == clear);
    return 0;
}
