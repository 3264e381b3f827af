// Values in the binary forms of the server's types, as statements send them
// and results and copy streams carry them, and the parameters of one
// statement.
#pragma once

#include "cp1252.h"
#include "dbe.h"
#include "field_codec.h"

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace dbe {
namespace pgwire {

// Days and milliseconds from the Julian day epoch to the server's 2000-01-01.
constexpr int64_t kServerEpochDay = 2451545;
constexpr int64_t kMsPerDay = 86400000;

inline void PutBE(std::string &out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint64_t GetBE(const char *p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

enum class ColType { Int8, Float8, Date, Timestamp, Bytea };

inline ColType ColumnType(uint16_t t) {
    switch (t) {
    case DBE_T_NUMERIC:
    case DBE_T_DOUBLE:
    case DBE_T_CURDOUBLE:
        return ColType::Float8;
    case DBE_T_DATE:
    case DBE_T_COMPACTDATE:
        return ColType::Date;
    case DBE_T_TIMESTAMP:
        return ColType::Timestamp;
    case DBE_T_STRING:
    case DBE_T_MEMO:
    case DBE_T_BINARY:
    case DBE_T_IMAGE:
    case DBE_T_VARCHAR:
    case DBE_T_RAW:
    case DBE_T_CISTRING:
        return ColType::Bytea;
    default:
        return ColType::Int8;
    }
}

inline const char *SqlType(ColType t) {
    switch (t) {
    case ColType::Float8:
        return "float8";
    case ColType::Date:
        return "date";
    case ColType::Timestamp:
        return "timestamp";
    case ColType::Bytea:
        return "bytea";
    default:
        return "int8";
    }
}

// A text as a column holds it: without trailing blanks, upper-cased for the
// key column of a case-insensitive field.
inline std::string StoredText(const Value &v, bool upper) {
    std::string s = IsNull(v) ? std::string() : std::get<std::string>(v);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (upper)
        for (auto &c : s)
            c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
    return s;
}

// The form a tag compares a text in: blank-padded to the field length (the
// empty text stays empty, the least key), upper-cased for a case-insensitive
// field; `fillHigh` pads with 0xFF instead, the greatest text that starts
// with the value.
inline std::string KeyForm(const FieldDef &f, const Value &v, bool fillHigh = false) {
    std::string s = StoredText(v, f.type == DBE_T_CISTRING);
    if (s.empty() && !fillHigh) return s;
    if (s.size() < f.length) s.append(f.length - s.size(), fillHigh ? '\xFF' : ' ');
    return s;
}

// A value in the binary form of its column; false for null.
inline bool EncodeValue(const FieldDef &f, const Value &v, std::string &out) {
    out.clear();
    if (IsStringType(f.type)) {
        out = StoredText(v, false);
        return true;
    }
    if (IsNull(v)) return false;
    switch (ColumnType(f.type)) {
    case ColType::Bytea:
        out = std::get<std::string>(v);
        break;
    case ColType::Float8:
        PutBE(out, std::bit_cast<uint64_t>(std::get<double>(v)), 8);
        break;
    case ColType::Date:
        PutBE(out,
              static_cast<uint32_t>(static_cast<int32_t>(std::get<int64_t>(v) - kServerEpochDay)),
              4);
        break;
    case ColType::Timestamp:
        PutBE(out,
              static_cast<uint64_t>((std::get<int64_t>(v) - kServerEpochDay * kMsPerDay) * 1000),
              8);
        break;
    case ColType::Int8:
        PutBE(out, static_cast<uint64_t>(std::get<int64_t>(v)), 8);
        break;
    }
    return true;
}

// Parameters of one statement, numbered as they are added.
class Params {
public:
    // "$n::type" for the value, in binary form; null when `present` is false.
    std::string Add(std::string bytes, ColType type, bool present = true) {
        values_.push_back(std::move(bytes));
        present_.push_back(present);
        return "$" + std::to_string(values_.size()) + "::" + SqlType(type);
    }
    std::string Int8(int64_t v) {
        std::string b;
        PutBE(b, static_cast<uint64_t>(v), 8);
        return Add(std::move(b), ColType::Int8);
    }
    std::string Int4(uint32_t v) {
        std::string b;
        PutBE(b, v, 4);
        values_.push_back(std::move(b));
        present_.push_back(true);
        return "$" + std::to_string(values_.size()) + "::int4";
    }
    std::string Text(const std::string &utf8) {
        values_.push_back(utf8);
        present_.push_back(true);
        text_.insert(values_.size() - 1);
        return "$" + std::to_string(values_.size()) + "::text";
    }
    // The value of a field as a column holds it.
    std::string Field(const FieldDef &f, const Value &v) {
        std::string b;
        bool present = EncodeValue(f, v, b);
        return Add(std::move(b), ColumnType(f.type), present);
    }
    // The upper-cased text of a case-insensitive field's key column.
    std::string UpperText(const Value &v) { return Add(StoredText(v, true), ColType::Bytea); }
    // The value of a field as its tags compare it.
    std::string Key(const FieldDef &f, const Value &v, bool fillHigh = false) {
        if (IsStringType(f.type)) return Add(KeyForm(f, v, fillHigh), ColType::Bytea);
        return Field(f, v);
    }

    int count() const { return static_cast<int>(values_.size()); }
    // The parameters as bytes that differ whenever the parameters do.
    void AppendSignature(std::string &out) const {
        for (size_t i = 0; i < values_.size(); ++i) {
            out += present_[i] ? (text_.count(i) ? 't' : 'b') : 'n';
            PutBE(out, values_[i].size(), 4);
            out += values_[i];
        }
    }
    void Arrays(std::vector<const char *> &v, std::vector<int> &len, std::vector<int> &fmt) const {
        for (size_t i = 0; i < values_.size(); ++i) {
            v.push_back(present_[i] ? values_[i].data() : nullptr);
            len.push_back(static_cast<int>(values_[i].size()));
            fmt.push_back(text_.count(i) ? 0 : 1);
        }
    }

private:
    std::vector<std::string> values_;
    std::vector<bool> present_;
    std::set<size_t> text_;
};

} // namespace pgwire
} // namespace dbe
