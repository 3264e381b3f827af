/*
 * Generates the bench's data set from the shape's seed and writes it as CSV. One Random stream
 * feeds, in this order, the article numbers (Numbers), each article's texts and prices
 * (MakeArticle) and then the booked quantities, so an added draw or a reordered call changes every
 * byte after it. Each article becomes a UTF-8 line built with Cell and a line with _recno first
 * and texts as hex bytea built with Hex. Both go to the full files and, for the first prefixRows
 * rows, to the prefix files too; the bookings follow in two more files.
 */
#include "bench_data.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

const ColumnSpec kArticleColumns[32] = {
    {"ID", "INTEGER"},  {"BZK", "TEXT"},    {"BZL", "TEXT"},      {"LFT", "TEXT"},
    {"BST", "REAL"},    {"EKEU", "REAL"},   {"VKEU", "REAL"},     {"MWST", "REAL"},
    {"MEM", "TEXT"},    {"ARTN", "TEXT"},   {"EINH", "TEXT"},     {"GRUP", "INTEGER"},
    {"CFAC", "REAL"},   {"MATCH0", "TEXT"}, {"MATCH1", "TEXT"},   {"MATCH2", "TEXT"},
    {"MATCH3", "TEXT"}, {"MATCH4", "TEXT"}, {"LAART", "INTEGER"}, {"BSTN", "TEXT"},
    {"SRNS", "TEXT"},   {"GEK", "REAL"},    {"MinEK", "REAL"},    {"MaxEK", "REAL"},
    {"GSTEK", "REAL"},  {"GSTVK", "REAL"},  {"GVK", "REAL"},      {"MinVK", "REAL"},
    {"MaxVK", "REAL"},  {"MiddVK", "REAL"}, {"DEZ", "INTEGER"},   {"MiddEK", "REAL"},
};

const TagSpec kArticleTags[7] = {
    {"ID", "ID"},
    {"BZK", "BZK"},
    {"BZL", "BZL"},
    {"ARTN", "ARTN"},
    {"MATCH0", "MATCH0,MATCH1,MATCH2,MATCH3,MATCH4"},
    {"LAART", "LAART"},
    {"GRUP", "GRUP"},
};

namespace {

// A seeded generator: the same seed always gives the same sequence of draws, which is what makes
// the written bytes repeatable.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The state advances by a fixed odd step and is then mixed by shifts and multiplies; only the
    // state carries over between calls.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Between(3, 16) takes Next() modulo 14 and adds 3, giving 3 to 16.
    int Between(int low, int high) { return low + int(Next() % uint64_t(high - low + 1)); }
    template <class T> const T &Pick(const std::vector<T> &v) {
        return v[size_t(Between(0, int(v.size()) - 1))];
    }

private:
    uint64_t state_;
};

