/*
 * Turns a tag's field list into the catalogue text of field names joined by ';', and back again,
 * checking each name against the schema.
 */
#include "catalogue_rows.h"

namespace dbe {

std::string TagFieldsText(const Schema &schema, const IndexDef &index) {
    std::string text;
    for (int f : index.fields) {
        if (!text.empty()) text += ';';
        text += schema.fields[f].name;
    }
    return text;
}

bool TagFieldsFromText(const Schema &schema, const std::string &text, std::vector<int> &fields) {
    size_t start = 0;
    // The `<=` lets the last name be read too: "A;B" gives "A", then start becomes 2 and "B" is
    // read with no ';' after it.
    while (start <= text.size()) {
        const size_t semi = text.find(';', start);
        const int f = schema.FieldIndex(text.substr(start, semi - start));
        if (f < 0) return false;
        fields.push_back(f);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return true;
}

} // namespace dbe
