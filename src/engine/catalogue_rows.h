// What the catalogues of both backends hold alike: the format they name, and
// a tag's fields as one text of field names, "A;B". A catalogue may have
// been edited by hand, so reading one checks what it names.
#pragma once

#include "field_codec.h"

#include <string>
#include <vector>

namespace dbe {

// A table whose catalogue names another format is no table of the engine's.
inline constexpr const char *kTableFormat = "dbe-table-1";

// The names of the tag's fields, joined by ';'.
std::string TagFieldsText(const Schema &schema, const IndexDef &index);
// The field numbers `text` names in order; false when a name is no field of
// `schema` (`fields` then holds those before it).
bool TagFieldsFromText(const Schema &schema, const std::string &text, std::vector<int> &fields);

} // namespace dbe