// Owns one output file opened for binary writing, so line breaks are written as given; failing to
// open it throws instead of writing nowhere.
class CsvFile {
public:
    explicit CsvFile(const QString &path) : f_(std::fopen(path.toLocal8Bit().constData(), "wb")) {
        if (!f_) throw std::runtime_error("cannot write " + path.toStdString());
        // A 1 MB buffer keeps the many small Line writes from each becoming a system call.
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    ~CsvFile() { std::fclose(f_); }
    void Line(const std::string &s) { std::fwrite(s.data(), 1, s.size(), f_); }

private:
    FILE *f_;
};

std::string Number(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Rounds to whole cents, e.g. 1.234 becomes 123.4, rounds to 123 and gives 1.23.
double Money(double v) {
    return std::round(v * 100.0) / 100.0;
}

// A cell: quoted when it holds a separator, a quote or a line break.
void Cell(std::string &line, const std::string &text) {
    // A separator goes before every cell but the first of a line; a line just ended by '\n' also
    // counts as empty, which lets the header and rows share this code.
    if (!line.empty() && line.back() != '\n') line += ',';
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        // Quotes are doubled, so Kunde "Bauhof Nord" is written as "Kunde ""Bauhof Nord"" …".
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A text as bytea in hex form: the Windows-1252 bytes (all texts here are
// Latin-1, which Windows-1252 holds at the same bytes).
std::string Hex(const QString &text) {
    static const char digits[] = "0123456789abcdef";
    // toLatin1 gives one byte per character, e.g. 'ü' as 0xfc, written as the two lowercase digits
    // "fc".
    const QByteArray bytes = text.toLatin1();
    std::string out = "\\x";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One generated article; match always holds five entries, and the derived prices are worked out
// from ek, vk and bst when the row is written.
struct Article {
    QString bzk, bzl, lft, mem, artn, einh, bstn, srns;
    QStringList match;
    double bst, ek, vk, cfac;
    int grup;
    bool laart;
};

QStringList MatchWords(const QString &text) {
    // Empty parts are skipped, so double spaces do not leave empty match words.
    const QStringList words = text.toUpper().split(u' ', Qt::SkipEmptyParts);
    QStringList m;
    // The first word keeps up to 50 characters and words two to five up to 10 each, with an empty
    // string for any missing word, e.g. "Schraube M8x40 verzinkt" gives SCHRAUBE, M8X40, VERZINKT,
    // "", "".
    m << (words.isEmpty() ? QString() : words.front().left(50));
    for (int i = 1; i <= 4; ++i)
        m << (i < words.size() ? words.at(i).left(10) : QString());
    return m;
}

// Each call draws from r in a fixed order; the static word lists are built once and shared by
// every call.
Article MakeArticle(Random &r, const QString &number) {
    static const std::vector<QString> finishes = {
        QStringLiteral("verzinkt"), QStringLiteral("Edelstahl A2"), QStringLiteral("gelb verzinkt"),
        QStringLiteral("schwarz brüniert")};
    static const std::vector<QString> colours = {QStringLiteral("schwarz"), QStringLiteral("weiß"),
                                                 QStringLiteral("grün"), QStringLiteral("natur")};
    static const std::vector<QString> suppliers = {
        QStringLiteral("Schäfer Befestigungstechnik GmbH"), QStringLiteral("Eisenwaren Köhler KG"),
        QStringLiteral("Müller & Söhne Werkzeuge")};
    static const std::vector<QString> notes = {
        QStringLiteral("Nur auf Anfrage bestellen."),
        QStringLiteral("Auslaufartikel – Restbestand abverkaufen.\nNachfolger siehe Katalog."),
        QStringLiteral("Kunde \"Bauhof Nord\" bestellt regelmäßig.")};
    Article a;
    // d is used as diameter and l as length in the texts and feed into the purchase price.
    const int d = r.Between(3, 16), l = r.Between(10, 100);
    switch (r.Between(0, 4)) {
    case 0:
        a.bzk = QStringLiteral("Schraube M%1x%2 %3").arg(d).arg(l).arg(r.Pick(finishes));
        a.bzl = QStringLiteral("Sechskantschraube DIN 933 M%1x%2, 8.8").arg(d).arg(l);
        a.einh = QStringLiteral("Stk");
        break;
    case 1:
        a.bzk = QStringLiteral("Dübel %1x%2 Nylon").arg(d).arg(l);
        a.bzl = QStringLiteral("Spreizdübel %1x%2 mm für Beton und Vollstein").arg(d).arg(l);
        a.einh = QStringLiteral("VE 50");
        break;
    case 2:
        a.bzk = QStringLiteral("Kabelbinder %1x4,8 %2").arg(l * 4).arg(r.Pick(colours));
        a.bzl = QStringLiteral("Kabelbinder %1 x 4,8 mm, UV-beständig").arg(l * 4);
        a.einh = QStringLiteral("Btl");
        break;
    case 3:
        a.bzk = QStringLiteral("Bohrer HSS ø %1 mm").arg(d);
        a.bzl = QStringLiteral("Spiralbohrer HSS-G DIN 338 ø %1 mm, geschliffen").arg(d);
        a.einh = QStringLiteral("Stk");
        break;
    default:
        a.bzk = QStringLiteral("Flügelmutter M%1 Messing").arg(d);
        a.bzl = QStringLiteral("Flügelmutter DIN 315 M%1, Messing blank").arg(d);
        a.einh = QStringLiteral("Stk");
        break;
    }
    // The supplier text always holds a line break, so its CSV cell is always quoted.
    a.lft = QStringLiteral("%1\nLieferzeit %2 Tage").arg(r.Pick(suppliers)).arg(r.Between(1, 14));
    // About one article in four gets a note, one in twelve serial numbers (with a line break) and
    // seven in ten a BSTN.
    a.mem = r.Between(1, 4) == 1 ? r.Pick(notes) : QString();
    a.srns =
        r.Between(1, 12) == 1
            ? QStringLiteral("SN-%1\nSN-%2").arg(r.Between(1000, 4999)).arg(r.Between(5000, 9999))
            : QString();
    a.bstn =
        r.Between(1, 10) <= 7 ? QStringLiteral("L-%1").arg(r.Between(100000, 999999)) : QString();
    a.artn = number;
    a.match = MatchWords(a.bzk);
    a.bst = r.Between(0, 500);
    // With d 8, l 40 and 37 drawn cents: 0.4 + 0.4 + 0.37 gives 1.17; the selling price is then
    // 1.30 to 2.20 times that, again rounded to cents.
    a.ek = Money(0.05 * d + 0.01 * l + r.Between(0, 99) / 100.0);
    a.vk = Money(a.ek * (1.3 + r.Between(0, 90) / 100.0));
    // Only the "VE 50" unit starts with 'V', so only dowels get 100.
    a.cfac = a.einh.startsWith(u'V') ? 100 : 1;
    a.grup = r.Between(1, 9);
    a.laart = r.Between(1, 10) <= 8;
    return a;
}

// Every article's number: shape.articles - shape.pairs distinct ones,
// shape.pairs of them twice, shuffled so that pairs lie far apart.
std::vector<QString> Numbers(Random &r, const DataShape &shape) {
    const int distinct = shape.articles - shape.pairs;
    std::vector<QString> numbers;
    numbers.reserve(size_t(shape.articles));
    for (int i = 0; i < distinct; ++i) {
        // Of every ten indexes, seven give "A-", two "E-" and one "ÜB-" numbers, e.g. index 7
        // gives E-500007 and index 9 gives ÜB-9; all are distinct because each carries its own
        // index.
        const int kind = i % 10;
        numbers.push_back(kind < 7   ? QStringLiteral("A-%1").arg(100000 + i)
                          : kind < 9 ? QStringLiteral("E-%1").arg(500000 + i)
                                     : QStringLiteral("ÜB-%1").arg(i));
    }
    // The numbers that occur twice are spread over the whole range.
    const size_t step = shape.pairs ? size_t(std::max(1, distinct / shape.pairs)) : 1;
    // With the defaults (997,500 distinct, 2,500 pairs) step is 399, so numbers 0, 399, 798 … are
    // repeated; pairs * 2 <= articles keeps the last index (pairs - 1) * step below distinct.
    for (int i = 0; i < shape.pairs; ++i)
        numbers.push_back(numbers[size_t(i) * step]);
    // A Fisher-Yates shuffle driven by r, so the order too follows only from the seed.
    for (size_t i = numbers.size() - 1; i > 0; --i)
        std::swap(numbers[i], numbers[size_t(r.Between(0, int(i)))]);
    return numbers;
}

} // namespace

DataFiles WriteDataSet(const DataShape &shape, int prefixRows, const QString &folder) {
    // Checked before any file is opened, so a bad shape leaves no partial files.
    if (shape.pairs * 2 > shape.articles)
        throw std::runtime_error("more pairs than articles allow");
    DataFiles files;
    files.articles = folder + QStringLiteral("/articles.csv");
    files.articlesPg = folder + QStringLiteral("/articles_pg.csv");
    files.bookings = folder + QStringLiteral("/bookings.csv");
    files.bookingsPg = folder + QStringLiteral("/bookings_pg.csv");
    files.articlesPrefix = folder + QStringLiteral("/articles_prefix.csv");
    files.articlesPgPrefix = folder + QStringLiteral("/articles_pg_prefix.csv");
    // The prefix never asks for more rows than exist.
    files.prefixRows = std::min(prefixRows, shape.articles);
    Random r(shape.seed);
    const std::vector<QString> numbers = Numbers(r, shape);

    CsvFile csv(files.articles), pg(files.articlesPg), csvPrefix(files.articlesPrefix),
        pgPrefix(files.articlesPgPrefix);
    // The psql header names _recno first, since every pg line starts with it.
    std::string header, pgHeader = "_recno";
    for (const ColumnSpec &c : kArticleColumns) {
        Cell(header, c.name);
        pgHeader += std::string(",") + c.name;
    }
    header += '\n';
    pgHeader += '\n';
    csv.Line(header);
    csvPrefix.Line(header);
    pg.Line(pgHeader);
    pgPrefix.Line(pgHeader);
    std::string line, pgLine;
    for (int i = 0; i < shape.articles; ++i) {
        // Article i takes the i-th shuffled number, and its ID and _recno are both i + 1.
        const Article a = MakeArticle(r, numbers[size_t(i)]);
        const std::string id = std::to_string(i + 1);
        const double gek = a.ek, minEk = Money(a.ek * 0.92), maxEk = Money(a.ek * 1.08);
        const double gstek = Money(a.ek * a.bst), gstvk = Money(a.vk * a.bst);
        const double minVk = Money(a.vk * 0.95), maxVk = Money(a.vk * 1.05);
        // The cells in field order: texts as QStrings, numbers as text.
        struct Value {
            bool text;
            QString s;
            std::string n;
        };
        // The entries follow kArticleColumns one to one; MWST and DEZ are constant, and GEK, GVK,
        // MiddVK and MiddEK repeat ek or vk.
        const Value values[32] = {
            {false, {}, id},
            {true, a.bzk, {}},
            {true, a.bzl, {}},
            {true, a.lft, {}},
            {false, {}, Number(a.bst)},
            {false, {}, Number(a.ek)},
            {false, {}, Number(a.vk)},
            {false, {}, "19"},
            {true, a.mem, {}},
            {true, a.artn, {}},
            {true, a.einh, {}},
            {false, {}, std::to_string(a.grup)},
            {false, {}, Number(a.cfac)},
            {true, a.match[0], {}},
            {true, a.match[1], {}},
            {true, a.match[2], {}},
            {true, a.match[3], {}},
            {true, a.match[4], {}},
            {false, {}, a.laart ? "T" : "F"},
            {true, a.bstn, {}},
            {true, a.srns, {}},
            {false, {}, Number(gek)},
            {false, {}, Number(minEk)},
            {false, {}, Number(maxEk)},
            {false, {}, Number(gstek)},
            {false, {}, Number(gstvk)},
            {false, {}, Number(a.vk)},
            {false, {}, Number(minVk)},
            {false, {}, Number(maxVk)},
            {false, {}, Number(a.vk)},
            {false, {}, "2"},
            {false, {}, Number(a.ek)},
        };
        line.clear();
        // The pg line starts with the ID as _recno; the loop then adds the ID column again.
        pgLine = id;
        for (int c = 0; c < 32; ++c) {
            const Value &v = values[c];
            // Index 3 is LFT, 8 MEM and 20 SRNS, the three text columns whose empty value becomes
            // null rather than empty bytea.
            const bool memo = c == 3 || c == 8 || c == 20;
            if (v.text) {
                Cell(line, v.s.toUtf8().toStdString());
                // Empty strings are empty bytea, empty memos null.
                pgLine += ',';
                if (!(memo && v.s.isEmpty())) pgLine += Hex(v.s);
            } else {
                Cell(line, v.n);
                pgLine += ',';
                // Index 18 is LAART: T/F in the CSV but 1/0 for psql.
                pgLine += c == 18 ? (a.laart ? "1" : "0") : v.n;
            }
        }
        line += '\n';
        pgLine += '\n';
        csv.Line(line);
        pg.Line(pgLine);
        // The same finished lines go to the prefix files, so the prefix is byte for byte the head
        // of the full data.
        if (i < files.prefixRows) {
            csvPrefix.Line(line);
            pgPrefix.Line(pgLine);
        }
    }

    CsvFile bookings(files.bookings), bookingsPg(files.bookingsPg);
    bookings.Line("ID,ID_ART,STK\n");
    bookingsPg.Line("_recno,ID,ID_ART,STK\n");
    int n = 0;
    // bookedEvery must be at least 1 for this loop to end; with 1,000,000 articles and 3 it writes
    // 333,333 bookings for IDs 3, 6, 9 ….
    for (int id = shape.bookedEvery; id <= shape.articles; id += shape.bookedEvery) {
        ++n;
        // Between(1, 400) / 4 gives 0.25 to 100 in quarter steps, e.g. 10 gives "2.5".
        const std::string row =
            std::to_string(n) + "," + std::to_string(id) + "," + Number(r.Between(1, 400) / 4.0);
        bookings.Line(row + "\n");
        // The pg row repeats the running booking number as _recno ahead of the same cells.
        bookingsPg.Line(std::to_string(n) + "," + row + "\n");
    }
    files.bookingRows = n;
    return files;
}

} // namespace bench
