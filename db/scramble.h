#pragma once
// Saved passwords are kept scrambled, not in clear text. This hides them from a glance only:
// there is no key. Unscramble also reads the older 33-character form.
#include <QString>
#include <functional>

QString Scramble(const QString& text);
QString Unscramble(const QString& text);

// Scramble keeps 32 characters; longer texts are scrambled in 32-character pieces whose
// 69-character forms follow one another, so a long login and password come back whole.
// Up to 32 characters the result is exactly Scramble's.
QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& scrambled);

// Replaces the random source (values in [0, 1)) for tests; nullptr restores the default.
void SetScrambleRandom(std::function<double()> random);
