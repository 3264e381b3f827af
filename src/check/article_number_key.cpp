#include "article_number_key.h"

#include "text_codec.h"

#include <array>
#include <optional>

namespace {

// Builds a key character by character: letters go in as they come, a run of
// digits loses its leading zeros. A dropped character does not end a run.
template <typename Text> class KeyBuilder {
    using Char = typename Text::value_type;

public:
    explicit KeyBuilder(Text &key) : key_(key) { key_.clear(); }

    void Letter(Char lower) {
        EndRun();
        key_.push_back(lower);
    }
    void Digit(Char digit) {
        if (!inRun_) {
            inRun_ = true;
            zerosOnly_ = true;
        }
        if (zerosOnly_) {
            if (digit == Char('0')) return;
            zerosOnly_ = false;
        }
        key_.push_back(digit);
    }
    // Ends the last run; the key is whole.
    void Finish() { EndRun(); }

private:
    void EndRun() {
        if (inRun_ && zerosOnly_) key_.push_back(Char('0'));
        inRun_ = false;
    }

    Text &key_;
    bool inRun_ = false;
    bool zerosOnly_ = false;
};

// What a Windows-1252 byte adds to a key: 0 for nothing, else the byte
// itself (a digit) or its letter's lower-case form. Made from the rule on
// characters, so that both forms of the key agree.
const std::array<char, 256> &ByteKeys() {
    static const std::array<char, 256> keys = [] {
        std::array<char, 256> table{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString key = ArticleNumberKey(FromAnsi(&byte, 1));
            // One character of a Windows-1252 text keys to at most one
            // character: a digit stays, a letter stays a letter.
            const std::optional<QByteArray> bytes = ToAnsi(key);
            table[size_t(b)] = bytes && bytes->size() == 1 ? bytes->at(0) : '\0';
        }
        return table;
    }();
    return keys;
}

} // namespace

QString ArticleNumberKey(const QString &number) {
    QString key;
    KeyBuilder<QString> builder(key);
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            builder.Digit(c);
        else if (c.isLetter())
            builder.Letter(c.toLower());
    }
    builder.Finish();
    return key;
}

void ArticleNumberKey(std::string_view number, std::string &key) {
    const std::array<char, 256> &keys = ByteKeys();
    KeyBuilder<std::string> builder(key);
    for (const char byte : number) {
        const char k = keys[static_cast<unsigned char>(byte)];
        if (k >= '0' && k <= '9')
            builder.Digit(k);
        else if (k != '\0')
            builder.Letter(k);
    }
    builder.Finish();
}
