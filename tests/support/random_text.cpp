/*
 * Every method draws from the one engine seeded in the constructor, so the same start and the same
 * order of calls give the same texts.
 */
#include "tests/support/random_text.h"

namespace lineshift::test {

std::string RandomText::Join(const std::vector<std::string>& pieces, int most) {
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string text;
    // The number of pieces is drawn first and then one index per piece. A draw of 0 returns an
    // empty text.
    for (int n = std::uniform_int_distribution<int>(0, most)(m_engine); n > 0; --n) {
        text += pieces[pick(m_engine)];
    }
    return text;
}

std::string RandomText::Bytes(std::string_view alphabet, size_t length) {
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = alphabet[pick(m_engine)];
    return bytes;
}

size_t RandomText::Between(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(m_engine);
}

}  // namespace lineshift::test
